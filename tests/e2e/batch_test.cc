// The built program with -batch-review, -dry-run and -scope-from against the
// fake GitHub: how many requests a batched run makes, what happens to findings
// outside the diff, to a refused review and to one whose answer was lost,
// listings past GitHub's limit, repeated or with huge patches, copies of a
// finding's thread, that a dry run only reads, and that two tools posting to
// one pull request leave each other's comments alone. Request counts are
// asserted, never times.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "fake_github/server.h"
#include "fault_rules.h"
#include "harness.h"
#include "notewright/diff_lines.h"

namespace nw::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr const char* kOutside = "the issue was discovered outside the diff for this Pull Request";

// A review-comment finding of reporter `from`.
std::string Finding(std::string_view uid, std::string_view file, int line, std::string_view from = "lint") {
  return Sprintf(R"({"uid":%s,"from":%s,"commentType":"string","file":%s,"lineNumber":%d,"comment":"Fix it."})",
                 JSONText(uid), JSONText(from), JSONText(file), line);
}

// Pull request acme/widgets#7 (head abc123) whose diff holds lines
// 1..`lines` of src/a.cc and, when given, more files and seeded patches
// (a JSON object's members), plus earlier threads and comments, and file
// entries the listing repeats (a JSON list's elements).
std::string BatchSeed(int lines, std::string_view moreDiff = "", std::string_view patches = "",
                      std::string_view threads = "", std::string_view comments = "",
                      std::string_view repeatedFiles = "") {
  std::string diff;
  for (int l = 1; l <= lines; ++l) diff += Sprint(l == 1 ? "" : ",", l);
  return Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                 R"("headSha":"abc123","diff":{"src/a.cc":[%s]%s},"patches":{%s},"repeatedFiles":[%s],)"
                 R"("reviewThreads":[%s],"issueComments":[%s]}]})",
                 JSONText(kBotToken), diff, moreDiff, patches, repeatedFiles, threads, comments);
}

// "METHOD path" of every request the fake received, the query left out.
std::vector<std::string> Requests(const fake_github::FakeGithub& server) {
  std::vector<std::string> out;
  for (const auto& r : server.Requests()) {
    std::string path = r.Path.substr(0, r.Path.find('?'));
    if (path.ends_with("graphql")) path += r.Body.find("mutation") != std::string::npos ? " mutation" : " query";
    out.push_back(r.Method + " " + path);
  }
  return out;
}

using BatchTest = EndToEndTest;

