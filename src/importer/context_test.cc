/*
 * Checks the way from flags, variables and an event file to a finished context, and what is then
 * made of that context. Payloads are written as real files into a temporary folder and reach the
 * code by their path in GITHUB_EVENT_PATH, while the variables come from a map, so the process's
 * own environment plays no part. ResolveContext runs on its own for good and bad input,
 * CheckComplete gets contexts built by hand, and ResolveScannedCommit is fed what ResolveContext
 * returned for the same variables.
 */
#include "importer/context.h"

#include <gtest/gtest.h>

#include <map>

#include "base/test_files.h"
#include "sdk/test_support.h"

// The cases name only the flags they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace nw::importer {
namespace {

// The map is moved into the returned function, which thus owns its variables and stays usable
// after the caller's map is gone. A name missing from the map is unset, while one mapped to "" is
// set but empty.
Environment Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ContextTest, FromActionsEnvironmentAndFlags) {
  sdk::testing::TempDir dir;
  const std::string pullEvent = dir.Write("pr.json", R"({"action":"synchronize","number":42,
      "pull_request":{"number":42,"head":{"ref":"feature/login","sha":"abc","repo":{"fork":true}},
      "base":{"ref":"main"},"labels":[{"name":"x"}]},"repository":{"full_name":"acme/service"}})");
  // The run's head_branch and the ref of its pull request differ, so the expected branch topic-pr
  // shows that the pull request's own ref wins.
  const std::string runEvent = dir.Write("run.json", R"({"workflow_run":{"head_branch":"topic",
      "pull_requests":[{"number":9,"head":{"ref":"topic-pr"}}]}})");
  // With pull_requests empty there is no number to take; the head's owner, branch and sha are what
  // a lookup has to go by.
  const std::string forkRunEvent = dir.Write("forkrun.json", R"({"workflow_run":{"head_branch":"patch-1",
      "head_sha":"5f1e","head_repository":{"owner":{"login":"a-contributor"}},"pull_requests":[]}})");
  const std::string pushEvent = dir.Write("push.json", R"({"ref":"refs/heads/main","commits":[]})");

  struct Case {
    std::string name;
    ContextFlags flags;
    std::map<std::string, std::string> env;
    std::string want;  // owner/name#number@branch api token[ look up OWNER:BRANCH@SHA][; REASON]
  };
  // Empty fields keep their blanks: with no API URL and no token, "acme/service#9@topic-pr  " ends
  // in two. The optional parts are added only when set, so a lookup or a reason that should not be
  // there fails the comparison.
  auto show = [](const PullRequestContext& c) {
    std::string out =
        c.owner + "/" + c.name + "#" + std::to_string(c.number) + "@" + c.branch + " " + c.apiUrl + " " + c.token;
    if (c.lookUp) out += " look up " + c.lookUp->headOwner + ":" + c.lookUp->headBranch + "@" + c.lookUp->headSha;
    if (!c.noPullReason.empty()) out += "; " + c.noPullReason;
    return out;
  };
  // The same fork event is used twice: with --pr 17 the number comes from the flag, the branch
  // patch-1 still from the payload and no lookup is left over; without the flag the number stays 0
  // and the head is kept for the lookup. A branch from GITHUB_HEAD_REF alone names no pull
  // request, so that case has both from-var and a reason. Where the flags win, the payload offers
  // 42 and feature/login and GITHUB_TOKEN offers "no", and none of them may show up.
  const Case cases[] = {
      {"pull_request event",
       {},
       {{"GITHUB_REPOSITORY", "acme/service"},
        {"GITHUB_EVENT_PATH", pullEvent},
        {"GITHUB_TOKEN", "t0k"},
        {"GITHUB_API_URL", "https://ghe.test/api/v3"}},
       "acme/service#42@feature/login https://ghe.test/api/v3 t0k"},
      {"workflow_run event with its pull request",
       {},
       {{"GITHUB_REPOSITORY", "acme/service"}, {"GITHUB_EVENT_PATH", runEvent}},
       "acme/service#9@topic-pr  "},
      {"workflow_run of a fork: no pull request in the payload, the number from the flag",
       {.pr = "17"},
       {{"GITHUB_REPOSITORY", "acme/service"}, {"GITHUB_EVENT_PATH", forkRunEvent}},
       "acme/service#17@patch-1  "},
      {"workflow_run of a fork without the flag: looked up by its head",
       {},
       {{"GITHUB_REPOSITORY", "acme/service"},
        {"GITHUB_EVENT_PATH", forkRunEvent},
        {"GITHUB_EVENT_NAME", "workflow_run"}},
       "acme/service#0@patch-1   look up a-contributor:patch-1@5f1e"},
      {"push event: no pull request",
       {},
       {{"GITHUB_REPOSITORY", "acme/service"},
        {"GITHUB_EVENT_PATH", pushEvent},
        {"GITHUB_HEAD_REF", ""},
        {"GITHUB_EVENT_NAME", "push"}},
       "acme/service#0@  ; the event \"push\" (GITHUB_EVENT_NAME) belongs to no pull request"},
      {"head ref variable when the event has none",
       {},
       {{"GITHUB_REPOSITORY", "acme/service"}, {"GITHUB_HEAD_REF", "from-var"}},
       "acme/service#0@from-var  ; no pull request: GITHUB_EVENT_NAME is not set (not a GitHub Actions run) and --pr "
       "is not given"},
      {"flags win; the token from the named variable",
       {.repo = "other/repo", .pr = "5", .branch = "b", .apiUrl = "https://x.test/api", .tokenEnv = "MY_TOKEN"},
       {{"GITHUB_REPOSITORY", "acme/service"},
        {"GITHUB_EVENT_PATH", pullEvent},
        {"GITHUB_TOKEN", "no"},
        {"MY_TOKEN", "yes"}},
       "other/repo#5@b https://x.test/api yes"},
      {"nothing at all",
       {},
       {},
       "/#0@  ; no pull request: GITHUB_EVENT_NAME is not set (not a GitHub Actions run) and --pr is not given"},
  };
  for (const Case& c : cases) {
    auto got = ResolveContext(c.flags, Env(c.env));
    ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
    EXPECT_EQ(show(*got), c.want) << c.name;
  }
}

