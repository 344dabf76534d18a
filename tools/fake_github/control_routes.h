#pragma once
// The fake's own control endpoints under /_fake/, apart from GitHub's
// routes: seed and dump the state, change a pull request between runs (new
// head commit, new diff lines, outdated threads), read and clear the request
// log, add and clear fault rules, and stop the server.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_github/faults.h"
#include "fake_github/http.h"
#include "fake_github/request_log.h"
#include "fake_github/state.h"

namespace nw::fake_github {

// What the control endpoints act on.
struct ControlTargets {
  StateStore& store;
  FaultInjector& faults;
  RequestLog& log;
  std::function<void()> shutdown;  // stops the server after the answer
};

// Answers a control request; `segments` are the path segments after "_fake".
// Errors are answered as {"message": ...} with status 400 (bad input) or
// 404 (unknown endpoint or pull request).
HttpResponse HandleControl(ControlTargets& targets, const HttpRequest& req, const std::vector<std::string>& segments);

// The body of POST /_fake/push: a new push to a pull request.
struct PushInput {
  std::string Owner;                                                // "owner"
  std::string Repo;                                                 // "repo"
  int64_t Number = 0;                                               // "number"
  std::string HeadSHA;                                              // "headSha": the new head commit, if any
  std::optional<std::map<std::string, std::vector<int64_t>>> Diff;  // "diff": replaces the diff lines
  std::vector<std::string> Outdate;                                 // "outdate": thread ids to mark outdated
  bool OutdateOutsideDiff = false;  // "outdateOutsideDiff": outdate threads whose line left the diff
  static const RecordDescriptor& Descriptor();
};

// Applies a push to the state. Fails for an unknown pull request or thread.
[[nodiscard]] Status ApplyPush(FakeState& state, const PushInput& push);

}  // namespace nw::fake_github
