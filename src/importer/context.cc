#include "importer/context.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/descriptor.h"
#include "base/format.h"
#include "base/json_reader.h"
#include "base/platform.h"

namespace nw::importer {

namespace {

// The members of GitHub's event payloads that name a pull request.
struct EventRef {
  std::string Ref;
  std::string Sha;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<EventRef>("ref").Field("Ref", &EventRef::Ref, "ref").Field("Sha", &EventRef::Sha, "sha").Build();
    return d;
  }
};

struct EventPull {
  std::optional<int64_t> Number;  // absent: the payload is broken
  EventRef Head;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<EventPull>("pullRequest")
                                          .Field("Number", &EventPull::Number, "number")
                                          .Field("Head", &EventPull::Head, "head")
                                          .Build();
    return d;
  }
};

struct EventWorkflowRun {
  std::string HeadBranch;
  std::string HeadSha;
  std::vector<EventPull> PullRequests;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<EventWorkflowRun>("workflowRun")
                                          .Field("HeadBranch", &EventWorkflowRun::HeadBranch, "head_branch")
                                          .Field("HeadSha", &EventWorkflowRun::HeadSha, "head_sha")
                                          .Field("PullRequests", &EventWorkflowRun::PullRequests, "pull_requests")
                                          .Build();
    return d;
  }
};

struct Event {
  std::optional<EventPull> PullRequest;
  std::optional<EventWorkflowRun> WorkflowRun;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Event>("event")
                                          .Field("PullRequest", &Event::PullRequest, "pull_request")
                                          .Field("WorkflowRun", &Event::WorkflowRun, "workflow_run")
                                          .Build();
    return d;
  }
};

std::string Get(const Environment& env, std::string_view name) { return env(name).value_or(""); }

// Reads the event payload: a regular file of at most kMaxEventBytes, so
// that neither a FIFO nor a device such as /dev/zero holds the run up.
Status ReadEvent(const std::string& path, Event& event) {
  auto file = platform::ReadRegularFile(path, kMaxEventBytes, kJSONFileSpare);
  if (!file) return Fail(file.error());
  return DecodeJSONFileText(*file, event);
}

Status SplitRepository(std::string_view text, std::string_view source, PullRequestContext& out) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size() ||
      text.find('/', slash + 1) != std::string_view::npos) {
    return Fail(Errorf("%s: %q is not OWNER/NAME", source, text));
  }
  out.owner = std::string(text.substr(0, slash));
  out.name = std::string(text.substr(slash + 1));
  return {};
}

}  // namespace

Environment ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

Result<PullRequestContext> ResolveContext(const ContextFlags& flags, const Environment& env) {
  PullRequestContext ctx;
  if (!flags.repo.empty()) {
    if (auto st = SplitRepository(flags.repo, "--repo", ctx); !st) return Fail(st.error());
  } else if (std::string repo = Get(env, "GITHUB_REPOSITORY"); !repo.empty()) {
    if (auto st = SplitRepository(repo, "GITHUB_REPOSITORY", ctx); !st) return Fail(st.error());
  }

  Event event;
  const std::string eventPath = Get(env, "GITHUB_EVENT_PATH");
  auto eventFault = [&](std::string_view what) {
    return Fail(Errorf("the event file GITHUB_EVENT_PATH %s: %s", eventPath, what));
  };
  if (!eventPath.empty()) {
    if (auto st = ReadEvent(eventPath, event); !st) return eventFault(st.error().Text());
  }
  // A payload that names a pull request must name it by a number; without
  // --pr there is nothing else to go by.
  auto number = [&](const EventPull& pull, std::string_view at) -> Result<int64_t> {
    if (!flags.pr.empty()) return int64_t{0};
    if (!pull.Number) return eventFault(Sprintf("%s: missing; give the pull request with --pr", at));
    if (*pull.Number <= 0) {
      return eventFault(Sprintf("%s: %d is not a pull request number; give it with --pr", at, *pull.Number));
    }
    return *pull.Number;
  };
  if (event.PullRequest) {
    auto n = number(*event.PullRequest, "pull_request.number");
    if (!n) return Fail(n.error());
    ctx.number = *n;
    ctx.branch = event.PullRequest->Head.Ref;
  } else if (event.WorkflowRun) {
    ctx.branch = event.WorkflowRun->HeadBranch;
    if (!event.WorkflowRun->PullRequests.empty()) {
      auto n = number(event.WorkflowRun->PullRequests.front(), "workflow_run.pull_requests[0].number");
      if (!n) return Fail(n.error());
      ctx.number = *n;
      if (!event.WorkflowRun->PullRequests.front().Head.Ref.empty()) {
        ctx.branch = event.WorkflowRun->PullRequests.front().Head.Ref;
      }
    }
  }
  if (ctx.branch.empty()) ctx.branch = Get(env, "GITHUB_HEAD_REF");

  if (!flags.pr.empty()) {
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(flags.pr.c_str(), &end, 10);
    if (errno != 0 || end == flags.pr.c_str() || *end != '\0' || n <= 0 || flags.pr[0] == '+') {
      return Fail(Errorf("--pr: %q is not a pull request number", flags.pr));
    }
    ctx.number = n;
  }
  if (!flags.branch.empty()) ctx.branch = flags.branch;
  ctx.apiUrl = !flags.apiUrl.empty() ? flags.apiUrl : Get(env, "GITHUB_API_URL");
  ctx.token = Get(env, flags.tokenEnv);
  return ctx;
}

Status CheckComplete(const PullRequestContext& ctx, const ContextFlags& flags) {
  if (ctx.number <= 0) return {};
  if (ctx.owner.empty()) return Fail(Error("no repository: set GITHUB_REPOSITORY or give --repo OWNER/NAME"));
  if (ctx.branch.empty()) {
    return Fail(
        Error("no head branch: the event file (GITHUB_EVENT_PATH) names none and GITHUB_HEAD_REF is not set; give "
              "--branch NAME"));
  }
  if (ctx.token.empty()) {
    if (flags.tokenEnv == "GITHUB_TOKEN") {
      return Fail(
          Error("no token: GITHUB_TOKEN is not set or empty; set it to a token that may write to the pull request "
                "(in a workflow: env: GITHUB_TOKEN: ${{ secrets.GITHUB_TOKEN }}), or name the variable that holds one "
                "with --token-env"));
    }
    return Fail(Errorf("no token: %s, the variable --token-env names, is not set or empty", flags.tokenEnv));
  }
  return {};
}

ScannedCommit ResolveScannedCommit(const Environment& env) {
  ScannedCommit out;
  Event event;
  if (std::string path = Get(env, "GITHUB_EVENT_PATH"); !path.empty()) {
    if (!ReadEvent(path, event)) event = Event{};
  }
  if (event.PullRequest) out.sha = event.PullRequest->Head.Sha;
  if (event.WorkflowRun) out.sha = event.WorkflowRun->HeadSha;
  if (out.sha.empty()) out.sha = Get(env, "GITHUB_SHA");
  out.serverUrl = Get(env, "GITHUB_SERVER_URL");
  return out;
}

}  // namespace nw::importer