TEST(ContextTest, UsageErrors) {
  sdk::testing::TempDir dir;
  const std::string broken = dir.Write("broken.json", R"({"pull_request":{"number":"42"}})");
  const std::string invalid = dir.Write("invalid.json", "{\"pull_request\":");
  const std::string noNumber = dir.Write("nonumber.json", R"({"pull_request":{"head":{"ref":"b"}}})");
  const std::string zero = dir.Write("zero.json", R"({"number":0,"pull_request":{"number":0}})");
  const std::string negative = dir.Write("negative.json", R"({"pull_request":{"number":-3}})");
  const std::string fraction = dir.Write("fraction.json", R"({"pull_request":{"number":7.5}})");
  const std::string runNoNumber =
      dir.Write("run.json", R"({"workflow_run":{"head_branch":"t","pull_requests":[{"head":{"ref":"t"}}]}})");
  // The test stops if no special file could be made: an empty GITHUB_EVENT_PATH counts as unset,
  // so the case that uses it would resolve without an error.
  const std::string fifo = platform::testing::MakeNonRegular(dir.Path("fifo.json"));
  ASSERT_FALSE(fifo.empty());
  struct Case {
    ContextFlags flags;
    std::map<std::string, std::string> env;
    std::string want;
  };
  // The bad --pr values each reach a different limit: "0" and "-3" are not positive, "7x" has text
  // left over, and the twenty nines overflow 64 bits. Bad numbers in the payload are told apart
  // too: a quoted "42" and 7.5 fail while the JSON is read, whereas a missing number, 0 and -3 are
  // read well and refused afterwards. In a workflow run the path in the message carries the index,
  // pull_requests[0].
  const Case cases[] = {
      {{.repo = "acme"}, {}, "--repo: \"acme\" is not OWNER/NAME"},
      {{.repo = "acme/a/b"}, {}, "--repo: \"acme/a/b\" is not OWNER/NAME"},
      {{.repo = "/a"}, {}, "--repo: \"/a\" is not OWNER/NAME"},
      {{}, {{"GITHUB_REPOSITORY", "acme/"}}, "GITHUB_REPOSITORY: \"acme/\" is not OWNER/NAME"},
      {{.pr = "0"}, {}, "--pr: \"0\" is not a pull request number"},
      {{.pr = "-3"}, {}, "--pr: \"-3\" is not a pull request number"},
      {{.pr = "7x"}, {}, "--pr: \"7x\" is not a pull request number"},
      {{.pr = "99999999999999999999"}, {}, "--pr: \"99999999999999999999\" is not a pull request number"},
      {{},
       {{"GITHUB_EVENT_PATH", broken}},
       "the event file GITHUB_EVENT_PATH " + broken +
           ": cannot read JSON string into pull_request.number: expected a 64-bit integer"},
      {{}, {{"GITHUB_EVENT_PATH", invalid}}, "the event file GITHUB_EVENT_PATH " + invalid + ": invalid JSON"},
      {{},
       {{"GITHUB_EVENT_PATH", dir.Path("missing.json")}},
       "the event file GITHUB_EVENT_PATH " + dir.Path("missing.json") + ": open"},
      {{},
       {{"GITHUB_EVENT_PATH", noNumber}},
       "the event file GITHUB_EVENT_PATH " + noNumber +
           ": pull_request.number: missing; give the pull request with --pr"},
      {{},
       {{"GITHUB_EVENT_PATH", zero}},
       "the event file GITHUB_EVENT_PATH " + zero +
           ": pull_request.number: 0 is not a pull request number; give it with --pr"},
      {{},
       {{"GITHUB_EVENT_PATH", negative}},
       "the event file GITHUB_EVENT_PATH " + negative + ": pull_request.number: -3 is not a pull request number"},
      {{},
       {{"GITHUB_EVENT_PATH", fraction}},
       "the event file GITHUB_EVENT_PATH " + fraction +
           ": cannot read JSON number 7.5 into pull_request.number: expected a 64-bit integer"},
      {{},
       {{"GITHUB_EVENT_PATH", runNoNumber}},
       "the event file GITHUB_EVENT_PATH " + runNoNumber + ": workflow_run.pull_requests[0].number: missing"},
      // Neither waits for a writer nor reads without end.
      {{},
       {{"GITHUB_EVENT_PATH", fifo}},
       "the event file GITHUB_EVENT_PATH " + fifo + ": open " + fifo + ": not a regular file"},
      {{},
       {{"GITHUB_EVENT_PATH", "/dev/zero"}},
       "the event file GITHUB_EVENT_PATH /dev/zero: open /dev/zero: not a regular file"},
  };
  for (const Case& c : cases) {
    auto got = ResolveContext(c.flags, Env(c.env));
    ASSERT_FALSE(got) << c.want;
    // Only the start is compared, as the wanted texts for invalid JSON and for the missing file
    // stop before any detail that may follow.
    EXPECT_TRUE(got.error().Text().starts_with(c.want)) << got.error().Text() << "\n  want: " << c.want;
  }
  // --pr names the pull request, so a broken number in the payload is not needed.
  auto given = ResolveContext({.pr = "8"}, Env({{"GITHUB_EVENT_PATH", zero}}));
  // The same zero.json fails in the table above; here the 8 from the flag takes the place of its
  // 0.
  ASSERT_TRUE(given) << given.error().Text();
  EXPECT_EQ(given->number, 8);
}

