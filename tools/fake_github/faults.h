#pragma once
// Fault injection: rules that match requests by method, path and body text
// and answer them with a chosen status and body (or GitHub's
// secondary-rate-limit 403), after a delay, by dropping the connection, by
// dripping the body slowly or by sending it without end;
// a rule may apply to every match, to the Nth match only, or a limited
// number of times, and may let the request take effect first, so that only
// its answer is lost, or fail single mutation fields of a GraphQL request.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"
#include "fake_github/http.h"

namespace nw::fake_github {

// One rule, as posted to the control endpoint.
struct FaultRule {
  std::string Method;                          // "method": empty matches every method
  std::string Path;                            // "path": pattern for the path without query, "*" matches
                                               // any run of characters; empty matches every path
  std::string BodyContains;                    // "bodyContains": text the request body must contain
  std::string Preset;                          // "preset": "secondary-rate-limit" sets status and body
  int64_t Status = 0;                          // "status": 0 lets the request through (after the delay)
  std::string Body;                            // "body": the answer's body, sent as it is
  std::map<std::string, std::string> Headers;  // "headers": extra answer headers
  int64_t DelayMs = 0;                         // "delayMs": wait before answering
  bool Drop = false;                           // "drop": close the connection instead of answering
  int64_t DripMs = 0;                          // "dripMs": send the body one byte at a time, this far apart
  bool Endless = false;                        // "endless": send the body over and over until the client leaves
  bool AfterEffect = false;                    // "afterEffect": the fake handles the request first (what it
                                               // creates stays), then the rule answers in its place
  std::vector<std::string> FailNodes;          // "failNodes": a GraphQL request goes through, but each mutation
                                               // on one of these node ids fails as a field: null, with an error
                                               // whose path names it; the other fields are carried out
  int64_t Nth = 0;                             // "nth": only the Nth matching request (1-based); 0 = all
  int64_t Times = 0;                           // "times": apply at most this often; 0 = no limit
  int64_t Seen = 0;                            // "seen": matching requests so far (kept by the server)
  int64_t Fired = 0;                           // "fired": times applied so far (kept by the server)
  static const RecordDescriptor& Descriptor();
};

// GitHub's message for a field that failed inside (failNodes).
inline constexpr std::string_view kFieldFailureMessage =
    "Something went wrong while executing your query. This may be the result of a timeout, or it could be a GitHub "
    "bug.";

// GitHub's message for the secondary rate limit on content creation.
inline constexpr std::string_view kSecondaryRateLimitMessage =
    "You have exceeded a secondary rate limit and have been temporarily blocked from content creation. Please "
    "retry your request again later.";

// Whether `text` matches a pattern in which "*" stands for any run of
// characters (also none, also "/").
bool GlobMatch(std::string_view pattern, std::string_view text);

// The rules of one server; safe for concurrent use.
class FaultInjector {
 public:
  // Adds a rule after filling in its preset. Fails for an unknown preset, a
  // rule that would do nothing, or a negative count.
  [[nodiscard]] Status Add(FaultRule rule);
  void Clear();
  std::vector<FaultRule> Rules() const;

  // Counts the request against every rule it matches and returns the first
  // of them that applies to it now, or nullopt.
  std::optional<FaultRule> Match(const HttpRequest& req);

 private:
  mutable std::mutex mu_;
  std::vector<FaultRule> rules_;
};

// The answer a rule gives to `req` (status, body, headers; `drop` set for a
// rule that drops the connection; the drip and endless settings). In the
// body, "{{n}}" becomes the number of times the rule has applied (so that
// every page of a listing can name a new cursor) and "{{token}}" the token
// the request was sent with (a server that echoes it). Only meaningful for
// rules with a status or drop.
HttpResponse FaultResponse(const FaultRule& rule, const HttpRequest& req);

}  // namespace nw::fake_github
