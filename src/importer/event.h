#pragma once
// The event a GitHub Actions run was started by, as far as it tells which
// pull request the run belongs to: the payload at GITHUB_EVENT_PATH and the
// event's name (GITHUB_EVENT_NAME).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace nw::importer {

// What a payload says of one pull request.
struct EventPull {
  std::optional<int64_t> number;  // absent: the payload is broken
  std::string headRef;
  std::string headSha;
};

// What a workflow_run event says about the run it follows.
struct WorkflowRunFacts {
  std::string headOwner;   // workflow_run.head_repository.owner.login; empty when the repository is gone
  std::string headBranch;  // workflow_run.head_branch
  std::string headSha;     // workflow_run.head_sha: the commit the run scanned
  // The entries of workflow_run.pull_requests whose base is the event's
  // repository, in the payload's order. GitHub leaves the list empty for a
  // run from a fork, and may list pull requests of other repositories.
  std::vector<EventPull> pullRequests;
};

struct EventFacts {
  std::string name;               // GITHUB_EVENT_NAME; empty outside GitHub Actions
  std::optional<EventPull> pull;  // pull_request (pull_request, pull_request_target, the review events)
  std::optional<WorkflowRunFacts> run;
};

// Reads the members above from the payload `json` (unknown members are
// ignored). Fails on invalid JSON or a member of the wrong kind, naming its
// JSON path.
[[nodiscard]] Result<EventFacts> ReadEventFacts(std::string_view json, std::string_view eventName);

// The commit the event's run scanned: pull_request.head.sha or
// workflow_run.head_sha; empty when it names none.
std::string ScannedSha(const EventFacts& facts);

// Where the pull request of a run comes from.
struct PullSource {
  enum class Kind {
    kNumber,  // `number` is known (from --pr or the payload)
    kLookUp,  // a workflow_run without one: find the open pull request whose head is the run's
    kNone,    // the run belongs to no pull request; `reason` says so
  } kind = Kind::kNone;
  int64_t number = 0;
  std::string branch;  // the head branch, when the event tells it
  std::string reason;
};

// The choice for `facts`; `flagNumber` (--pr, 0 when not given) wins.
// Without it, a pull request in the payload whose number is missing or not
// positive fails, naming its JSON path.
[[nodiscard]] Result<PullSource> ChoosePullSource(const EventFacts& facts, int64_t flagNumber);

}  // namespace nw::importer