TEST_F(BatchTest, TwoHundredFindingsOnTheDiffTakeAFewRequestsAndARerunWritesNothing) {
  StartServer(BatchSeed(200));
  Inputs in;
  in.flags = {"-batch-review"};
  std::vector<std::string> created;
  for (int l = 1; l <= 200; ++l) {
    in.issues.push_back(Finding(Sprint("f", l), "src/a.cc", l));
    created.push_back(Sprintf("INFO: Created review comment for Issue Id f%d on src/a.cc:L%d", l, l));
  }

  RunResult first = Run(in);
  EXPECT_EQ(first.code, 0) << first.output;
  EXPECT_EQ(first.lines, created);
  // Every request of the run, reads included.
  const std::vector<std::string> requests = Requests(*server_);
  EXPECT_LE(requests.size(), 10u);
  EXPECT_THAT(requests, ElementsAre("GET /repos/acme/widgets/pulls/7", "POST /graphql query", "POST /graphql query",
                                    "GET /repos/acme/widgets/pulls/7/files", "POST /repos/acme/widgets/pulls/7/reviews",
                                    "POST /repos/acme/widgets/pulls/7/reviews"));
  fake_github::PullRequest pr = Pull();
  ASSERT_THAT(pr.Reviews, SizeIs(2));
  EXPECT_EQ(pr.Reviews[0].State, "COMMENTED");
  EXPECT_EQ(pr.Reviews[0].CommitID, "abc123");
  ASSERT_THAT(pr.ReviewThreads, SizeIs(200));
  for (int i = 0; i < 200; ++i) {
    const auto& t = pr.ReviewThreads[static_cast<size_t>(i)];
    EXPECT_EQ(t.Path, "src/a.cc");
    EXPECT_EQ(t.Line, i + 1);
    ASSERT_THAT(t.Comments, SizeIs(1));
    EXPECT_EQ(t.Comments[0].Author, "nw-bot");
    EXPECT_EQ(t.Comments[0].Body, Header("lint", Sprint("f", i + 1)) + "Fix it.");
  }

  // Comments that came in reviews are recognised like single ones.
  server_->ClearRequests();
  RunResult second = Run(in);
  EXPECT_EQ(second.code, 0) << second.output;
  EXPECT_THAT(second.lines, IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
  // Nothing left to post: not even the files are listed.
  EXPECT_THAT(Requests(*server_), ElementsAre("GET /repos/acme/widgets/pulls/7", "POST /graphql query",
                                              "POST /graphql query", "POST /graphql query"));
}

TEST_F(BatchTest, WithoutTheFlagEveryFindingIsOneRequestAsBefore) {
  StartServer(BatchSeed(200));
  Inputs in;
  in.issues = {Finding("f1", "src/a.cc", 1), Finding("f2", "src/a.cc", 2), Finding("off", "src/a.cc", 500)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.lines,
              ElementsAre("INFO: Created review comment for Issue Id f1 on src/a.cc:L1",
                          "INFO: Created review comment for Issue Id f2 on src/a.cc:L2",
                          Sprint("WARNING: Error while creating PR review comment for Issue Id off: ", kOutside)));
  EXPECT_THAT(Requests(*server_),
              ElementsAre("GET /repos/acme/widgets/pulls/7", "POST /graphql query", "POST /graphql query",
                          "POST /repos/acme/widgets/pulls/7/comments", "POST /repos/acme/widgets/pulls/7/comments",
                          "POST /repos/acme/widgets/pulls/7/comments"));
  EXPECT_THAT(Pull().Reviews, IsEmpty());
}

TEST_F(BatchTest, FindingsOutsideTheDiffMakeNoRequest) {
  StartServer(BatchSeed(3));
  Inputs in;
  in.flags = {"-batch-review"};
  in.issues = {Finding("below", "src/a.cc", 4), Finding("unchanged", "README.md", 1)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(
      r.lines,
      ElementsAre(Sprint("WARNING: Error while creating PR review comment for Issue Id below: ", kOutside),
                  Sprint("WARNING: Error while creating PR review comment for Issue Id unchanged: ", kOutside)));
  EXPECT_THAT(Requests(*server_), ElementsAre("GET /repos/acme/widgets/pulls/7", "POST /graphql query",
                                              "POST /graphql query", "GET /repos/acme/widgets/pulls/7/files"));
  EXPECT_THAT(Pull().ReviewThreads, IsEmpty());
}

TEST_F(BatchTest, ARefusedReviewFallsBackToSingleCommentsAndAFileWithoutPatchPostsAlone) {
  // The patch of src/b.cc shows line 3, but GitHub's own diff (which decides)
  // holds only lines 1 and 2: the review is refused as a whole. logo.png
  // comes without a patch.
  StartServer(
      BatchSeed(3, R"(,"src/b.cc":[1,2],"logo.png":[1])", R"("src/b.cc":"@@ -0,0 +1,3 @@\n+a\n+b\n+c","logo.png":"")"));
  Inputs in;
  in.flags = {"-batch-review"};
  in.issues = {Finding("b1", "src/b.cc", 1), Finding("png", "logo.png", 1), Finding("b3", "src/b.cc", 3),
               Finding("a2", "src/a.cc", 2)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.lines,
              ElementsAre("INFO: Created review comment for Issue Id png on logo.png:L1",
                          "WARNING: a review of 3 review comments was refused, posting them one by one: Unprocessable "
                          "Entity: Pull request review thread line must be part of the diff and Pull request review "
                          "thread diff hunk can't be blank: Received unexpected response status code '422 "
                          "Unprocessable Entity' from GitHub API",
                          "INFO: Created review comment for Issue Id b1 on src/b.cc:L1",
                          Sprint("WARNING: Error while creating PR review comment for Issue Id b3: ", kOutside),
                          "INFO: Created review comment for Issue Id a2 on src/a.cc:L2"));
  EXPECT_THAT(Writes(),
              ElementsAre("POST /repos/acme/widgets/pulls/7/comments", "POST /repos/acme/widgets/pulls/7/reviews",
                          "POST /repos/acme/widgets/pulls/7/comments", "POST /repos/acme/widgets/pulls/7/comments",
                          "POST /repos/acme/widgets/pulls/7/comments"));
  fake_github::PullRequest pr = Pull();
  EXPECT_THAT(pr.Reviews, IsEmpty());
  ASSERT_THAT(pr.ReviewThreads, SizeIs(3));
  EXPECT_EQ(pr.ReviewThreads[0].Path, "logo.png");
  EXPECT_EQ(pr.ReviewThreads[1].Comments.at(0).Body, Header("lint", "b1") + "Fix it.");
  EXPECT_EQ(pr.ReviewThreads[2].Comments.at(0).Body, Header("lint", "a2") + "Fix it.");
}

// Listings that are not plain: past GitHub's limit of 3,000 files, a file
// listed twice with different patches (once without a readable one), a
// patch past the reader's bound, and one just under it made of hundreds of
// thousands of hunks. No finding is lost: where the listing cannot tell,
// the finding is posted alone and GitHub decides; a rerun writes nothing
// but what GitHub refused.
TEST_F(BatchTest, ListingsPastTheLimitRepeatedOrHugeLoseNoFinding) {
  std::string manyFiles;
  for (int i = 0; i < 3050; ++i) manyFiles += Sprint(",\"f", 10000 + i, "\":[1]");
  // 10 MB in one hunk of 100,000 lines.
  std::string huge = "@@ -0,0 +1,100000 @@";
  for (int l = 0; l < 100000; ++l) huge += "\n+" + std::string(99, 'x');
  // One added line every other line, up to the bound.
  std::string many;
  int hunks = 0;
  while (many.size() + 64 < notewright::kMaxPatchBytes) {
    const int line = 2 * hunks + 1;
    many += Sprintf("%s@@ -%d,0 +%d @@\n+x", hunks ? "\n" : "", line - 1 - hunks, line);
    ++hunks;
  }
  const int lastLine = 2 * hunks - 1;

  struct Case {
    std::string name;
    std::string seed;
    std::vector<std::string> findings;
    std::vector<std::string> lines;
    std::vector<std::string> writes;
    std::vector<std::string> rerunWrites;  // the findings GitHub refused, tried again
  };
  const std::string partial =
      "WARNING: the changed files of pull request 7 are listed only in part (3000 listed, GitHub lists at most 3000): "
      "review comments on files not listed are posted one by one";
  const std::string single = "POST /repos/acme/widgets/pulls/7/comments";
  const std::string review = "POST /repos/acme/widgets/pulls/7/reviews";
  const std::vector<Case> cases = {
      {"3,050 changed files",
       BatchSeed(3, manyFiles),
       {Finding("near", "f10005", 1), Finding("far", "f13040", 1), Finding("off", "f10005", 2),
        Finding("a2", "src/a.cc", 2)},
       {partial, "INFO: Created review comment for Issue Id far on f13040:L1",
        Sprint("WARNING: Error while creating PR review comment for Issue Id off: ", kOutside),
        "INFO: Created review comment for Issue Id a2 on src/a.cc:L2",
        "INFO: Created review comment for Issue Id near on f10005:L1"},
       {single, single, review},
       {}},
      {"a file listed twice",
       BatchSeed(3, R"(,"src/b.cc":[1,2,10],"src/c.cc":[1,2,3])",
                 R"("src/b.cc":"@@ -0,0 +1,2 @@\n+a\n+b","src/c.cc":"@@ -0,0 +1 @@\n+a")", "", "",
                 R"({"path":"src/b.cc","patch":"@@ -9,0 +10 @@\n+c"},{"path":"src/c.cc","patch":""})"),
       {Finding("b1", "src/b.cc", 1), Finding("b10", "src/b.cc", 10), Finding("b5", "src/b.cc", 5),
        Finding("c3", "src/c.cc", 3)},
       {Sprint("WARNING: Error while creating PR review comment for Issue Id b5: ", kOutside),
        "INFO: Created review comment for Issue Id c3 on src/c.cc:L3",
        "INFO: Created review comment for Issue Id b1 on src/b.cc:L1",
        "INFO: Created review comment for Issue Id b10 on src/b.cc:L10"},
       {single, review},
       {}},
      {"a 10 MB patch",
       BatchSeed(3, R"(,"src/big.cc":[5])", Sprint("\"src/big.cc\":", JSONText(huge))),
       {Finding("big5", "src/big.cc", 5), Finding("big7", "src/big.cc", 7)},
       {"INFO: Created review comment for Issue Id big5 on src/big.cc:L5",
        Sprint("WARNING: Error while creating PR review comment for Issue Id big7: ", kOutside)},
       {single, single},
       {single}},
      {"a patch of many hunks just under the bound",
       BatchSeed(3, Sprintf(R"(,"src/many.cc":[1,%d])", lastLine), Sprint("\"src/many.cc\":", JSONText(many))),
       {Finding("m1", "src/many.cc", 1), Finding("m2", "src/many.cc", 2), Finding("mlast", "src/many.cc", lastLine)},
       {Sprint("WARNING: Error while creating PR review comment for Issue Id m2: ", kOutside),
        "INFO: Created review comment for Issue Id m1 on src/many.cc:L1",
        Sprintf("INFO: Created review comment for Issue Id mlast on src/many.cc:L%d", lastLine)},
       {review},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer(c.seed);
    Inputs in;
    in.flags = {"-batch-review"};
    in.issues = c.findings;
    RunResult r = Run(in);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(Writes(), c.writes);

    server_->ClearRequests();
    RunResult again = Run(in);
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(Writes(), c.rerunWrites) << again.output;
  }
}

// GitHub created the review but its answer was lost, and the review threads
// cannot be read back either: nothing is posted blindly, each finding is
// logged as left to the next run, and that run finds the threads the review
// made and writes nothing.
TEST_F(BatchTest, AReviewThatCannotBeReadBackIsLeftToTheNextRun) {
  StartServer(BatchSeed(3));
  AddFault(WithAnswer(LosingTheAnswer(Matching("POST", "/repos/acme/widgets/pulls/7/reviews", "", 1)), 500,
                      R"({"message":"Server Error"})"));
  fake_github::FaultRule readBack = Matching("POST", "/graphql", "reviewThreads");
  readBack.Nth = 2;  // the listing after the review; the first one is the resolution step's
  AddFault(WithAnswer(readBack, 500, R"({"message":"Server Error"})"));
  Inputs in;
  in.flags = {"-batch-review"};
  in.issues = {Finding("a1", "src/a.cc", 1), Finding("a2", "src/a.cc", 2)};
  const std::string unexpected =
      "Server Error: Received unexpected response status code '500 Internal Server Error' "
      "from GitHub API";
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.lines,
              ElementsAre("WARNING: a review of 2 review comments got no clear answer, reading back which of them "
                          "GitHub holds: " +
                              unexpected,
                          "ERROR: the review threads cannot be read back, the 2 review comments of that review are "
                          "left to the next run: " +
                              unexpected,
                          "ERROR: Error while creating PR review comment for Issue Id a1: its review got no clear "
                          "answer and could not be read back",
                          "ERROR: Error while creating PR review comment for Issue Id a2: its review got no clear "
                          "answer and could not be read back"));
  EXPECT_THAT(Writes(), ElementsAre("POST /repos/acme/widgets/pulls/7/reviews"));
  ASSERT_THAT(Pull().ReviewThreads, SizeIs(2));

  server_->ClearRequests();
  RunResult again = Run(in);
  EXPECT_EQ(again.code, 0) << again.output;
  EXPECT_THAT(again.lines, IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_THAT(Pull().ReviewThreads, SizeIs(2));
}

// A review posted twice leaves two open threads per finding: the first one
// listed keeps the finding and the copy is resolved, with or without
// batching; a person's thread with the same text and a thread of another
// finding stay open, and the next run writes nothing.
TEST_F(BatchTest, CopiesOfAFindingsThreadAreResolvedDownToOne) {
  const std::string dup = Header("lint", "dup") + "Fix it.";
  const auto thread = [](std::string_view id, std::string_view author, const std::string& body, int line) {
    return Sprintf(R"({"id":%s,"path":"src/a.cc","line":%d,"comments":[{"author":%s,"body":%s}]})", JSONText(id), line,
                   JSONText(author), JSONText(body));
  };
  const std::string threads = thread("T-dup", "nw-bot", dup, 1) + "," + thread("T-person", "alice", dup, 1) + "," +
                              thread("T-keep", "nw-bot", Header("lint", "keep") + "Fix it.", 2) + "," +
                              thread("T-copy", "nw-bot", dup, 1);
  for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"-batch-review"}}) {
    SCOPED_TRACE(::testing::PrintToString(flags));
    StartServer(Sprintf(R"({"tokens":{%s:"nw-bot","alice-token":"alice"},"pulls":[{"owner":"acme","repo":"widgets",)"
                        R"("number":7,"headSha":"abc123","diff":{"src/a.cc":[1,2,3]},"reviewThreads":[%s]}]})",
                        JSONText(kBotToken), threads));
    Inputs in;
    in.flags = flags;
    in.issues = {Finding("dup", "src/a.cc", 1), Finding("keep", "src/a.cc", 2)};
    RunResult r = Run(in);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_THAT(r.lines, ElementsAre("INFO: resolved review comment dup"));
    EXPECT_THAT(Writes(), ElementsAre("POST /graphql"));
    std::vector<std::string> open;
    for (const auto& t : Pull().ReviewThreads) {
      if (!t.Resolved) open.push_back(t.ID);
    }
    EXPECT_THAT(open, ElementsAre("T-dup", "T-person", "T-keep"));

    server_->ClearRequests();
    RunResult again = Run(in);
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_THAT(again.lines, IsEmpty());
    EXPECT_THAT(Writes(), IsEmpty());
  }
}

