// Where review comments go: on the scanned commit (-commit, the head once
// GitHub refuses it) and over the lines of a finding that spans several
// (-multi-line), through the workflow against the in-process fake client.

#include "notewright/review_posting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "notewright/comment_header.h"
#include "notewright/options_handle.h"
#include "notewright/scripted_github.h"
#include "notewright/test_findings.h"
#include "notewright/workflow.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using sdk::testing::LogCapture;
using testing::Answer;
using testing::Call;
using testing::CommentsPageJSON;
using testing::FilesJSON;
using testing::Route;
using testing::ScriptedGitHub;
using testing::StringIssue;
using testing::ThreadsPageJSON;

constexpr const char* kHead = "abc";
constexpr const char* kScanned = "5ca";
constexpr const char* kOutside = "the issue was discovered outside the diff for this Pull Request";

// GitHub's answers for a commit that is not part of the pull request: the
// review-comment endpoint's (objects) and the review endpoint's (texts).
const std::string kCommentCommitRefused =
    R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom",)"
    R"("field":"pull_request_review_thread.end_commit_oid","message":"pull_request_review_thread.end_commit_oid )"
    R"(is not part of the pull request"},{"resource":"PullRequestReviewComment","code":"missing_field",)"
    R"("field":"pull_request_review_thread.diff_hunk"}]})";
const std::string kReviewCommitRefused =
    R"({"message":"Unprocessable Entity","errors":["Commit id is not part of the pull request"],"status":"422"})";
const std::string kStartLineRefused =
    R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom",)"
    R"("field":"pull_request_review_thread.start_line","message":"pull_request_review_thread.start_line must be )"
    R"(part of the same hunk as the line"}]})";
const std::string kLineRefused =
    R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom",)"
    R"("field":"pull_request_review_thread.line","message":"could not be resolved"}]})";

const std::string kFallbackWarning =
    "WARNING: GitHub refused commit 5ca as not part of the pull request, posting review comments on its head abc "
    "instead: ";

// A patch whose head side holds one hunk of added lines per range.
std::string Hunks(const std::vector<std::pair<int, int>>& ranges) {
  std::string patch;
  int added = 0;
  for (const auto& [first, last] : ranges) {
    if (!patch.empty()) patch += '\n';
    patch += Sprintf("@@ -%d,0 +%d,%d @@", first - 1 - added, first, last - first + 1);
    for (int l = first; l <= last; ++l) patch += Sprint("\n+line ", l);
    added += last - first + 1;
  }
  return patch;
}

NotewrightIssue Spanning(std::string uid, int64_t first, int64_t last, std::string comment = "Use a constant.") {
  NotewrightIssue i = StringIssue(std::move(uid), "src/a.cc", first);
  i.EndLineNumber = last;
  i.Comment = std::move(comment);
  return i;
}

class PostingTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::PullRequestState();
    client_.On(Route::kGetPullRequest, {{200, testing::PullRequestJSON(kHead)}});
    client_.On(Route::kListReviewThreads, {{200, ThreadsPageJSON({})}});
    client_.On(Route::kListIssueComments, {{200, CommentsPageJSON({})}});
    // The scanned commit is not among the commits GitHub lists (it lists at
    // most 250): only GitHub's answer to a comment tells whether it takes it.
    client_.On(Route::kListPullCommits, {{200, Sprintf(R"([{"sha":"%s"}])", kHead)}});
  }

  int64_t Run(RunOptions options) {
    return testing::RunScripted(client_, state_, std::move(options), [] {});
  }

  // Each call's commit_id, in order.
  static std::vector<std::string> Commits(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.variables.at("commit_id"));
    return out;
  }

  State state_;
  ScriptedGitHub client_;
  LogCapture logs_;
};

