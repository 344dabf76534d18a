#include "notewright/resolve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "notewright/comment_format.h"
#include "notewright/fake_client.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Answer;
using testing::CommentSpec;
using testing::CommentsPageJSON;
using testing::FakeGitHubClient;
using sdk::testing::LogCapture;
using testing::Route;
using testing::ThreadSpec;
using testing::ThreadsPageJSON;

NotewrightIssue StringIssue(std::string uid) {
  NotewrightIssue i;
  i.UID = std::move(uid);
  i.From = "lint";
  i.CommentType = "string";
  i.File = "src/a.cc";
  i.LineNumber = 3;
  i.Comment = "fix it";
  return i;
}

CommentTable MakeTable(std::vector<std::string> heads, std::vector<std::vector<std::string>> rows,
                       std::string description = "Findings") {
  CommentTable t;
  t.Description = std::move(description);
  t.Heads = std::move(heads);
  for (auto& cols : rows) t.Records.push_back(Record{.Columns = std::move(cols)});
  return t;
}

NotewrightIssue TableIssue(std::string uid, std::vector<std::vector<std::string>> rows,
                           std::vector<std::string> heads = {"Rule", "File"}) {
  NotewrightIssue i;
  i.UID = std::move(uid);
  i.From = "scanner";
  i.CommentType = "table";
  i.CommentTable = MakeTable(std::move(heads), std::move(rows));
  return i;
}

// The body this program writes for a table finding.
std::string TableBody(const NotewrightIssue& issue) {
  return commentHeader(issue.From, issue.UID) + issue.CommentTable->ToMarkdownTable();
}

std::vector<std::string> UIDs(const std::vector<NotewrightIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.UID);
  return out;
}

class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_pause_ = pauseBeforeWrite;
    pauseBeforeWrite = [this] { ++pauses_; };
    state_.Github.User.Token = "t";
    state_.Github.Repository.Name = "r";
    state_.Github.Repository.Owner.Name = "o";
    state_.Github.Repository.Pull.Number = 7;
  }
  void TearDown() override { pauseBeforeWrite = saved_pause_; }

  void Threads(std::vector<ThreadSpec> threads) {
    client_.On(Route::kListReviewThreads, {{200, ThreadsPageJSON(threads)}});
  }
  void Comments(std::vector<CommentSpec> comments) {
    client_.On(Route::kListIssueComments, {{200, CommentsPageJSON(comments)}});
  }
  Result<std::vector<NotewrightIssue>> Run() {
    return resolveGithubReviewComments(client_, endpoint_, state_);
  }
  std::vector<std::string> ResolvedThreads() const {
    std::vector<std::string> ids;
    for (const auto& c : client_.CallsTo(Route::kResolveThread)) ids.push_back(c.variables.at("input.threadId"));
    return ids;
  }

  State state_;
  FakeGitHubClient client_;
  ::nw::github::GraphQLEndpoint endpoint_;
  LogCapture logs_;
  int pauses_ = 0;

 private:
  std::function<void()> saved_pause_;
};

TEST_F(ResolveTest, WithoutEarlierCommentsEveryIssueIsStillToPost) {
  state_.Notewright.Issues = {StringIssue("s1"), TableIssue("t1", {{"R1", "a"}}), StringIssue("s2")};
  Threads({});
  Comments({});
  auto got = Run();
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_THAT(UIDs(*got), ElementsAre("s1", "t1", "s2"));
  EXPECT_EQ(client_.Writes(), 0u);
  EXPECT_EQ(pauses_, 0);
}

TEST_F(ResolveTest, ReviewThreadsAreClaimedOrResolvedByOwnershipAndState) {
  const std::string own = commentHeader("lint", "s1") + "fix it";
  const std::string gone = commentHeader("lint", "old") + "fixed";
  struct Case {
    const char* name;
    std::vector<ThreadSpec> threads;
    std::vector<std::string> resolved;
    std::vector<std::string> posted;
  };
  const Case cases[] = {
      {"open current thread claims its finding", {{.id = "T1", .bodies = {own}}}, {}, {}},
      {"outdated thread is resolved and its finding posted again",
       {{.id = "T1", .bodies = {own}, .outdated = true}}, {"T1"}, {"s1"}},
      {"thread of a gone finding is resolved", {{.id = "T1", .bodies = {gone, "a reply"}}}, {"T1"}, {"s1"}},
      {"already resolved or empty threads are skipped",
       {{.id = "T1", .bodies = {gone}, .resolved = true}, {.id = "T2", .bodies = {}}}, {}, {"s1"}},
      {"of two open threads with one UID the first claims it, the second is resolved",
       {{.id = "T1", .bodies = {own}}, {.id = "T2", .bodies = {own}}}, {"T2"}, {}},
      {"a person's copy of the full header neither claims nor gets resolved",
       {{.id = "T1", .bodies = {own}, .viewerDidAuthor = false},
        {.id = "T2", .bodies = {gone}, .viewerDidAuthor = false}},
       {}, {"s1"}},
      {"an own-account thread with an HTML comment but no marker is not the program's",
       {{.id = "T1", .bodies = {"<!-- template hint -->\nLooks good"}}}, {}, {"s1"}},
      {"the marker is read from the first comment only",
       {{.id = "T1", .bodies = {"question?", own}}}, {}, {"s1"}},
  };
  for (const Case& c : cases) {
    client_ = FakeGitHubClient();
    state_.Notewright.Issues = {StringIssue("s1")};
    Threads(c.threads);
    Comments({});
    client_.On(Route::kResolveThread, {{200, R"({"data":{"resolveReviewThread":{"clientMutationId":"x"}}})"}});
    pauses_ = 0;
    auto got = Run();
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
    EXPECT_EQ(ResolvedThreads(), c.resolved) << c.name;
    EXPECT_EQ(UIDs(*got), c.posted) << c.name;
    EXPECT_EQ(pauses_, static_cast<int>(c.resolved.size())) << c.name;
  }
}