// 200 findings posted, then 100 of them gone and 20 new: the 100 threads are
// resolved in two requests of 50 and the 20 posted in one review, three
// writes in all (each after its one-second pause, 100 s before); the next
// run writes nothing.
TEST_F(BatchTest, GoneThreadsAreResolvedFiftyToARequest) {
  StartServer(BatchSeed(220));
  Inputs in;
  in.flags = {"-batch-review"};
  for (int l = 1; l <= 200; ++l) in.issues.push_back(Finding(Sprint("f", l), "src/a.cc", l));
  ASSERT_EQ(Run(in).code, 0);
  ASSERT_EQ(Pull().ReviewThreads.size(), 200u);

  server_->ClearRequests();
  in.issues.erase(in.issues.begin(), in.issues.begin() + 100);
  std::vector<std::string> lines;
  for (int l = 1; l <= 100; ++l) lines.push_back(Sprint("INFO: resolved review comment f", l));
  for (int l = 201; l <= 220; ++l) {
    in.issues.push_back(Finding(Sprint("n", l), "src/a.cc", l));
    lines.push_back(Sprintf("INFO: Created review comment for Issue Id n%d on src/a.cc:L%d", l, l));
  }
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.lines, lines);
  EXPECT_THAT(Writes(), ElementsAre("POST /graphql", "POST /graphql", "POST /repos/acme/widgets/pulls/7/reviews"));
  size_t open = 0;
  for (const auto& t : Pull().ReviewThreads) open += t.Resolved ? 0 : 1;
  EXPECT_EQ(open, 120u);
  EXPECT_EQ(Pull().ReviewThreads.size(), 220u);

  server_->ClearRequests();
  r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(Writes(), IsEmpty());
}

