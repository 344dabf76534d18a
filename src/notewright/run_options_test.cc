// The workflow under its options (-batch-review, -dry-run, -scope-from),
// against the in-process fake client.

#include "notewright/run_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "notewright/comment_body.h"
#include "notewright/comment_header.h"
#include "notewright/options_handle.h"
#include "notewright/resolve.h"
#include "notewright/scripted_github.h"
#include "notewright/test_findings.h"
#include "notewright/workflow.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using sdk::testing::LogCapture;
using testing::Answer;
using testing::CommentsPageJSON;
using ::testing::ElementsAre;
using testing::ErrorJSON;
using testing::FilesJSON;
using ::testing::IsEmpty;
using testing::Route;
using testing::ScriptedGitHub;
using testing::StringIssue;
using testing::TableIssue;
using testing::ThreadsPageJSON;

// Reason that ends the warning for a finding that cannot be placed on the diff. The warning is
// logged without a request being sent, and it leaves the exit code at 0.
constexpr const char* kOutside = "the issue was discovered outside the diff for this Pull Request";
// Serves both as the message of the scripted 403 answers and as the start of the expected log
// line. Wherever a test answers a write with it, the run ends with 1 instead of going on to the
// next write.
constexpr const char* kRateLimitMessage =
    "You have exceeded a secondary rate limit and have been temporarily blocked from content creation. "
    "Please retry your request again later.";

// A patch whose head side holds lines first..last, all added.
std::string AddedLines(int first, int last) {
  // The base side has the count 0, so every line of the hunk belongs to the head side.
  // AddedLines(1, 150) starts with "@@ -0,0 +1,150 @@": 150 - 1 + 1 = 150 lines.
  std::string patch = Sprintf("@@ -%d,0 +%d,%d @@", first - 1, first, last - first + 1);
  // The line break goes in front of each line, so the patch ends without one.
  for (int l = first; l <= last; ++l) patch += Sprint("\n+line ", l);
  return patch;
}

// Fixture that runs the whole workflow on scripted answers. A test sets findings in state_,
// scripts the routes it needs on client_, calls Run, and then checks the recorded calls, the log
// lines and the pauses. Loops over cases call FreshClient first, so that no call, line or pause of
// one case counts in the next.
class RunOptionsTest : public ::testing::Test {
 protected:
  // state_ is built once per test and FreshClient does not touch it: findings set before a loop
  // stay for all its cases, and a test whose cases differ in findings has to assign them in each
  // round.
  void SetUp() override {
    state_ = testing::PullRequestState();
    FreshClient();
  }

  // A new client for a pull request with head commit "abc" and no earlier
  // comments; the counts start again.
  void FreshClient() {
    // Replacing the client drops its scripted answers as well as its recorded calls, so every
    // route beyond the three below has to be scripted again after this call. A test that wants
    // other answers for one of the three calls On for that route once more.
    client_ = ScriptedGitHub();
    client_.On(Route::kGetPullRequest, {{200, testing::PullRequestJSON("abc")}});
    client_.On(Route::kListReviewThreads, {{200, ThreadsPageJSON({})}});
    client_.On(Route::kListIssueComments, {{200, CommentsPageJSON({})}});
    // The capture lives as long as the fixture, so without this the lines of an earlier case would
    // show up in the next comparison.
    logs_.Clear();
    pauses_ = 0;
  }

  // Returns the exit code of the run. The pause callback only counts, so no test waits, and
  // pauses_ tells how often the workflow would have paused between writes. Tests that also need a
  // RunReport call runWorkflow with seams of their own.
  int64_t Run(RunOptions options) {
    return testing::RunScripted(client_, state_, std::move(options), [this] { ++pauses_; });
  }

  State state_;
  ScriptedGitHub client_;
  LogCapture logs_;
  int pauses_ = 0;
};