// Posting needs a repository, a head branch and a token; each missing one is
// named with what to set. A run without a pull request needs none of them.
TEST(ContextTest, WhatPostingNeeds) {
  // Filled by position, in the order owner, name, number, branch, apiUrl, token, so a member added
  // among these would shift the values. The empty apiUrl is no gap: it stands for GitHub's public
  // API, and CheckComplete does not ask for it.
  const PullRequestContext full{"acme", "service", 7, "feature", "", "t0k"};
  struct Case {
    std::string name;
    PullRequestContext ctx;
    std::string tokenEnv;
    std::string want;  // empty: complete
  };
  // Changes a copy, so full stays complete and each case lacks just what its own change takes
  // away.
  auto without = [&](auto change) {
    PullRequestContext c = full;
    change(c);
    return c;
  };
  // A default PullRequestContext lacks everything and still passes, because number 0 without a
  // lookUp ends the check before the repository is asked for. The message for a missing token has
  // two forms: the long one with workflow advice when the variable is GITHUB_TOKEN, and a short
  // one naming any other variable.
  const Case cases[] = {
      {"complete", full, "GITHUB_TOKEN", ""},
      {"no pull request", PullRequestContext{}, "GITHUB_TOKEN", ""},
      {"no repository", without([](auto& c) { c.owner = c.name = ""; }), "GITHUB_TOKEN",
       "no repository: set GITHUB_REPOSITORY or give --repo OWNER/NAME"},
      {"no branch", without([](auto& c) { c.branch = ""; }), "GITHUB_TOKEN",
       "no head branch: the event file (GITHUB_EVENT_PATH) names none and GITHUB_HEAD_REF is not set; give "
       "--branch NAME"},
      {"no token", without([](auto& c) { c.token = ""; }), "GITHUB_TOKEN",
       "no token: GITHUB_TOKEN is not set or empty; set it to a token that may write to the pull request (in a "
       "workflow: env: GITHUB_TOKEN: ${{ secrets.GITHUB_TOKEN }}), or name the variable that holds one with "
       "--token-env"},
      {"no token in the named variable", without([](auto& c) { c.token = ""; }), "BOT_TOKEN",
       "no token: BOT_TOKEN, the variable --token-env names, is not set or empty"},
      {"a workflow_run's head to look up needs the token too", without([](auto& c) {
         // Number 0 alone would end the check early; it is the lookUp set below that makes the
         // missing token count.
         c.number = 0;
         c.token = "";
         c.lookUp = WorkflowRunFacts{.headOwner = "o", .headBranch = "b", .headSha = "s", .pullRequests = {}};
       }),
       "BOT_TOKEN", "no token: BOT_TOKEN, the variable --token-env names, is not set or empty"},
  };
  for (const Case& c : cases) {
    ContextFlags flags;
    flags.tokenEnv = c.tokenEnv;
    Status st = CheckComplete(c.ctx, flags);
    // Success is turned into "", so one comparison covers both outcomes, and error() is asked for
    // only after a failure.
    EXPECT_EQ(st ? "" : st.error().Text(), c.want) << c.name;
  }
}

