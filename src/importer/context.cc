/*
 * Settles which pull request a run reports on, with the flags first and an environment handed in
 * as a function behind them. ResolveContext comes first: it reads the event payload if one is
 * named, lets ChoosePullSource weigh its facts against --pr, and returns a context that may still
 * have gaps. CheckComplete then decides whether those gaps matter for posting.
 * ResolveScannedCommit takes the commit already kept in the context, so the event file is not
 * opened again.
 */
#include "importer/context.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/platform.h"

namespace nw::importer {

namespace {

// An unset variable and one set to nothing both come back as "", so the callers here treat them
// alike.
std::string Get(const Environment& env, std::string_view name) { return env(name).value_or(""); }

// Reads the event payload: a regular file of at most kMaxEventBytes, so
// that neither a FIFO nor a device such as /dev/zero holds the run up.
Result<EventFacts> ReadEvent(const std::string& path, std::string_view name) {
  auto file = platform::ReadRegularFile(path, kMaxEventBytes);
  if (!file) return Fail(file.error());
  return ReadEventFacts(file->text(), name);
}

Status SplitRepository(std::string_view text, std::string_view source, PullRequestContext& out) {
  size_t slash = text.find('/');
  // There must be exactly one slash with text on both sides: "acme/" fails because slash + 1 is 5,
  // its size, and "acme/a/b" fails on the second slash.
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

  const std::string eventPath = Get(env, "GITHUB_EVENT_PATH");
  auto eventFault = [&](std::string_view what) {
    return Fail(Errorf("the event file GITHUB_EVENT_PATH %s: %s", eventPath, what));
  };
  EventFacts facts;
  facts.name = Get(env, "GITHUB_EVENT_NAME");
  if (!eventPath.empty()) {
    auto read = ReadEvent(eventPath, facts.name);
    if (!read) return eventFault(read.error().Text());
    facts = std::move(*read);
  }
  ctx.eventSha = ScannedSha(facts);

  int64_t flagNumber = 0;
  if (!flags.pr.empty()) {
    char* end = nullptr;
    // strtoll leaves errno alone on success, so a stale value would read as an overflow. For "7x"
    // it stops at the x, and the test of *end refuses the text.
    errno = 0;
    long long n = std::strtoll(flags.pr.c_str(), &end, 10);
    if (errno != 0 || end == flags.pr.c_str() || *end != '\0' || n <= 0 || flags.pr[0] == '+') {
      return Fail(Errorf("--pr: %q is not a pull request number", flags.pr));
    }
    flagNumber = n;
  }
  auto source = ChoosePullSource(facts, flagNumber);
  if (!source) return eventFault(source.error().Text());
  ctx.branch = source->branch;
  switch (source->kind) {
    case PullSource::Kind::kNumber: ctx.number = source->number; break;
    case PullSource::Kind::kLookUp: ctx.lookUp = facts.run; break;
    case PullSource::Kind::kNone: ctx.noPullReason = source->reason; break;
  }
  // The order sets the precedence: the event's branch stands unless it is empty, GITHUB_HEAD_REF
  // fills only that gap, and --branch replaces either.
  if (ctx.branch.empty()) ctx.branch = Get(env, "GITHUB_HEAD_REF");
  if (!flags.branch.empty()) ctx.branch = flags.branch;
  ctx.apiUrl = !flags.apiUrl.empty() ? flags.apiUrl : Get(env, "GITHUB_API_URL");
  ctx.token = Get(env, flags.tokenEnv);
  return ctx;
}

Status CheckComplete(const PullRequestContext& ctx, const ContextFlags& flags) {
  // A head to look up counts as a pull request still to be found, so number 0 with lookUp set goes
  // on to the checks below.
  if (ctx.number <= 0 && !ctx.lookUp) return {};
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

ScannedCommit ResolveScannedCommit(const PullRequestContext& ctx, const Environment& env) {
  ScannedCommit out;
  out.sha = ctx.eventSha;
  // Has to be taken before GITHUB_SHA is filled in, or the fallback would pass for the event's own
  // commit.
  out.fromEvent = !out.sha.empty();
  if (out.sha.empty()) out.sha = Get(env, "GITHUB_SHA");
  out.serverUrl = Get(env, "GITHUB_SERVER_URL");
  return out;
}

}  // namespace nw::importer