// Covers the split into reviews of at most 100 comments, the findings that cannot go into a
// review, and the order of the log. 150 findings on the diff make one review of 100 and one of 50.
TEST_F(RunOptionsTest, BatchReviewPostsFindingsOnTheDiffAsBoundedReviews) {
  // 150 findings on diff lines around the others: outside a hunk, in a file
  // GitHub sends no patch for, in a file the pull request does not change,
  // and a table.
  std::vector<NotewrightIssue>& issues = state_.Notewright.Issues;
  for (int i = 0; i < 75; ++i) issues.push_back(StringIssue(Sprint("s", i), "src/a.cc", i + 1));
  issues.push_back(StringIssue("out", "src/a.cc", 500));
  issues.push_back(StringIssue("bin", "logo.png", 1));
  issues.push_back(TableIssue("t1", {{"CVE-1", "zlib"}}));
  // The second half comes after three other findings, yet s75 has to follow s74 directly in the
  // first review: what is posted in between must neither close a review nor leave a gap in it.
  for (int i = 75; i < 150; ++i) issues.push_back(StringIssue(Sprint("s", i), "src/a.cc", i + 1));
  issues.push_back(StringIssue("gone", "src/z.cc", 1));
  // logo.png is listed without a patch, so its finding can be placed neither on nor off the diff
  // and is posted alone. src/z.cc is not listed at all, which puts its finding outside the diff.
  client_.On(Route::kListPullFiles, {{200, FilesJSON({{"logo.png", std::nullopt}, {"src/a.cc", AddedLines(1, 150)}})}});
  client_.On(Route::kCreateReview, {{200, R"({"id":80,"state":"COMMENTED"})"}});
  client_.On(Route::kCreateReviewComment, {{201, "{}"}});
  client_.On(Route::kCreateIssueComment, {{201, "{}"}});

  // Two findings end in a warning, and the run still ends with 0.
  EXPECT_EQ(Run({.BatchReview = true}), 0);

  auto reviews = client_.CallsTo(Route::kCreateReview);
  ASSERT_EQ(reviews.size(), 2u);
  for (const auto& [review, first, count] : {std::tuple{reviews[0], 0, 100}, std::tuple{reviews[1], 100, 50}}) {
    EXPECT_EQ(review.path, "/repos/o/r/pulls/7/reviews");
    EXPECT_EQ(review.variables.at("commit_id"), "abc");
    EXPECT_EQ(review.variables.at("event"), "COMMENT");
    EXPECT_EQ(review.body, Sprintf("Automated findings on the changed lines: %d.", count));
    // Indexes start at 0, so the entry at count would be one too many. Its absence shows that the
    // review holds no more than count comments; the loop below shows that it holds no fewer.
    EXPECT_FALSE(review.variables.contains(Sprint("comments.", count, ".path")));
    for (int i = 0; i < count; ++i) {
      const std::string at = Sprint("comments.", i, ".");
      const std::string uid = Sprint("s", first + i);
      EXPECT_EQ(review.variables.at(at + "path"), "src/a.cc") << uid;
      EXPECT_EQ(review.variables.at(at + "line"), Sprint(first + i + 1)) << uid;
      EXPECT_EQ(review.variables.at(at + "side"), "RIGHT") << uid;
      EXPECT_EQ(review.variables.at(at + "body"), commentHeader("lint", uid) + "Use a constant.") << uid;
    }
  }
  // Only the finding on the file without a patch goes out as a single comment. The table becomes
  // an issue comment, and the two findings outside the diff cause no call.
  auto single = client_.CallsTo(Route::kCreateReviewComment);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].variables.at("path"), "logo.png");
  EXPECT_EQ(client_.CallsTo(Route::kCreateIssueComment).size(), 1u);
  EXPECT_EQ(client_.CallsTo(Route::kListPullFiles).size(), 1u);
  // Nothing was sent for the findings outside the diff, and only writes pause.
  EXPECT_EQ(client_.Writes(), 4u);
  // Two reviews, one review comment and one issue comment make four writes, with one pause for
  // each. Listing the files is a read and adds none.
  EXPECT_EQ(pauses_, 4);

  // The other findings come first, in their own order, although 75 of the batched ones stand
  // before them in the input: the reviews are sent last. Each batched finding then gets the same
  // line as if it had been posted alone.
  std::vector<std::string> want = {
      Sprint("WARNING: Error while creating PR review comment for Issue Id out: ", kOutside),
      "INFO: Created review comment for Issue Id bin on logo.png:L1",
      "INFO: Created issue comment table for Issues Id t1",
      Sprint("WARNING: Error while creating PR review comment for Issue Id gone: ", kOutside),
  };
  for (int i = 0; i < 150; ++i)
    want.push_back(Sprintf("INFO: Created review comment for Issue Id s%d on src/a.cc:L%d", i, i + 1));
  EXPECT_EQ(logs_.Lines(), want);
}

