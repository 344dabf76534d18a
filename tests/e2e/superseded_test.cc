// A run that scanned an older commit of the pull request than its head, and
// finishes after the run for the newer head, writes nothing: it would
// resolve the newer run's threads and post findings the newer commit no
// longer has. The built program against the fake GitHub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "harness.h"

namespace nw::e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view kPull = "GET /repos/acme/widgets/pulls/7 200";
constexpr std::string_view kCommits = "GET /repos/acme/widgets/pulls/7/commits?page=1&per_page=100 200";

// Pull request acme/widgets#7 at head abc123 after the earlier commit old1,
// with the open thread the head's run posted for finding "fresh".
std::string MovedOnSeed() {
  return Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                 R"("headSha":"abc123","commits":["old1"],"diff":{"src/a.cc":[10,11,12]},)"
                 R"("reviewThreads":[{"id":"T-fresh","path":"src/a.cc","line":11,"commitId":"abc123",)"
                 R"("comments":[{"author":"nw-bot","body":%s}]}]}]})",
                 JSONText(kBotToken), JSONText(Header("lint", "fresh") + "Avoid magic numbers."));
}

class SupersededTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    StartServer(MovedOnSeed());
  }

  // The old scan's findings: "stale", which the head no longer has; not
  // "fresh".
  RunResult RunOldScan(std::vector<std::string> flags) {
    Inputs in;
    in.issues = {StringIssue("stale", "src/a.cc", 10), TableIssue("stale-table", {{"R1", "a.cc"}})};
    in.flags = std::move(flags);
    return Run(in);
  }

  std::vector<std::string> OpenThreads() {
    std::vector<std::string> out;
    for (const auto& t : Pull().ReviewThreads) {
      if (!t.Resolved) out.push_back(t.ID);
    }
    return out;
  }
};

TEST_F(SupersededTest, ARunOfAnEarlierCommitWritesNothing) {
  const std::string said =
      "INFO: pull request 7 has moved on from commit old1 to abc123, whose run posts the findings: this run "
      "writes nothing";
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"-commit", "old1"}, {"-batch-review", "-commit", "old1"}}) {
    SCOPED_TRACE(::testing::PrintToString(flags));
    StartServer(MovedOnSeed());
    RunResult r = RunOldScan(flags);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_THAT(r.lines, ElementsAre(said));
    // The commits are read with the pull request, before anything else.
    EXPECT_THAT(Received(), ElementsAre(kPull, kCommits));
    EXPECT_THAT(Writes(), IsEmpty());
    EXPECT_THAT(OpenThreads(), ElementsAre("T-fresh"));
    EXPECT_THAT(Pull().IssueComments, IsEmpty());
    ExpectWrittenBack(r);
  }
}

// The head itself, or no commit at all: no commits are read and the run posts
// as it always did. A commit that is not part of the pull request (a merge
// commit given by mistake, a force-pushed one) is read as such and falls back
// to the head with the warning it always gave.
TEST_F(SupersededTest, TheHeadOrACommitOutsideThePullRequestPostsAsBefore) {
  const struct {
    const char* name;
    std::vector<std::string> flags;
    bool commitsRead;
    bool warned;
  } kCases[] = {
      {"no commit given", {}, false, false},
      {"the head", {"-commit", "abc123"}, false, false},
      {"not part of the pull request", {"-commit", "fff"}, true, true},
      {"not part of it, batched", {"-batch-review", "-commit", "fff"}, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StartServer(MovedOnSeed());
    RunResult r = RunOldScan(c.flags);
    EXPECT_EQ(r.code, 0) << r.output;
    const std::vector<std::string> received = Received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], kPull);
    if (c.commitsRead) {
      EXPECT_EQ(received[1], kCommits);
      EXPECT_EQ(std::count(received.begin(), received.end(), std::string(kCommits)), 1);
    } else {
      EXPECT_THAT(received, Not(Contains(kCommits)));
    }
    EXPECT_THAT(r.lines, Contains("INFO: resolved review comment fresh"));
    EXPECT_THAT(r.lines, Contains("INFO: Created review comment for Issue Id stale on src/a.cc:L10"));
    EXPECT_THAT(r.lines, Contains("INFO: Created issue comment table for Issues Id stale-table"));
    EXPECT_EQ(std::ranges::count_if(r.lines, [](const std::string& l) { return l.starts_with("WARNING"); }),
              c.warned ? 1 : 0)
        << r.output;
    std::vector<std::string> commits;
    for (const auto& t : Pull().ReviewThreads) {
      if (!t.Resolved) commits.push_back(t.CommitID);
    }
    EXPECT_THAT(commits, ElementsAreArray({"abc123"}));
  }
}

}  // namespace
}  // namespace nw::e2e