// Three of 100 resolutions refused by GitHub inside the requests: each gets
// the error line of a refused resolution, the 97 others stand, and the next
// run resolves the three.
TEST_F(BatchTest, ResolutionsGitHubRefusesInABatchAreLeftToTheNextRun) {
  StartServer(BatchSeed(100));
  Inputs in;
  in.flags = {"-batch-review"};
  for (int l = 1; l <= 100; ++l) in.issues.push_back(Finding(Sprint("f", l), "src/a.cc", l));
  ASSERT_EQ(Run(in).code, 0);
  const std::vector<fake_github::ReviewThread> threads = Pull().ReviewThreads;
  ASSERT_EQ(threads.size(), 100u);
  const std::vector<std::string> refused = {threads[9].ID, threads[49].ID, threads[89].ID};
  fake_github::FaultRule partly = Matching("POST", "/graphql", "mutation");
  partly.FailNodes = refused;
  AddFault(partly);

  server_->ClearRequests();
  in.issues.clear();
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    const std::string& id = threads[static_cast<size_t>(i)].ID;
    lines.push_back(std::ranges::find(refused, id) != refused.end()
                        ? Sprint("ERROR: resolve review comment ", id,
                                 " error: Something went wrong while executing your query. This may be the result of "
                                 "a timeout, or it could be a GitHub bug.: GraphQL Resole Review Comments - error in "
                                 "GraphQL response")
                        : Sprint("INFO: resolved review comment f", i + 1));
  }
  EXPECT_EQ(r.lines, lines);
  EXPECT_THAT(Writes(), ElementsAre("POST /graphql", "POST /graphql"));
  std::vector<std::string> open;
  for (const auto& t : Pull().ReviewThreads) {
    if (!t.Resolved) open.push_back(t.ID);
  }
  EXPECT_EQ(open, refused);

  server_->ClearFaults();
  server_->ClearRequests();
  r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.lines, ElementsAre("INFO: resolved review comment f10", "INFO: resolved review comment f50",
                                   "INFO: resolved review comment f90"));
  EXPECT_THAT(Writes(), ElementsAre("POST /graphql"));
  for (const auto& t : Pull().ReviewThreads) EXPECT_TRUE(t.Resolved) << t.ID;

  server_->ClearRequests();
  r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(Writes(), IsEmpty());
}