// A review that is clearly refused, or that cannot be put together, falls back to one comment per
// finding. The secondary rate limit is the exception: it ends the run, with no single comment sent
// after it.
TEST_F(RunOptionsTest, BatchReviewFallsBackToSingleComments) {
  state_.Notewright.Issues = {StringIssue("s1", "src/a.cc", 1), StringIssue("s2", "src/a.cc", 2)};
  // A 422 is a clear answer that nothing was created, so posting the same findings again cannot
  // double them. The expected warning joins "message" and the entry of "errors" with a colon and
  // leaves the other fields out.
  const std::string refused =
      R"({"message":"Unprocessable Entity","errors":["Pull request review thread line must be part of the diff"],)"
      R"("documentation_url":"https://docs.github.com/rest/pulls/reviews#create-a-review-for-a-pull-request","status":"422"})";
  const std::vector<std::string> postedAlone = {"INFO: Created review comment for Issue Id s1 on src/a.cc:L1",
                                                "INFO: Created review comment for Issue Id s2 on src/a.cc:L2"};
  // files answers the listing of the changed files and review the creation of the review. The
  // number of answers in review is also the number of review requests the case expects.
  struct Case {
    const char* name;
    Answer files;
    std::vector<Answer> review;  // none: no review may be sent
    int64_t exit;
    size_t singles;
    std::vector<std::string> lines;
  };
  // The array is not const because the lines of the fallback, the same in three cases, are added
  // below.
  std::vector<Case> cases = {
      {"review refused",
       {200, FilesJSON({{"src/a.cc", AddedLines(1, 2)}})},
       {{422, refused}},
       0,
       2,
       {"WARNING: a review of 2 review comments was refused, posting them one by one: Unprocessable Entity: Pull "
        "request review thread line must be part of the diff: Received unexpected response status code '422 "
        "Unprocessable Entity' from GitHub API"}},
      {"files cannot be listed",
       {500, ErrorJSON("Server Error")},
       {},
       0,
       2,
       {"WARNING: cannot list the changed files of pull request 7, posting review comments one by one: Server "
        "Error: Received unexpected response status code '500 Internal Server Error' from GitHub API"}},
      // A patch that says nothing readable: GitHub decides, one by one.
      {"patch not understood",
       {200, FilesJSON({{"src/a.cc", "@@ -132,7 +132,7 @@ module Test @@ -1000,7 +1000,7 @@"}})},
       {},
       0,
       2,
       {}},
      {"secondary rate limit",
       {200, FilesJSON({{"src/a.cc", AddedLines(1, 2)}})},
       {{403, ErrorJSON(kRateLimitMessage)}},
       1,
       0,
       {Sprint("ERROR: ", kRateLimitMessage,
               ": Received unexpected response status code '403 Forbidden' from GitHub API")}},
  };
  // The first two cases log their warning and then the two posted comments. The third falls back
  // without any warning, so its lines are the posted comments alone.
  cases[0].lines.insert(cases[0].lines.end(), postedAlone.begin(), postedAlone.end());
  cases[1].lines.insert(cases[1].lines.end(), postedAlone.begin(), postedAlone.end());
  cases[2].lines = postedAlone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshClient();
    client_.On(Route::kListPullFiles, {c.files});
    // The route is scripted only where a review is expected. With no files listed, or with a patch
    // that cannot be read, no review request may go out.
    if (!c.review.empty()) client_.On(Route::kCreateReview, c.review);
    client_.On(Route::kCreateReviewComment, {{201, "{}"}});
    EXPECT_EQ(Run({.BatchReview = true}), c.exit);
    // One scripted answer means exactly one request, so this also shows that neither the 422 nor
    // the rate limit makes the run send the review again.
    EXPECT_EQ(client_.CallsTo(Route::kCreateReview).size(), c.review.size());
    EXPECT_EQ(client_.CallsTo(Route::kCreateReviewComment).size(), c.singles);
    EXPECT_EQ(logs_.Lines(), c.lines);
  }
}

