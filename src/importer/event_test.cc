/*
 * Runs event payloads through reading and choosing, and compares the outcome as one line of text.
 * Show folds the facts and the choice into that line, so a case needs a single expected string and
 * a mismatch shows the parts side by side. Changed makes a further case out of a stored payload.
 * Malformed payloads are given to ReadEventFacts alone, which has to fail and say where.
 */
#include "importer/event.h"

#include <gtest/gtest.h>

#include "importer/test_data.h"

namespace nw::importer {
namespace {

using testing::ReadTestData;

// The facts and the choice in one line:
// "number@headRef | run owner:branch@sha [prs] | choice".
std::string Show(const EventFacts& f, const Result<PullSource>& s) {
  // A number shown as -1 is one the payload lacks; a bare "-" means there is no pull request at
  // all.
  std::string pull = f.pull ? std::to_string(f.pull->number.value_or(-1)) + "@" + f.pull->headRef : "-";
  std::string run = "-";
  if (f.run) {
    std::string prs;
    for (const EventPull& p : f.run->pullRequests) {
      prs += (prs.empty() ? "" : ",") + std::to_string(p.number.value_or(-1));
    }
    // A commit shorter than seven characters is shown whole, since substr from position 0 accepts
    // an empty string too.
    run = "run " + f.run->headOwner + ":" + f.run->headBranch + "@" + f.run->headSha.substr(0, 7) + " [" + prs + "]";
  }
  // The error case is tested first because `s` may be dereferenced only when it holds a value.
  std::string choice = !s                                     ? "error: " + s.error().Text()
                       : s->kind == PullSource::Kind::kNumber ? "#" + std::to_string(s->number) + "@" + s->branch
                       : s->kind == PullSource::Kind::kLookUp ? "look up@" + s->branch
                                                              : "none: " + s->reason;
  return pull + " | " + run + " | " + choice;
}

// A real payload with one member replaced (the text `from` must occur in it).
std::string Changed(std::string payload, std::string_view from, std::string_view to) {
  // The match is exact, so line breaks and indentation in `from` must be those of the file; only
  // the first occurrence is replaced.
  size_t at = payload.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // EXPECT_NE records a failure but goes on, and replace at npos would throw.
  if (at != std::string::npos) payload.replace(at, from.size(), to);
  return payload;
}

TEST(EventTest, GitHubsExamplePayloads) {
  const std::string pull = ReadTestData("events/pull_request.opened.json");
  const std::string run = ReadTestData("events/workflow_run.completed.json");
  const std::string runWithPulls = ReadTestData("events/workflow_run.completed.with_pull_requests.json");
  const std::string push = ReadTestData("events/push.json");
  // The entry of pull_requests, made one of the event's own repository.
  const std::string runWithOwnPull = Changed(runWithPulls, R"("base": {
          "ref": "master",
          "sha": "f95f852bd8fca8fcc58a9a2d6c842781e32a215e",
          "repo": {
            "id": 186853002,)",
                                             R"("base": {
          "ref": "master",
          "sha": "f95f852bd8fca8fcc58a9a2d6c842781e32a215e",
          "repo": {
            "id": 300029405,)");
  struct Case {
    std::string name;
    std::string payload;
    std::string event;
    int64_t flag;
    std::string want;
  };
  // The two payloads with a listed pull request differ only in the id of its base repository. With
  // 186853002 the entry is dropped, the list shows as [] and a look-up follows; with 300029405
  // entry 2 stays, and its head "changes" replaces the run's "master" as the branch.
  const Case cases[] = {
      {"pull_request", pull, "pull_request", 0, "2@changes | - | #2@changes"},
      {"--pr wins", pull, "pull_request", 9, "2@changes | - | #9@changes"},
      {"workflow_run of a fork: look the pull request up", run, "workflow_run", 0,
       "- | run octo-org:master@3484a3f [] | look up@master"},
      {"workflow_run listing another repository's pull request: look it up", runWithPulls, "workflow_run", 0,
       "- | run octo-org:master@3484a3f [] | look up@master"},
      {"workflow_run listing its own pull request", runWithOwnPull, "workflow_run", 0,
       "- | run octo-org:master@3484a3f [2] | #2@changes"},
      {"workflow_run with --pr", run, "workflow_run", 5, "- | run octo-org:master@3484a3f [] | #5@master"},
      {"push", push, "push", 0, "- | - | none: the event \"push\" (GITHUB_EVENT_NAME) belongs to no pull request"},
      {"push with --pr", push, "push", 4, "- | - | #4@"},
      {"schedule: no payload to speak of", "{}", "schedule", 0,
       "- | - | none: the event \"schedule\" (GITHUB_EVENT_NAME) belongs to no pull request"},
      {"outside GitHub Actions", "{}", "", 0,
       "- | - | none: no pull request: GITHUB_EVENT_NAME is not set (not a GitHub Actions run) and --pr is not "
       "given"},
      {"workflow_run whose head repository is gone",
       R"({"workflow_run":{"head_branch":"b","head_sha":"abc1234","head_repository":null,"pull_requests":[]}})",
       "workflow_run", 0,
       "- | run :b@abc1234 [] | none: the workflow_run event names no pull request, and no head repository, "
       "branch and commit to find one by"},
      {"pull request whose head repository is gone",
       R"({"pull_request":{"number":3,"head":{"ref":"x","repo":null},"base":{"repo":{"id":1}}}})", "pull_request", 0,
       "3@x | - | #3@x"},
  };
  for (const Case& c : cases) {
    auto facts = ReadEventFacts(c.payload, c.event);
    // Stops the test here, because the next line dereferences the facts; a wrong outcome there
    // only marks its case, and the remaining ones still run.
    ASSERT_TRUE(facts) << c.name << ": " << facts.error().Text();
    EXPECT_EQ(Show(*facts, ChoosePullSource(*facts, c.flag)), c.want) << c.name;
  }
}

TEST(EventTest, MalformedPayloads) {
  // The first payload is cut short. The other two are valid JSON with a member of the wrong kind:
  // an object in place of a list, and a string in place of a number.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"pull_request\":", "invalid JSON"},
      {R"({"workflow_run":{"pull_requests":{"number":1}}})", "workflow_run.pull_requests"},
      {R"({"pull_request":{"number":"2"}})", "pull_request.number"},
  };
  for (const auto& [payload, want] : cases) {
    auto facts = ReadEventFacts(payload, "pull_request");
    ASSERT_FALSE(facts) << payload;
    // Looks for the JSON path or kind of error anywhere in the text, so the wording around it may
    // change.
    EXPECT_NE(facts.error().Text().find(want), std::string::npos) << facts.error().Text();
  }
}

}  // namespace
}  // namespace nw::importer
