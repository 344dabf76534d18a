#pragma once
// The HTTP exchange as the fake's handlers see it, independent of the server
// library, plus the helpers every route needs: target splitting, query
// parameters, and GitHub's JSON error bodies.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nw::fake_github {

// One request as received.
struct HttpRequest {
  std::string method;
  std::string target;                                        // path with query, exactly as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;

  // The first value of a header, the name compared without regard to case;
  // empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// The answer to one request. `drop` closes the connection instead of
// completing the answer; `drip_ms` sends the body one byte at a time, that
// many milliseconds apart; `endless` repeats the body until the client
// leaves.
struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  bool drop = false;
  int64_t drip_ms = 0;
  bool endless = false;
};

// The token of an "Authorization: Bearer T" (or "token T") header; empty for
// any other scheme.
std::string TokenOf(std::string_view auth);

// A target split into its path (still percent-encoded) and its query.
struct Target {
  std::string path;
  std::string query;
};
Target SplitTarget(std::string_view target);

// The path's segments, each percent-decoded on its own, so an encoded "/"
// stays inside its segment. Empty segments (from "//" or a trailing "/") are
// kept, as GitHub treats such paths as different routes.
std::vector<std::string> PathSegments(std::string_view path);

// Query parameters, percent-decoded ("+" as a blank); a repeated name keeps
// its first value.
std::map<std::string, std::string> QueryParams(std::string_view query);

// A JSON answer.
HttpResponse JsonResponse(int status, std::string body);

// GitHub's error body {"message": ..., "documentation_url": ...}.
HttpResponse GithubError(int status, std::string_view message, std::string_view doc_url);

// A 422 "Validation Failed" with one entry in "errors" per element, each an
// already encoded JSON object.
HttpResponse ValidationFailed(const std::vector<std::string>& errors, std::string_view doc_url);

// The entry {"resource","code","field","message"} of a validation error; an
// empty message is left out.
std::string ValidationEntry(std::string_view resource, std::string_view code, std::string_view field,
                            std::string_view message);

}  // namespace nw::fake_github
