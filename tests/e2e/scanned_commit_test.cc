// Review comments where the scanner saw the code: on the commit it scanned
// (the head when GitHub refuses that commit) and over all lines of a finding
// that spans several. The built notewright and notewright-import against the
// fake GitHub; comments rendered as GitHub renders them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/format.h"
#include "base/platform.h"
#include "harness.h"
#include "import_harness.h"
#include "importer/gfm_reader_testing.h"

namespace nw::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace fs = std::filesystem;

// Pull request acme/widgets#7 at head abc123 after the earlier commit old1;
// src/a.cc has two hunks, lines 10-12 and 14-16. 250 commits come before
// old1, all that GitHub lists of a pull request's commits: nothing tells a
// run of old1 that the pull request has moved on from it (as for a run whose
// push lands after it has read), so its comments go on old1, which GitHub
// takes.
std::string TwoHunkSeed() {
  std::string commits;
  for (int i = 0; i < 250; ++i) commits += Sprintf("\"c%d\",", i);
  return Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                 R"("headSha":"abc123","commits":[%s"old1"],"diff":{"src/a.cc":[10,11,12,14,15,16]}}]})",
                 JSONText(kBotToken), commits);
}

const std::string kWarning =
    "WARNING: GitHub refused commit fff as not part of the pull request, posting review "
    "comments on its head abc123 instead: ";

class ScannedCommitTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    StartServer(TwoHunkSeed());
  }

  // The commit of each review thread, in order.
  std::vector<std::string> ThreadCommits() {
    std::vector<std::string> out;
    for (const auto& t : Pull().ReviewThreads) out.push_back(t.CommitID);
    return out;
  }
};

TEST_F(ScannedCommitTest, CommentsGoOnTheScannedCommitOrOnceOnTheHead) {
  const struct {
    const char* name;
    std::vector<std::string> flags;
    std::string commit;  // where the threads are
    size_t requests;     // writes sent
    bool warned;
  } kCases[] = {
      {"the scanned commit", {"-commit", "old1"}, "old1", 2, false},
      {"refused: the head", {"-commit", "fff"}, "abc123", 3, true},
      {"in a review", {"-batch-review", "-commit", "old1"}, "old1", 1, false},
      {"a review refused: the head", {"-batch-review", "-commit", "fff"}, "abc123", 2, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StartServer(TwoHunkSeed());
    Inputs in;
    in.issues = {StringIssue("u1", "src/a.cc", 10), StringIssue("u2", "src/a.cc", 15)};
    in.flags = c.flags;
    RunResult r = Run(in);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(ThreadCommits(), std::vector<std::string>(2, c.commit));
    EXPECT_EQ(Writes().size(), c.requests);
    std::vector<std::string> want;
    for (const std::string& l : r.lines) {
      if (l.starts_with("WARNING")) want.push_back(l);
    }
    if (c.warned) {
      ASSERT_EQ(want.size(), 1u) << r.output;
      EXPECT_THAT(want[0], ::testing::StartsWith(kWarning));
    } else {
      EXPECT_THAT(want, IsEmpty());
    }
    EXPECT_THAT(r.lines, ::testing::Contains("INFO: Created review comment for Issue Id u2 on src/a.cc:L15"));

    // Found again on the next run: nothing is written.
    server_->ClearRequests();
    RunResult again = Run(in);
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_THAT(Writes(), IsEmpty());
  }
}

// One scanner result over lines `first`..`last` of src/a.cc whose fix
// replaces "int" on line `first` with "long".
struct Span {
  std::string rule;
  int first, last;
};

std::string SpanSarif(const std::vector<Span>& spans) {
  std::string results;
  for (const Span& s : spans) {
    if (!results.empty()) results += ",";
    results += Sprintf(
        R"({"ruleId":%s,"level":"warning","message":{"text":"Prefer long."},)"
        R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"src/a.cc"},)"
        R"("region":{"startLine":%d,"startColumn":1,"endLine":%d,"endColumn":14}}}],)"
        R"("fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"src/a.cc"},"replacements":[)"
        R"({"deletedRegion":{"startLine":%d,"startColumn":1,"endColumn":4},"insertedContent":{"text":"long"}}]}]}]})",
        JSONText(s.rule), s.first, s.last, s.first);
  }
  return Sprintf(R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"scan-tool","rules":[]}},)"
                 R"("results":[%s]}]})",
                 results);
}

class ImportedSpanTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    Checkout(0);
    StartServer(TwoHunkSeed());
  }

  // Runs the importer as a pull_request job whose event names `headSha`
  // (GITHUB_SHA, a merge commit, must not be taken); its output.
  std::string Import(const std::string& sarif, const std::string& headSha) {
    EXPECT_TRUE(platform::WriteFileReplacing(
        (dir_ / "event.json").string(),
        Sprintf(R"({"number":7,"pull_request":{"number":7,"head":{"ref":"feature","sha":%s}}})", JSONText(headSha))));
    Step step;
    step.env = {{"GITHUB_SHA", "merge0"}, {"GITHUB_STEP_SUMMARY", std::nullopt}, {"GITHUB_OUTPUT", std::nullopt}};
    Outcome o = ImportTest::Import(sarif, step);
    EXPECT_EQ(o.code, 0) << o.output;
    return o.output;
  }
};

TEST_F(ImportedSpanTest, AFindingOverSeveralLinesIsCommentedOverThemWhereOneHunkHoldsThem) {
  std::string output = Import(SpanSarif({{"in-one-hunk", 10, 12}, {"over-two-hunks", 11, 15}}), "old1");
  EXPECT_THAT(output, HasSubstr("2 results in 1 file: 2 review comments")) << output;
  EXPECT_THAT(output, Not(HasSubstr("WARNING"))) << output;

  const std::vector<fake_github::ReviewThread> threads = Pull().ReviewThreads;
  ASSERT_EQ(threads.size(), 2u) << output;
  // Over its lines, on the commit the event names, with a suggestion that
  // gives exactly those lines after the fix.
  EXPECT_EQ(threads[0].CommitID, "old1");
  EXPECT_EQ(threads[0].StartLine, 10);
  EXPECT_EQ(threads[0].Line, 12);
  const std::string html = importer::testing::RenderComment(threads[0].Comments.at(0).Body);
  EXPECT_THAT(importer::testing::SuggestionBlocks(html), ElementsAre("long v10 = 10;\nint v11 = 11;\nint v12 = 12;\n"));
  // Across two hunks: on its first line alone, where a suggestion for three
  // lines would replace one: the fixed lines are shown, not offered.
  EXPECT_EQ(threads[1].StartLine, 0);
  EXPECT_EQ(threads[1].Line, 11);
  const std::string alone = importer::testing::RenderComment(threads[1].Comments.at(0).Body);
  EXPECT_THAT(importer::testing::SuggestionBlocks(alone), IsEmpty());
  EXPECT_THAT(importer::testing::ReaderText(alone), HasSubstr("long v11 = 11;\nint v12 = 12;"));

  // The next run finds both.
  server_->ClearRequests();
  output = Import(SpanSarif({{"in-one-hunk", 10, 12}, {"over-two-hunks", 11, 15}}), "old1");
  EXPECT_THAT(Writes(), IsEmpty()) << output;
}

TEST_F(ImportedSpanTest, ACommitGitHubRefusesLeavesTheCommentsOnTheHead) {
  std::string output = Import(SpanSarif({{"r", 14, 16}}), "fff");
  EXPECT_THAT(output, HasSubstr(kWarning)) << output;
  const std::vector<fake_github::ReviewThread> threads = Pull().ReviewThreads;
  ASSERT_EQ(threads.size(), 1u) << output;
  EXPECT_EQ(threads[0].CommitID, "abc123");
  EXPECT_EQ(threads[0].StartLine, 14);
  EXPECT_EQ(threads[0].Line, 16);
}

// A run of a commit that the pull request has moved on from (a later push's
// run posts): nothing is written, the job summary says why, and the gate is
// not weighed on findings of an older commit.
TEST_F(ImportedSpanTest, ARunOfACommitThePullRequestMovedOnFromWritesNothingAndWeighsNoGate) {
  ASSERT_TRUE(
      platform::WriteFileReplacing((dir_ / "event.json").string(),
                                   R"({"number":7,"pull_request":{"number":7,"head":{"ref":"feature","sha":"c5"}}})"));
  Step step;
  step.env = {{"GITHUB_SHA", "merge0"}};
  step.flags = "--fail-level note";
  Outcome o = ImportTest::Import(SpanSarif({{"r", 10, 12}}), step);
  EXPECT_EQ(o.code, 0) << o.output;
  EXPECT_THAT(Writes(), IsEmpty()) << o.output;
  EXPECT_THAT(o.output, HasSubstr("notewright-import: the gate (--fail-level note) is not weighed: the pull request "
                                  "has moved on to commit abc123, whose run weighs it\n"));
  EXPECT_THAT(o.summary, HasSubstr("1 finding from 1 SARIF file; the pull request has moved on to commit abc123, "
                                   "whose run posts them, so nothing was posted.\n"));
}

}  // namespace
}  // namespace nw::e2e