TEST_F(PostingTargetTest, ReviewCommentsGoOnTheScannedCommitUntilGitHubRefusesIt) {
  struct Case {
    const char* name;
    std::string commit;                // -commit
    std::vector<Answer> answers;       // to the review comments, in order
    std::vector<std::string> commits;  // the commit_id of each request
    std::vector<std::string> lines;
  };
  const std::string created = "INFO: Created review comment for Issue Id ";
  const Case cases[] = {
      {"no commit named",
       "",
       {{201, "{}"}},
       {kHead, kHead},
       {created + "s1 on src/a.cc:L3", created + "s2 on src/a.cc:L4"}},
      {"the scanned commit taken",
       kScanned,
       {{201, "{}"}},
       {kScanned, kScanned},
       {created + "s1 on src/a.cc:L3", created + "s2 on src/a.cc:L4"}},
      {"the head named",
       kHead,
       {{201, "{}"}},
       {kHead, kHead},
       {created + "s1 on src/a.cc:L3", created + "s2 on src/a.cc:L4"}},
      // Refused once: the finding is posted again on the head, and so is
      // every later one, with one warning.
      {"the scanned commit refused",
       kScanned,
       {{422, kCommentCommitRefused}, {201, "{}"}},
       {kScanned, kHead, kHead},
       {kFallbackWarning + "Validation Failed: Received unexpected response status code '422 Unprocessable Entity' "
                           "from GitHub API",
        created + "s1 on src/a.cc:L3", created + "s2 on src/a.cc:L4"}},
      // A refusal for another reason is no reason to change the commit.
      {"a line outside the diff",
       kScanned,
       {{422, kLineRefused}, {201, "{}"}},
       {kScanned, kScanned},
       {Sprint("WARNING: Error while creating PR review comment for Issue Id s1: ", kOutside),
        created + "s2 on src/a.cc:L4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    client_ = ScriptedGitHub();
    SetUp();
    logs_.Clear();
    state_.Notewright.Issues = {StringIssue("s1", "src/a.cc", 3), StringIssue("s2", "src/a.cc", 4)};
    client_.On(Route::kCreateReviewComment, c.answers);
    EXPECT_EQ(Run({.Commit = c.commit}), 0);
    EXPECT_EQ(Commits(client_.CallsTo(Route::kCreateReviewComment)), c.commits);
    EXPECT_EQ(logs_.Lines(), c.lines);
  }
}

TEST_F(PostingTargetTest, ARefusedReviewIsMadeAgainOnTheHead) {
  state_.Notewright.Issues = {StringIssue("s1", "src/a.cc", 1), StringIssue("s2", "src/a.cc", 2)};
  client_.On(Route::kListPullFiles, {{200, FilesJSON({{"src/a.cc", Hunks({{1, 2}})}})}});
  client_.On(Route::kCreateReview, {{422, kReviewCommitRefused}, {200, R"({"id":80,"state":"COMMENTED"})"}});

  EXPECT_EQ(Run({.BatchReview = true, .Commit = kScanned}), 0);

  EXPECT_EQ(Commits(client_.CallsTo(Route::kCreateReview)), (std::vector<std::string>{kScanned, kHead}));
  EXPECT_TRUE(client_.CallsTo(Route::kCreateReviewComment).empty());
  EXPECT_EQ(logs_.Lines(),
            (std::vector<std::string>{
                kFallbackWarning + "Unprocessable Entity: Commit id is not part of the pull request: Received "
                                   "unexpected response status code '422 Unprocessable Entity' from GitHub API",
                "INFO: Created review comment for Issue Id s1 on src/a.cc:L1",
                "INFO: Created review comment for Issue Id s2 on src/a.cc:L2",
            }));
}

TEST_F(PostingTargetTest, OnTheScannedCommitOnlyGitHubTellsWhatLiesOutsideTheDiff) {
  // The listing shows the head's diff, which the scanned commit may not
  // have: a finding outside it is posted alone instead of dropped.
  state_.Notewright.Issues = {StringIssue("s1", "src/a.cc", 9)};
  client_.On(Route::kListPullFiles, {{200, FilesJSON({{"src/a.cc", Hunks({{1, 2}})}})}});
  client_.On(Route::kCreateReviewComment, {{201, "{}"}});
  EXPECT_EQ(Run({.BatchReview = true, .Commit = kScanned}), 0);
  EXPECT_EQ(Commits(client_.CallsTo(Route::kCreateReviewComment)), std::vector<std::string>{kScanned});

  // Once GitHub has refused the scanned commit, the comments go on the head,
  // whose diff the listing shows: from then on a finding outside it gets
  // the warning without a request, one before the refusal does not.
  client_ = ScriptedGitHub();
  SetUp();
  logs_.Clear();
  state_.Notewright.Issues = {StringIssue("before", "src/a.cc", 9), StringIssue("bin", "logo.png", 1),
                              StringIssue("after", "src/a.cc", 9)};
  client_.On(Route::kListPullFiles, {{200, FilesJSON({{"src/a.cc", Hunks({{1, 2}})}, {"logo.png", std::nullopt}})}});
  client_.On(Route::kCreateReviewComment, {{201, "{}"}, {422, kCommentCommitRefused}, {201, "{}"}});
  EXPECT_EQ(Run({.BatchReview = true, .Commit = kScanned}), 0);
  EXPECT_EQ(Commits(client_.CallsTo(Route::kCreateReviewComment)),
            (std::vector<std::string>{kScanned, kScanned, kHead}));
  EXPECT_EQ(logs_.Lines(),
            (std::vector<std::string>{
                "INFO: Created review comment for Issue Id before on src/a.cc:L9",
                kFallbackWarning + "Validation Failed: Received unexpected response status code '422 Unprocessable "
                                   "Entity' from GitHub API",
                "INFO: Created review comment for Issue Id bin on logo.png:L1",
                Sprint("WARNING: Error while creating PR review comment for Issue Id after: ", kOutside),
            }));
}

TEST_F(PostingTargetTest, MultiLineFindingsSpanTheirLinesWhereOneHunkHoldsThem) {
  // Hunks 1-5 and 6-12 touch; a finding may span lines of one only.
  state_.Notewright.Issues = {
      Spanning("in-one", 2, 4),      // one hunk: over its lines
      Spanning("two-hunks", 4, 8),   // first line in the diff: there alone
      Spanning("end-only", 14, 16),  // last line in the diff: there alone
      Spanning("outside", 30, 31),   // neither
      Spanning("one-line", 3, 3),    // a span of one line is a line
      Spanning("backwards", 5, 2),   // an end before the start is no span
  };
  client_.On(Route::kListPullFiles, {{200, FilesJSON({{"src/a.cc", Hunks({{1, 5}, {6, 12}, {16, 18}})}})}});
  client_.On(Route::kCreateReview, {{200, R"({"id":80,"state":"COMMENTED"})"}});

  EXPECT_EQ(Run({.BatchReview = true, .MultiLine = true}), 0);

  auto reviews = client_.CallsTo(Route::kCreateReview);
  ASSERT_EQ(reviews.size(), 1u);
  const auto& v = reviews[0].variables;
  const struct {
    const char* uid;
    std::string line, startLine;  // "": no start_line
  } kWant[] = {{"in-one", "4", "2"},
               {"two-hunks", "4", ""},
               {"end-only", "16", ""},
               {"one-line", "3", ""},
               {"backwards", "5", ""}};
  for (size_t i = 0; i < std::size(kWant); ++i) {
    const std::string at = Sprint("comments.", i, ".");
    SCOPED_TRACE(kWant[i].uid);
    EXPECT_EQ(v.at(at + "body"), commentHeader("lint", kWant[i].uid) + "Use a constant.");
    EXPECT_EQ(v.at(at + "line"), kWant[i].line);
    EXPECT_EQ(v.at(at + "side"), "RIGHT");
    if (kWant[i].startLine.empty()) {
      EXPECT_FALSE(v.contains(at + "start_line"));
      EXPECT_FALSE(v.contains(at + "start_side"));
    } else {
      EXPECT_EQ(v.at(at + "start_line"), kWant[i].startLine);
      EXPECT_EQ(v.at(at + "start_side"), "RIGHT");
    }
  }
  EXPECT_FALSE(v.contains("comments.5.path"));
  EXPECT_TRUE(client_.CallsTo(Route::kCreateReviewComment).empty());
  EXPECT_EQ(logs_.Lines(),
            (std::vector<std::string>{
                Sprint("WARNING: Error while creating PR review comment for Issue Id outside: ", kOutside),
                "INFO: Created review comment for Issue Id in-one on src/a.cc:L2-L4",
                "INFO: Created review comment for Issue Id two-hunks on src/a.cc:L4",
                "INFO: Created review comment for Issue Id end-only on src/a.cc:L16",
                "INFO: Created review comment for Issue Id one-line on src/a.cc:L3",
                "INFO: Created review comment for Issue Id backwards on src/a.cc:L5",
            }));
}

TEST_F(PostingTargetTest, AloneAMultiLineCommentFallsBackToOneLineWithoutItsSuggestion) {
  const std::string withFix = "Use a constant.\n\n````suggestion\nconst int a = 1;\nconst int b = 2;\n````\n";
  const std::string shown = "Use a constant.\n\n````\nconst int a = 1;\nconst int b = 2;\n````\n";
  struct Case {
    const char* name;
    bool multiLine;
    std::vector<Answer> answers;
    // Each request: line, start_line ("" none), body after the header.
    std::vector<std::tuple<std::string, std::string, std::string>> requests;
    std::string line;
  };
  const Case cases[] = {
      {"over its lines",
       true,
       {{201, "{}"}},
       {{"4", "3", withFix}},
       "INFO: Created review comment for Issue Id m on src/a.cc:L3-L4"},
      {"its first line",
       true,
       {{422, kStartLineRefused}, {201, "{}"}},
       {{"4", "3", withFix}, {"3", "", shown}},
       "INFO: Created review comment for Issue Id m on src/a.cc:L3"},
      {"its last line",
       true,
       {{422, kStartLineRefused}, {422, kLineRefused}, {201, "{}"}},
       {{"4", "3", withFix}, {"3", "", shown}, {"4", "", shown}},
       "INFO: Created review comment for Issue Id m on src/a.cc:L4"},
      {"nowhere",
       true,
       {{422, kLineRefused}},
       {{"4", "3", withFix}, {"3", "", shown}, {"4", "", shown}},
       Sprint("WARNING: Error while creating PR review comment for Issue Id m: ", kOutside)},
      // Another failure is not a matter of lines.
      {"a server error",
       true,
       {{500, "{}"}},
       {{"4", "3", withFix}},
       "ERROR: Error while creating PR review comment for Issue Id m: Received unexpected response status code '500 "
       "Internal Server Error' from GitHub API"},
      // Without the switch the last line is not looked at: the request of
      // every earlier run.
      {"switched off",
       false,
       {{201, "{}"}},
       {{"3", "", withFix}},
       "INFO: Created review comment for Issue Id m on src/a.cc:L3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = ScriptedGitHub();
    SetUp();
    logs_.Clear();
    state_.Notewright.Issues = {Spanning("m", 3, 4, withFix)};
    client_.On(Route::kCreateReviewComment, c.answers);
    EXPECT_EQ(Run({.MultiLine = c.multiLine}), 0);
    auto calls = client_.CallsTo(Route::kCreateReviewComment);
    ASSERT_EQ(calls.size(), c.requests.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      const auto& [line, startLine, body] = c.requests[i];
      const auto& v = calls[i].variables;
      EXPECT_EQ(v.at("line"), line) << i;
      EXPECT_EQ(v.contains("start_line") ? v.at("start_line") : "", startLine) << i;
      EXPECT_EQ(v.contains("start_side") ? v.at("start_side") : "", startLine.empty() ? "" : "RIGHT") << i;
      EXPECT_EQ(v.contains("side") ? v.at("side") : "", startLine.empty() ? "" : "RIGHT") << i;
      EXPECT_EQ(calls[i].body, commentHeader("lint", "m") + body) << i;
    }
    EXPECT_EQ(logs_.Lines(), std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace nw::notewright