TEST_F(ResolveTest, FailedThreadResolutionIsLoggedAndTheStepGoesOn) {
  state_.Notewright.Issues = {};
  Threads({{.id = "T1", .bodies = {commentHeader("lint", "a")}},
           {.id = "T2", .bodies = {commentHeader("lint", "b")}}});
  Comments({});
  client_.On(Route::kResolveThread, {{500, testing::ErrorJSON("boom")},
                                       {200, R"({"data":{"resolveReviewThread":{"clientMutationId":"T2"}}})"}});
  auto got = Run();
  ASSERT_TRUE(got.has_value());
  EXPECT_THAT(ResolvedThreads(), ElementsAre("T1", "T2"));
  EXPECT_THAT(logs_.Lines(),
              ElementsAre("ERROR: resolve review comment T1 error: boom: Received unexpected response "
                          "status code '500 Internal Server Error' from GitHub API",
                          "INFO: resolved review comment b"));
}

TEST_F(ResolveTest, FailedListingEndsTheStep) {
  state_.Notewright.Issues = {StringIssue("s1")};
  client_.On(Route::kListReviewThreads, {{401, testing::ErrorJSON("Bad credentials")}});
  auto got = Run();
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().Text(), ::testing::StartsWith("Bad credentials: "));
  EXPECT_TRUE(client_.CallsTo(Route::kListIssueComments).empty());

  client_ = FakeGitHubClient();
  Threads({});
  client_.On(Route::kListIssueComments, {{0, ""}});
  EXPECT_FALSE(Run().has_value());
}

TEST_F(ResolveTest, UnknownCommentTypeStopsBeforeAnyRequest) {
  NotewrightIssue bad = StringIssue("x");
  bad.CommentType = "String";
  bad.From = "trivy";
  state_.Notewright.Issues = {StringIssue("s1"), TableIssue("t1", {{"a", "b"}}), bad};
  auto got = Run();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "Unknown comment type String from trivy");
  EXPECT_THAT(client_.calls(), IsEmpty());
}

TEST_F(ResolveTest, IssueOfBothTypesWithOneUnclaimedUIDIsListedTwiceForEach) {
  NotewrightIssue s = StringIssue("dup");
  NotewrightIssue t = TableIssue("dup", {{"a", "b"}});
  state_.Notewright.Issues = {s, t};
  Threads({});
  Comments({});
  auto got = Run();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 4u);
  EXPECT_EQ((*got)[0].CommentType, "string");
  EXPECT_EQ((*got)[1].CommentType, "string");
  EXPECT_EQ((*got)[2].CommentType, "table");
  EXPECT_EQ((*got)[3].CommentType, "table");
}

TEST_F(ResolveTest, TableCommentKeepsCurrentRowsResolvesGoneOnesAndAppendsNewOnes) {
  NotewrightIssue current = TableIssue("t1", {{"r1", "a"}, {"r2", "b"}, {"r1", "a"}});
  NotewrightIssue earlier = TableIssue("t1", {{"r1", "a"}, {"r3", "c"}});
  earlier.CommentTable->Description = "Earlier\ntext";
  state_.Notewright.Issues = {current};
  Threads({});
  Comments({{.id = 5, .body = TableBody(earlier)}});
  client_.On(Route::kUpdateIssueComment, {{200, R"({"id":5})"}});
  auto got = Run();
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_THAT(*got, IsEmpty());
  auto updates = client_.CallsTo(Route::kUpdateIssueComment);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_THAT(updates[0].path, ::testing::EndsWith("/issues/comments/5"));
  // The earlier description and heads stay; only the rows come from the finding.
  EXPECT_EQ(updates[0].body,
            "#### Automated PR Comment From scanner\n"
            "<!-- t1 -->\n"
            "<!-- Comment managed by Git Notewright, do not modify! -->\n"
            "Earlier\ntext\n"
            "| Rule | File | Resolved / Filtered Out |\n"
            "|------|------|-------------------------|\n"
            "| r1 | a | :grey_exclamation: |\n"
            "| r3 | c | :white_check_mark: |\n"
            "| r2 | b | :grey_exclamation: |\n");
  EXPECT_EQ(pauses_, 1);
  EXPECT_THAT(logs_.Lines(), ElementsAre("INFO: updated issue comment t1"));

  // The next run sees the rewritten comment and finds nothing to change.
  client_ = FakeGitHubClient();
  Threads({});
  Comments({{.id = 5, .body = updates[0].body}});
  pauses_ = 0;
  got = Run();
  ASSERT_TRUE(got.has_value());
  EXPECT_THAT(*got, IsEmpty());
  EXPECT_EQ(client_.Writes(), 0u);
  EXPECT_EQ(pauses_, 0);
}

