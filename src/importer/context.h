#pragma once
// The pull request a run reports on: from the command line, else from the
// environment GitHub Actions gives a workflow (GITHUB_REPOSITORY, the event
// payload at GITHUB_EVENT_PATH, GITHUB_HEAD_REF, GITHUB_API_URL), and the
// token from an environment variable the user names.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "importer/event.h"

namespace nw::importer {

// Looks up an environment variable; std::nullopt when it is not set. A
// function so tests can hand in their own environment.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
Environment ProcessEnvironment();

// What the command line says; an empty text means "not given".
struct ContextFlags {
  std::string repo;  // OWNER/NAME
  std::string pr;    // a positive decimal number
  std::string branch;
  std::string apiUrl;
  std::string tokenEnv = "GITHUB_TOKEN";
};

struct PullRequestContext {
  std::string owner;
  std::string name;
  int64_t number = 0;  // 0: the run does not belong to a pull request
  std::string branch;
  std::string apiUrl;  // empty: GitHub's public API
  std::string token;   // empty when the variable is unset
  // A workflow_run event that names no pull request: the run's head, by
  // which the open pull request is to be found (pull_lookup.h).
  std::optional<WorkflowRunFacts> lookUp;
  std::string noPullReason;  // no pull request and nothing to find one by: why, in the importer's words
  std::string eventSha;      // the commit the event says was scanned; empty: it names none
};

// The flags win over the environment. For the event payload (its name from
// GITHUB_EVENT_NAME): a pull_request or pull_request_target event gives the
// number and head branch; a workflow_run event those of its first pull
// request of this repository, else its head to look the pull request up by;
// any other event gives no pull request, and the reason says so.
// Fails (a usage error) for a malformed --repo or --pr or GITHUB_REPOSITORY,
// for an event file that is no regular file, is larger than kMaxEventBytes
// or cannot be read or parsed, and for a pull request in it whose number is
// missing or not positive (unless --pr gives the number), naming the file and
// the JSON path.
[[nodiscard]] Result<PullRequestContext> ResolveContext(const ContextFlags& flags, const Environment& env);

// The largest event file read: GitHub caps its payloads at 25 MB.
inline constexpr size_t kMaxEventBytes = size_t{32} << 20;

// Whether `ctx` has everything posting on its pull request needs: the
// repository, the head branch and the token; the error (a usage error) says
// what to set, naming the variable `flags.tokenEnv` for the token. A context
// without a pull request, or a head to find one by, needs nothing.
[[nodiscard]] Status CheckComplete(const PullRequestContext& ctx, const ContextFlags& flags);

// The commit the scanner saw, where links to the repository's files point.
struct ScannedCommit {
  std::string sha;        // empty when none is known
  std::string serverUrl;  // GITHUB_SERVER_URL; empty: GitHub's public site
  // Whether the event names it as the pull request's head (not GITHUB_SHA,
  // which on a pull_request event is a merge commit outside the pull
  // request), so review comments can go on it.
  bool fromEvent = false;
};

// The event's pull_request.head.sha or workflow_run.head_sha, as
// ResolveContext read it into `ctx`, else GITHUB_SHA.
ScannedCommit ResolveScannedCommit(const PullRequestContext& ctx, const Environment& env);

}  // namespace nw::importer