// A review whose outcome is unclear may exist on GitHub: the threads are
// read back before anything else is posted, and only the findings GitHub does
// not hold are posted one by one. When the read-back fails nothing is posted
// blindly; the run goes on and ends with 0, as after any failed comment.
TEST_F(RunOptionsTest, AReviewWithoutAClearAnswerIsReadBackBeforeAnyFallback) {
  using ::testing::StartsWith;
  using Lines = std::vector<::testing::Matcher<std::string>>;
  // The number in the uid is also the line, so the lines collected from the single comments below
  // tell which findings were posted alone.
  state_.Notewright.Issues = {StringIssue("s1", "src/a.cc", 1), StringIssue("s2", "src/a.cc", 2),
                              StringIssue("s3", "src/a.cc", 3)};
  // Builds a thread listing in which GitHub holds a comment for each given uid. The header in the
  // body is what ties a thread to its finding; the "x" after it just stands for some text.
  const auto held = [](const std::vector<std::string>& uids) {
    std::vector<testing::ThreadSpec> threads;
    for (const std::string& uid : uids)
      threads.push_back({.id = "T-" + uid, .bodies = {commentHeader("lint", uid) + "x"}});
    return ThreadsPageJSON(threads);
  };
  const std::string warned =
      "WARNING: a review of 3 review comments got no clear answer, reading back which of them GitHub holds: ";
  // The line is the same whether GitHub already held the comment or it was posted alone
  // afterwards. The log therefore cannot tell the two apart, and the cases check the single
  // comments separately through alone.
  const auto created = [](int n) {
    return Sprintf("INFO: Created review comment for Issue Id s%d on src/a.cc:L%d", n, n);
  };
  // Logged for each finding whose fate stays unknown. It is an error line, but the exit code stays
  // 0.
  const auto leftOver = [](int n) {
    return Sprintf(
        "ERROR: Error while creating PR review comment for Issue Id s%d: its review got no clear answer "
        "and could not be read back",
        n);
  };
  const std::string unreadable =
      "ERROR: the review threads cannot be read back, the 3 review comments of that review are left to the next run: "
      "Server Error: Received unexpected response status code '500 Internal Server Error' from GitHub API";
  // review is the unclear answer, and readBack is what GitHub turns out to hold when the threads
  // are listed again.
  struct Case {
    const char* name;
    Answer review;
    std::optional<std::string> readBack;  // the second listing of the threads; none: it fails
    std::vector<std::string> alone;       // the lines of the findings posted one by one
    Lines lines;
  };
  const Case cases[] = {
      {"500 after GitHub created two of them",
       {500, ErrorJSON("Server Error")},
       held({"s1", "s3"}),
       {"2"},
       {warned + "Server Error: Received unexpected response status code '500 Internal Server Error' from GitHub API",
        created(1), created(2), created(3)}},
      {"no answer at all, nothing created",
       testing::Unreachable(),
       held({}),
       {"1", "2", "3"},
       {StartsWith(warned + "Post \""), created(1), created(2), created(3)}},
      {"a success that cannot be read",
       {200, "<html>"},
       held({"s1", "s2", "s3"}),
       {},
       {StartsWith(warned), created(1), created(2), created(3)}},
      {"the read-back fails",
       {502, ""},
       std::nullopt,
       {},
       {warned + "Received unexpected response status code '502 Bad Gateway' from GitHub API", unreadable, leftOver(1),
        leftOver(2), leftOver(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshClient();
    client_.On(Route::kListPullFiles, {{200, FilesJSON({{"src/a.cc", AddedLines(1, 3)}})}});
    client_.On(Route::kCreateReview, {c.review});
    client_.On(Route::kCreateReviewComment, {{201, "{}"}});
    // The answers are used in order: the first listing, at the start of the run, shows no threads,
    // so all three findings are planned, and the second is the read-back. With a single answer the
    // two could not differ.
    client_.On(Route::kListReviewThreads,
               {{200, held({})}, c.readBack ? Answer{200, *c.readBack} : Answer{500, ErrorJSON("Server Error")}});
    EXPECT_EQ(Run({.BatchReview = true}), 0);
    // The review itself is not sent a second time in any case, since a repeat could double the
    // comments GitHub has already created.
    EXPECT_EQ(client_.CallsTo(Route::kCreateReview).size(), 1u);
    std::vector<std::string> alone;
    for (const auto& call : client_.CallsTo(Route::kCreateReviewComment)) alone.push_back(call.variables.at("line"));
    EXPECT_EQ(alone, c.alone);
    // The expected lines are matchers, so full texts and StartsWith can stand side by side.
    // StartsWith is used where the end of the line is the client's own wording of a failed
    // connection or an unreadable body.
    EXPECT_THAT(logs_.Lines(), ::testing::ElementsAreArray(c.lines));
  }
}

// The pull request's own count of changed files tells a listing that left
// files out even below GitHub's limit: a finding in a file not listed is
// posted alone, not taken as outside the diff. A count that is not a plain
// number says nothing and fails nothing.
TEST_F(RunOptionsTest, ChangedFilesBeyondTheListingArePostedAlone) {
  struct Case {
    const char* changedFiles;  // the pull request's "changed_files", as JSON
    size_t singles;
    std::vector<std::string> lines;
  };
  // Two files are listed in every case. A count of 3 means that one is missing, so the finding on
  // src/c.cc may be on the diff and is posted alone. With 2 the listing is complete and the same
  // finding is outside the diff. The string "many" gives no count, and the listing is taken as
  // complete.
  const Case cases[] = {
      {"3",
       1,
       {"WARNING: the changed files of pull request 7 are listed only in part (2 listed, GitHub lists at most "
        "3000): review comments on files not listed are posted one by one",
        "INFO: Created review comment for Issue Id unlisted on src/c.cc:L1",
        "INFO: Created review comment for Issue Id listed on src/a.cc:L1"}},
      {"2",
       0,
       {Sprint("WARNING: Error while creating PR review comment for Issue Id unlisted: ", kOutside),
        "INFO: Created review comment for Issue Id listed on src/a.cc:L1"}},
      {R"("many")",
       0,
       {Sprint("WARNING: Error while creating PR review comment for Issue Id unlisted: ", kOutside),
        "INFO: Created review comment for Issue Id listed on src/a.cc:L1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changedFiles);
    FreshClient();
    // Replaces the pull request that FreshClient scripted. The value is put in as raw JSON, which
    // is why the third case carries quotes of its own.
    client_.On(Route::kGetPullRequest,
               {{200, Sprintf(R"({"id":1,"number":7,"head":{"sha":"abc"},"changed_files":%s})", c.changedFiles)}});
    client_.On(Route::kListPullFiles,
               {{200, FilesJSON({{"src/a.cc", AddedLines(1, 2)}, {"src/b.cc", AddedLines(1, 2)}})}});
    client_.On(Route::kCreateReview, {{200, R"({"id":80,"state":"COMMENTED"})"}});
    client_.On(Route::kCreateReviewComment, {{201, "{}"}});
    // The unlisted finding stands first, but its line would come first in any order, because the
    // review with the listed one is sent after the single comments.
    state_.Notewright.Issues = {StringIssue("unlisted", "src/c.cc", 1), StringIssue("listed", "src/a.cc", 1)};
    EXPECT_EQ(Run({.BatchReview = true}), 0);
    EXPECT_EQ(client_.CallsTo(Route::kCreateReviewComment).size(), c.singles);
    // An incomplete listing affects only files that are not in it: the finding on src/a.cc still
    // goes into a review.
    EXPECT_EQ(client_.CallsTo(Route::kCreateReview).size(), 1u);
    EXPECT_EQ(logs_.Lines(), c.lines);
  }
}

// The first run plans one write of each kind, so that every kind shows its dry-run line. The
// second checks that a failing read still ends a dry run with 1.
TEST_F(RunOptionsTest, DryRunReadsEverythingAndWritesNothing) {
  // A thread whose uid is not among the findings of this run, which makes it one to resolve.
  const std::string gone = commentHeader("lint", "gone") + "Old.";
  // The earlier comment of table t1 holds the row CVE-1, while the run reports CVE-2 for the same
  // uid. That makes the step an update of comment 501 instead of a new table; t2 has no earlier
  // comment and is created.
  const std::string table =
      renderTableComment(commentHeader("scanner", "t1"), *TableIssue("t1", {{"CVE-1", "zlib"}}).CommentTable)->body;
  client_.On(Route::kListReviewThreads, {{200, ThreadsPageJSON({{.id = "T-gone", .bodies = {gone}}})}});
  client_.On(Route::kListIssueComments, {{200, CommentsPageJSON({{.id = 501, .body = table}})}});
  client_.On(Route::kListPullFiles, {{200, FilesJSON({{"src/a.cc", AddedLines(1, 5)}, {"logo.png", std::nullopt}})}});
  state_.Notewright.Issues = {StringIssue("s1", "src/a.cc", 1),      StringIssue("s2", "src/a.cc", 2),
                              StringIssue("bin", "logo.png", 1),     StringIssue("out", "src/a.cc", 9),
                              TableIssue("t1", {{"CVE-2", "zlib"}}), TableIssue("t2", {{"CVE-3", "curl"}})};
  // The row CVE-1 is no longer reported, but it is kept and marked by its second field; CVE-2 is
  // added below it. Rendering with the same function as the workflow keeps the test free of the
  // exact markup.
  const std::string updated =
      renderTableComment(commentHeader("scanner", "t1"),
                         CommentTable{.Description = "Findings",
                                      .Heads = {"Rule", "File"},
                                      .Records = {Record{{"CVE-1", "zlib"}, true}, Record{{"CVE-2", "zlib"}}}})
          ->body;

  EXPECT_EQ(Run({.DryRun = true, .BatchReview = true}), 0);
  EXPECT_EQ(client_.Writes(), 0u);
  EXPECT_EQ(pauses_, 0);
  // The order is that of a real run: resolved threads, updated tables, single comments and new
  // tables in the order of the findings, and reviews last. The summary counts requests: 1 + 1 + 1
  // + 1 + 1 = 5, with the two comments of the review as one write. The finding outside the diff is
  // not a planned write.
  EXPECT_THAT(
      logs_.Lines(),
      ElementsAre("INFO: dry run: would resolve review thread T-gone of Issue Id gone",
                  Sprintf("INFO: dry run: would update issue comment 501 of Issue Id t1 with the body %q", updated),
                  "INFO: dry run: would create review comment for Issue Id bin on logo.png:L1",
                  Sprint("WARNING: Error while creating PR review comment for Issue Id out: ", kOutside),
                  "INFO: dry run: would create issue comment table for Issue Id t2",
                  "INFO: dry run: would create a review on commit abc with 2 review comments:",
                  "INFO: dry run: - review comment for Issue Id s1 on src/a.cc:L1",
                  "INFO: dry run: - review comment for Issue Id s2 on src/a.cc:L2",
                  "INFO: dry run: 5 writes planned: 1 review comments, 1 reviews with 2 review comments, "
                  "1 table comments, 1 table comment updates, 1 thread resolutions"));

  // A failed read ends the dry run as it ends a real one, after the summary
  // (the listing is tried three times: it only reads). Every read comes
  // before the first write, so nothing is planned: the thread of the gone
  // finding is no longer resolved before the comments are listed.
  logs_.Clear();
  // Only the answer of this route changes. The client is kept, so its calls from the first run
  // still count, which is where the 1 in 1u + 3u comes from.
  client_.On(Route::kListIssueComments, {{502, ""}});
  EXPECT_EQ(Run({.DryRun = true}), 1);
  EXPECT_EQ(client_.Writes(), 0u);
  EXPECT_EQ(client_.CallsTo(Route::kListIssueComments).size(), 1u + 3u);
  EXPECT_THAT(logs_.Lines(),
              ElementsAre("ERROR: Received unexpected response status code '502 Bad Gateway' from GitHub API",
                          "INFO: dry run: 0 writes planned: 0 review comments, 0 reviews with 0 review comments, "
                          "0 table comments, 0 table comment updates, 0 thread resolutions"));
}

// Under -batch-review the gone threads are resolved in one request, one
// pause: a field GitHub refuses is logged like a refused resolution of its
// own and the others stand; a request refused as a whole fails each of its
// threads; the secondary rate limit ends the run; a read-only token stops
// the writes without a line.
TEST_F(RunOptionsTest, BatchReviewResolvesGoneThreadsTogether) {
  // The request names its fields t0, t1 and t2 for the threads T1, T2 and T3. The null at t1 and
  // the error path "t1" both point at T2, so T1 and T3 count as resolved although the answer
  // carries an error.
  const std::string refusedField =
      R"({"data":{"t0":{"clientMutationId":"T1"},"t1":null,"t2":{"clientMutationId":"T3"}},)"
      R"("errors":[{"path":["t1"],"message":"Something went wrong"}]})";
  const std::string fieldError =
      "ERROR: resolve review comment T2 error: Something went wrong: GraphQL Resole Review Comments - error in "
      "GraphQL response";
  const std::string serverError =
      "Server Error: Received unexpected response status code '502 Bad Gateway' from GitHub API";
  // stopAtReadOnly goes to the constructor of the report, and stopped is what the report says
  // after the run.
  struct Case {
    const char* name;
    Answer answer;
    bool stopAtReadOnly;
    int64_t code;
    std::vector<std::string> logs;
    bool stopped;
    size_t resolved = 0;  // as the run's report tells
  };
  // The same request fails in four ways. A refused field or a 502 costs only the threads
  // concerned, one error line each, and the run ends with 0. The rate limit gives one line for the
  // whole run and the code 1. The read-only refusal comes in a 200 answer, logs nothing and shows
  // only in the report.
  const Case cases[] = {
      {"one field refused",
       {200, refusedField},
       false,
       0,
       {"INFO: resolved review comment g1", fieldError, "INFO: resolved review comment g3"},
       false,
       2},
      {"the request refused",
       {502, ErrorJSON("Server Error")},
       false,
       0,
       {"ERROR: resolve review comment T1 error: " + serverError,
        "ERROR: resolve review comment T2 error: " + serverError,
        "ERROR: resolve review comment T3 error: " + serverError},
       false},
      {"the secondary rate limit",
       {403, ErrorJSON(kRateLimitMessage)},
       false,
       1,
       {Sprint("ERROR: ", kRateLimitMessage,
               ": Received unexpected response status code '403 Forbidden' from GitHub API")},
       false},
      {"a read-only token",
       {200, R"({"data":null,"errors":[{"type":"FORBIDDEN","message":"Resource not accessible by integration"}]})"},
       true,
       0,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshClient();
    client_.On(Route::kListReviewThreads,
               {{200, ThreadsPageJSON({{.id = "T1", .bodies = {commentHeader("lint", "g1") + "x"}},
                                       {.id = "T2", .bodies = {commentHeader("lint", "g2") + "x"}},
                                       {.id = "T3", .bodies = {commentHeader("lint", "g3") + "x"}}})}});
    client_.On(Route::kResolveThread, {c.answer});
    // A report collects over a run, so each case needs its own.
    RunReport report(c.stopAtReadOnly);
    const ScriptedGitHub& github = client_;
    // The client function ignores its arguments and hands out the scripted client, so the calls
    // checked below are those of this run.
    RunSeams seams{
        .client = [&github](std::string_view, std::string_view) -> Result<std::shared_ptr<apiclient::APIClientImpl>> {
          return github.shared();
        },
        .pause = [this] { ++pauses_; }};
    EXPECT_EQ(runWorkflow(state_, {.BatchReview = true}, seams, &report), c.code);
    EXPECT_EQ(logs_.Lines(), c.logs);
    EXPECT_EQ(report.Stopped(), c.stopped);
    const auto calls = client_.CallsTo(Route::kResolveThread);
    // Stops the test here if the number is wrong, because calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    // Each thread has two variables, numbered in the order of the listing, and both carry the
    // thread's id.
    EXPECT_EQ(calls[0].variables, (std::map<std::string, std::string>{{"t0.clientMutationId", "T1"},
                                                                      {"t0.threadId", "T1"},
                                                                      {"t1.clientMutationId", "T2"},
                                                                      {"t1.threadId", "T2"},
                                                                      {"t2.clientMutationId", "T3"},
                                                                      {"t2.threadId", "T3"}}));
    // One request means one pause, for three threads and also when the request fails.
    EXPECT_EQ(pauses_, 1);
    EXPECT_EQ(report.ResolvedThreads().size(), c.resolved);
  }

  // The dry run: the request it would make, no pause.
  FreshClient();
  // Two threads are needed here: with a single one, as in DryRunReadsEverythingAndWritesNothing,
  // the dry run names the thread directly and mentions no common request.
  client_.On(Route::kListReviewThreads,
             {{200, ThreadsPageJSON({{.id = "T1", .bodies = {commentHeader("lint", "g1") + "x"}},
                                     {.id = "T2", .bodies = {commentHeader("lint", "g2") + "x"}}})}});
  // The summary counts one write but two resolutions, since both threads share the request.
  EXPECT_EQ(Run({.DryRun = true, .BatchReview = true}), 0);
  EXPECT_EQ(client_.Writes(), 0u);
  EXPECT_EQ(pauses_, 0);
  EXPECT_THAT(logs_.Lines(),
              ElementsAre("INFO: dry run: would resolve 2 review threads in one request:",
                          "INFO: dry run: - review thread T1 of Issue Id g1",
                          "INFO: dry run: - review thread T2 of Issue Id g2",
                          "INFO: dry run: 1 writes planned: 0 review comments, 0 reviews with 0 review comments, "
                          "0 table comments, 0 table comment updates, 2 thread resolutions"));
}

// With the scanned commit named, the pull request's commits tell a run whose
// pull request has moved on (it writes nothing and its report says so) from
// one on a commit outside the pull request (it goes on); a listing that fails
// ends the run before any other read.
TEST_F(RunOptionsTest, TheCommitsTellARunWhosePullRequestHasMovedOn) {
  // The head of the pull request is "abc" and the run is for "old". Being in this list without
  // being the head is what marks "old" as overtaken.
  const std::string commits = R"([{"sha":"old"},{"sha":"abc"}])";
  state_.Notewright.Issues = {StringIssue("s1", "src/a.cc", 1)};
  struct Case {
    const char* name;
    Answer commitsAnswer;
    int64_t code;
    std::vector<std::string> logs;
    std::string supersededBy;
    size_t threadListings;
  };
  // In the second case "old" is not listed, so nothing shows that the pull request has moved past
  // it, and the finding is posted. Only that case gets as far as listing the threads, which pins
  // the check of the commits before the other reads.
  const Case cases[] = {
      {"an earlier commit",
       {200, commits},
       0,
       {"INFO: pull request 7 has moved on from commit old to abc, whose run posts the findings: this run writes "
        "nothing"},
       "abc",
       0},
      {"a commit outside the pull request",
       {200, R"([{"sha":"abc"}])"},
       0,
       {"INFO: Created review comment for Issue Id s1 on src/a.cc:L1"},
       "",
       1},
      {"the commits cannot be listed",
       {404, ErrorJSON("Not Found")},
       1,
       {"ERROR: cannot list the commits of pull request 7 to tell whether it has moved on from commit old: Not "
        "Found: Received unexpected response status code '404 Not Found' from GitHub API"},
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshClient();
    client_.On(Route::kListPullCommits, {c.commitsAnswer});
    client_.On(Route::kCreateReviewComment, {{201, "{}"}});
    RunReport report;
    const ScriptedGitHub& github = client_;
    RunSeams seams{
        .client = [&github](std::string_view, std::string_view) -> Result<std::shared_ptr<apiclient::APIClientImpl>> {
          return github.shared();
        },
        .pause = [this] { ++pauses_; }};
    EXPECT_EQ(runWorkflow(state_, {.Commit = "old"}, seams, &report), c.code);
    EXPECT_EQ(logs_.Lines(), c.logs);
    EXPECT_EQ(report.SupersededBy(), c.supersededBy);
    // One call in each case: the 404 is final and is not tried again, unlike the 502 in the
    // dry-run test.
    EXPECT_EQ(client_.CallsTo(Route::kListPullCommits).size(), 1u);
    EXPECT_EQ(client_.CallsTo(Route::kListReviewThreads).size(), c.threadListings);
  }
}

TEST_F(RunOptionsTest, ScopeFromLeavesOtherReportersCommentsAlone) {
  // from goes into the header and not only into the id, because the reporter is read from the
  // header.
  const auto thread = [](std::string id, const std::string& from, const std::string& uid) {
    return testing::ThreadSpec{.id = std::move(id), .bodies = {commentHeader(from, uid) + "Old."}};
  };
  // T-claim belongs to the other reporter but carries the uid of a current finding. It shows
  // whether a foreign thread may stand for s1, in which case no new comment is posted.
  const std::string threads =
      ThreadsPageJSON({thread("T-lint", "lint", "gone-lint"), thread("T-other", "other", "gone-other"),
                       thread("T-claim", "other", "s1")});
  const std::string otherTable =
      renderTableComment(commentHeader("other", "t-other"), *TableIssue("t-other", {{"CVE-1", "zlib"}}).CommentTable)
          ->body;

  struct Case {
    const char* name;
    std::vector<NotewrightIssue> issues;
    RunOptions options;
    std::vector<std::string> resolved;
    size_t updates, creates;
  };
  // With the scope on, T-claim no longer counts and s1 gets a comment of its own, so creates goes
  // from 0 to 1 while updates goes from 1 to 0.
  const Case cases[] = {
      // Without the flag every own comment takes part: the other reporter's
      // threads are resolved, its thread claims s1, its table is rewritten.
      {"unscoped", {StringIssue("s1", "src/a.cc", 1)}, {}, {"T-lint", "T-other"}, 1, 0},
      {"scoped", {StringIssue("s1", "src/a.cc", 1)}, {.ScopeFrom = true}, {"T-lint"}, 0, 1},
      // No findings: no reporter to scope to, nothing is touched.
      {"scoped without findings", {}, {.ScopeFrom = true}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshClient();
    client_.On(Route::kListReviewThreads, {{200, threads}});
    client_.On(Route::kListIssueComments, {{200, CommentsPageJSON({{.id = 601, .body = otherTable}})}});
    client_.On(Route::kResolveThread, {{200, R"({"data":{"resolveReviewThread":{"clientMutationId":null}}})"}});
    client_.On(Route::kCreateReviewComment, {{201, "{}"}});
    client_.On(Route::kUpdateIssueComment, {{200, "{}"}});
    state_.Notewright.Issues = c.issues;
    EXPECT_EQ(Run(c.options), 0);
    std::vector<std::string> resolved;
    // Without BatchReview each thread is resolved by a request of its own, so the id is found
    // under "input.threadId" and not under a numbered field.
    for (const auto& call : client_.CallsTo(Route::kResolveThread))
      resolved.push_back(call.variables.at("input.threadId"));
    // T-claim is in neither list: unscoped, its finding s1 is still reported, and scoped, it
    // belongs to another reporter.
    EXPECT_EQ(resolved, c.resolved);
    EXPECT_EQ(client_.CallsTo(Route::kUpdateIssueComment).size(), c.updates);
    EXPECT_EQ(client_.CallsTo(Route::kCreateReviewComment).size(), c.creates);
  }
}

// Scoping compares the reporters of the findings with those read from comment headers. A name that
// came back changed from its header would make a run pass over its own comments.
TEST(RunOptionsFromTest, ReportersCompareAsTheirHeadersReadBack) {
  // The names include an empty one, one with a line break, which a header could easily garble, and
  // "lint" twice, which has to appear once in the set.
  std::vector<NotewrightIssue> issues = {StringIssue("a", "f", 1, "lint"), StringIssue("b", "f", 1, "a\nb"),
                                         StringIssue("c", "f", 1, ""), StringIssue("d", "f", 1, "lint")};
  std::set<std::string> reporters = reportersOf(issues);
  EXPECT_THAT(reporters, ElementsAre("", "a\nb", "lint"));
  for (const NotewrightIssue& i : issues) {
    EXPECT_TRUE(reporters.contains(parseUIDAndFrom(commentHeader(i.From, i.UID) + "x").From)) << i.From;
  }
  // The empty set behind "scoped without findings": no comment can match it, so none is touched.
  EXPECT_THAT(reportersOf({}), IsEmpty());
}

}  // namespace
}  // namespace nw::notewright