TEST_F(ResolveTest, TableCommentOfAGoneFindingIsResolvedOnceAndThenLeftAlone) {
  NotewrightIssue earlier = TableIssue("gone", {{"r1", "a"}});
  state_.Notewright.Issues = {};
  Threads({});
  Comments({{.id = 9, .body = TableBody(earlier)}});
  client_.On(Route::kUpdateIssueComment, {{200, "{}"}});
  ASSERT_TRUE(Run().has_value());
  auto updates = client_.CallsTo(Route::kUpdateIssueComment);
  ASSERT_EQ(updates.size(), 1u);
  earlier.CommentTable->Records[0].resolved = true;
  EXPECT_EQ(updates[0].body, TableBody(earlier));

  client_ = FakeGitHubClient();
  Threads({});
  Comments({{.id = 9, .body = updates[0].body}});
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(client_.Writes(), 0u);
}

TEST_F(ResolveTest, TableCommentsLeftUntouched) {
  NotewrightIssue current = TableIssue("t1", {{"r1", "a"}});
  const std::string earlierBody = TableBody(TableIssue("t1", {{"r0", "z"}}));
  NotewrightIssue invalid = TableIssue("t1", {{"only one column"}});
  NotewrightIssue threeHeads = TableIssue("t1", {{"a", "b", "c"}}, {"A", "B", "C"});
  struct Case {
    const char* name;
    NotewrightIssue issue;
    std::vector<CommentSpec> comments;
    std::vector<std::string> posted;
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"a person's comment copying the header and a current UID",
       current, {{.id = 5, .body = earlierBody, .viewerDidAuthor = false}}, {"t1"}, {}},
      {"own-account comment without the marker line",
       current, {{.id = 5, .body = "#### Automated PR Comment From x\n<!-- t1 -->\n| a |\n|-|\n| b |\n"}},
       {"t1"}, {}},
      {"no reporter line", current,
       {{.id = 5, .body = "<!-- t1 -->\n<!-- Comment managed by Git Notewright, do not modify! -->\n| A |\n"}},
       {"t1"}, {}},
      {"no table in the comment", current, {{.id = 5, .body = commentHeader("scanner", "t1") + "text\n"}},
       {}, {"ERROR: cannot find table in the comment of t1(5)"}},
      {"head counts differ", threeHeads, {{.id = 5, .body = earlierBody}}, {},
       {"WARNING: issue comment heads from t1 are not matched"}},
      {"matched finding with an invalid table", invalid, {{.id = 5, .body = earlierBody}}, {},
       {"WARNING: The record column count does not match the head count of issue t1 from scanner: 1 vs 2"}},
  };
  for (const Case& c : cases) {
    client_ = FakeGitHubClient();
    logs_.Clear();
    state_.Notewright.Issues = {c.issue};
    Threads({});
    Comments(c.comments);
    auto got = Run();
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(UIDs(*got), c.posted) << c.name;
    EXPECT_EQ(client_.Writes(), 0u) << c.name;
    EXPECT_EQ(logs_.Lines(), c.logs) << c.name;
  }
}

TEST_F(ResolveTest, FirstOfTwoCommentsWithOneUIDTakesTheFinding) {
  NotewrightIssue current = TableIssue("t1", {{"r1", "a"}});
  state_.Notewright.Issues = {current};
  Threads({});
  Comments({{.id = 1, .body = TableBody(current)}, {.id = 2, .body = TableBody(current)}});
  client_.On(Route::kUpdateIssueComment, {{200, "{}"}});
  auto got = Run();
  ASSERT_TRUE(got.has_value());
  EXPECT_THAT(*got, IsEmpty());
  auto updates = client_.CallsTo(Route::kUpdateIssueComment);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_THAT(updates[0].path, ::testing::EndsWith("/issues/comments/2"));
  EXPECT_THAT(updates[0].body, ::testing::HasSubstr("| r1 | a | :white_check_mark: |\n"));
}

TEST_F(ResolveTest, FailedUpdateEndsTheStepBeforeLaterComments) {
  state_.Notewright.Issues = {TableIssue("new", {{"x", "y"}})};
  Threads({});
  Comments({{.id = 1, .body = TableBody(TableIssue("a", {{"r", "1"}}))},
            {.id = 2, .body = TableBody(TableIssue("b", {{"r", "2"}}))}});
  client_.On(Route::kUpdateIssueComment, {{403, testing::ErrorJSON("Resource not accessible by integration")}});
  auto got = Run();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(),
            "Resource not accessible by integration: Received unexpected response status code '403 "
            "Forbidden' from GitHub API");
  EXPECT_EQ(client_.CallsTo(Route::kUpdateIssueComment).size(), 1u);
}

}  // namespace
}  // namespace nw::notewright