TEST_F(BatchTest, DryRunOnlyReadsAndLeavesGitHubAndTheStateFileAlone) {
  const std::string gone = Header("lint", "gone") + "Old.";
  const std::string table = TableBody("t1", {{"R1", "a.cc"}}, {false});
  StartServer(
      BatchSeed(3, "", "",
                Sprintf(R"({"id":"T-gone","path":"src/a.cc","line":1,"comments":[{"author":"nw-bot","body":%s}]})",
                        JSONText(gone)),
                Sprintf(R"({"id":501,"author":"nw-bot","body":%s})", JSONText(table))));
  const std::string before = fake_github::DumpState(server_->State());
  Inputs in;
  in.flags = {"-dry-run", "-batch-review"};
  in.issues = {Finding("s1", "src/a.cc", 1), Finding("s2", "src/a.cc", 2), Finding("off", "src/a.cc", 9),
               TableIssue("t1", {{"R2", "b.cc"}}), TableIssue("t2", {{"R3", "c.cc"}})};

  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.lines,
              ElementsAre("INFO: dry run: would resolve review thread T-gone of Issue Id gone",
                          Sprintf("INFO: dry run: would update issue comment 501 of Issue Id t1 with the body %q",
                                  TableBody("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}}, {true, false})),
                          Sprint("WARNING: Error while creating PR review comment for Issue Id off: ", kOutside),
                          "INFO: dry run: would create issue comment table for Issue Id t2",
                          "INFO: dry run: would create a review on commit abc123 with 2 review comments:",
                          "INFO: dry run: - review comment for Issue Id s1 on src/a.cc:L1",
                          "INFO: dry run: - review comment for Issue Id s2 on src/a.cc:L2",
                          "INFO: dry run: 4 writes planned: 0 review comments, 1 reviews with 2 review comments, "
                          "1 table comments, 1 table comment updates, 1 thread resolutions"));
  EXPECT_THAT(Requests(*server_), ElementsAre("GET /repos/acme/widgets/pulls/7", "POST /graphql query",
                                              "POST /graphql query", "GET /repos/acme/widgets/pulls/7/files"));
  EXPECT_EQ(fake_github::DumpState(server_->State()), before);
  // Not even rewritten in its own form: the state file keeps its bytes.
  EXPECT_EQ(r.state, StateFile(in));

  // The real run makes exactly the writes the dry run planned.
  server_->ClearRequests();
  in.flags = {"-batch-review"};
  RunResult real = Run(in);
  EXPECT_EQ(real.code, r.code);
  EXPECT_THAT(Writes(),
              ElementsAre("POST /graphql", "PATCH /repos/acme/widgets/issues/comments/501",
                          "POST /repos/acme/widgets/issues/7/comments", "POST /repos/acme/widgets/pulls/7/reviews"));
  ExpectWrittenBack(real);
}

TEST_F(BatchTest, TwoToolsWithScopeFromNeverResolveEachOther) {
  StartServer(BatchSeed(5));
  Inputs lint;
  lint.flags = {"-scope-from"};
  lint.issues = {Finding("l1", "src/a.cc", 1), Finding("l2", "src/a.cc", 2)};
  Inputs scanner;
  scanner.flags = {"-scope-from"};
  scanner.issues = {Finding("s1", "src/a.cc", 3, "scanner"), TableIssue("st", {{"R1", "a.cc"}})};

  // Open threads by UID, and the table comment's body.
  auto open = [&] {
    std::vector<std::string> uids;
    for (const auto& t : Pull().ReviewThreads) {
      if (t.Resolved) continue;
      const std::string& body = t.Comments.at(0).Body;
      const size_t start = body.find("<!-- ") + 5;
      uids.push_back(body.substr(start, body.find(" -->", start) - start));
    }
    return uids;
  };
  EXPECT_EQ(Run(lint).code, 0);
  EXPECT_EQ(Run(scanner).code, 0);
  EXPECT_THAT(open(), ElementsAre("l1", "l2", "s1"));
  const std::string stTable = TableBody("st", {{"R1", "a.cc"}}, {false});
  ASSERT_THAT(Pull().IssueComments, SizeIs(1));
  EXPECT_EQ(Pull().IssueComments[0].Body, stTable);

  // Each tool's later run sees only its own comments: lint's gone finding is
  // resolved, scanner's stay; scanner's run resolves nothing of lint's.
  lint.issues = {Finding("l1", "src/a.cc", 1)};
  server_->ClearRequests();
  RunResult r = Run(lint);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("INFO: resolved review comment l2"));
  server_->ClearRequests();
  r = Run(scanner);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_THAT(open(), ElementsAre("l1", "s1"));
  EXPECT_EQ(Pull().IssueComments[0].Body, stTable);

  // A run with no findings has no reporter to scope to: it touches nothing.
  server_->ClearRequests();
  Inputs none;
  none.flags = {"-scope-from"};
  r = Run(none);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(Writes(), IsEmpty());

  // Without the flag the same run resolves the other tool's threads and
  // marks its table rows resolved.
  server_->ClearRequests();
  scanner.flags = {};
  r = Run(scanner);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("INFO: resolved review comment l1"));
  EXPECT_THAT(open(), ElementsAre("s1"));
}

}  // namespace
}  // namespace nw::e2e