TEST(ContextTest, TheScannedCommit) {
  sdk::testing::TempDir dir;
  const std::string pullEvent =
      dir.Write("pr.json", R"({"pull_request":{"number":4,"head":{"ref":"f","sha":"headsha"}}})");
  const std::string runEvent = dir.Write("run.json", R"({"workflow_run":{"head_branch":"t","head_sha":"runsha"}})");
  const std::string broken = dir.Write("broken.json", "{");
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string want;  // sha server
  };
  // The first case offers both headsha and mergesha, and the event's must win. GITHUB_SHA steps in
  // only when the event gives no commit, as in "pushsha ", whose last blank is what separates the
  // sha from the missing server URL.
  const Case cases[] = {
      {"the pull request's head, not the merge commit GITHUB_SHA names",
       {{"GITHUB_EVENT_PATH", pullEvent}, {"GITHUB_SHA", "mergesha"}, {"GITHUB_SERVER_URL", "https://ghe.test"}},
       "headsha https://ghe.test"},
      {"a workflow run's head", {{"GITHUB_EVENT_PATH", runEvent}, {"GITHUB_SHA", "other"}}, "runsha "},
      {"any other event: GITHUB_SHA", {{"GITHUB_SHA", "pushsha"}}, "pushsha "},
      {"an event file that cannot be read", {{"GITHUB_EVENT_PATH", broken}}, " "},
      {"nothing known", {}, " "},
  };
  for (const Case& c : cases) {
    // A run whose event file cannot be read stops at the context already.
    const Result<PullRequestContext> ctx = ResolveContext({}, Env(c.env));
    // A failed context is replaced by an empty one, so broken.json gives no sha; as its case sets
    // no GITHUB_SHA either, only the separating blank is left.
    ScannedCommit got = ResolveScannedCommit(ctx.value_or(PullRequestContext{}), Env(c.env));
    EXPECT_EQ(got.sha + " " + got.serverUrl, c.want) << c.name;
  }
}

}  // namespace
}  // namespace nw::importer
