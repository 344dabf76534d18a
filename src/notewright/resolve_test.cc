/*
 * Drives the resolution of earlier review threads and table comments against a scripted GitHub
 * client and checks what is written, logged, reported and left to post. Each test sets the
 * findings in the shared state, scripts the answers to the listings and any writes it expects, and
 * then calls Run, which goes through checking, reading, planning and execution. Several tests feed
 * the body that one run wrote back in as the listing of the next, to show that a second identical
 * run writes nothing. The client, the logs and the pause count carry over between runs of one
 * test, so tests replace or clear them where a later check depends on them.
 */
#include "notewright/resolve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "notewright/comment_header.h"
#include "notewright/comment_size.h"
#include "notewright/execute.h"
#include "notewright/finding_check.h"
#include "notewright/scripted_github.h"
#include "notewright/snapshot.h"
#include "notewright/test_findings.h"
#include "notewright/writes.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using sdk::testing::LogCapture;
using testing::Answer;
using testing::CommentsPageJSON;
using testing::CommentSpec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MakeTable;
using testing::Route;
using testing::ScriptedGitHub;
using testing::StringIssue;
using testing::TableIssue;
using testing::ThreadsPageJSON;
using testing::ThreadSpec;

// The body this program writes for a table finding.
std::string TableBody(const NotewrightIssue& issue) {
  // The header brings its own line ends, so the table text follows directly. The finding must have
  // a CommentTable, because it is dereferenced without a check; a string finding does not belong
  // here.
  return commentHeader(issue.From, issue.UID) + issue.CommentTable->ToMarkdownTable();
}

// Keeps the order of the findings and any duplicates, so comparing the result also checks the
// order in which findings are to be posted.
std::vector<std::string> UIDs(const std::vector<NotewrightIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.UID);
  return out;
}

class ResolveTest : public ::testing::Test {
 protected:
  // The tests do not depend on these coordinates in full: where a request path is checked, only
  // its ending is compared.
  void SetUp() override {
    state_.Github.User.Token = "t";
    state_.Github.Repository.Name = "r";
    state_.Github.Repository.Owner.Name = "o";
    state_.Github.Repository.Pull.Number = 7;
  }

  // Scripts one successful page of review threads. It has to be called before Run, even with an
  // empty list, when the test expects the reading to succeed.
  void Threads(const std::vector<ThreadSpec>& threads) {
    client_.On(Route::kListReviewThreads, {{200, ThreadsPageJSON(threads)}});
  }
  void Comments(const std::vector<CommentSpec>& comments) {
    client_.On(Route::kListIssueComments, {{200, CommentsPageJSON(comments)}});
  }
  // The resolution as a run makes it: the findings checked, the threads and
  // comments read, the resolution planned and carried out over a live writer
  // that counts its pauses. Returns the findings still to post.
  Result<std::vector<NotewrightIssue>> Run() {
    // The check comes before any request, so a finding it rejects ends the run with no call
    // recorded. UnknownCommentTypeStopsBeforeAnyRequest relies on this order.
    auto findings = checkFindings(state_.Notewright.Issues);
    if (!findings) return Fail(findings.error());
    auto snapshot = readSnapshot(client_.client(), endpoint_, state_, {}, nullptr);
    if (!snapshot) return Fail(snapshot.error());
    Plan plan;
    // The planner only fills the plan and names the findings left to post; the writes happen later
    // in executePlan. The result holds pointers, so the checked findings have to stay alive until
    // the loop below has copied the issues out.
    const std::vector<const CheckedFinding*> toPost =
        resolveGithubReviewComments(snapshot->threads, snapshot->comments, *findings, {}, plan);
    // The callback stands in for the pause between writes: it counts and returns at once, so the
    // tests run without waiting and can compare the number of pauses with the number of writes.
    std::unique_ptr<Writer> writer = NewLiveWriter(client_.client(), endpoint_, state_, [this] { ++pauses_; });
    // Starts a fresh report on each run, so a test that runs several times sees only the latest
    // run's entries. It is a member because the tests read it after the writer is gone.
    report_ = RunReport();
    writer->ReportTo(&report_);
    TargetCommit commit("", "");
    // An error here discards the findings still to post: the caller gets the error alone. Failures
    // that the execution merely logs do not come through this path.
    if (Status s = executePlan(plan, *writer, commit, nullptr); !s) return Fail(s.error());
    std::vector<NotewrightIssue> out;
    for (const CheckedFinding* f : toPost) out.push_back(*f->issue);
    return out;
  }
  // Lists the thread IDs in the order of the calls, including calls that GitHub answered with an
  // error, so it shows attempts and not successes.
  std::vector<std::string> ResolvedThreads() const {
    std::vector<std::string> ids;
    // With at(), a request that lacks the variable throws and fails the test, where operator[]
    // could not be used on a const map at all.
    for (const auto& c : client_.CallsTo(Route::kResolveThread)) ids.push_back(c.variables.at("input.threadId"));
    return ids;
  }

  State state_;
  // Assigning a new ScriptedGitHub drops the scripted answers and the recorded calls together.
  // This is fine between runs, because Run asks for client() anew each time, but results needed
  // later must be copied out first.
  ScriptedGitHub client_;
  ::nw::github::GraphQLEndpoint endpoint_;
  LogCapture logs_;
  RunReport report_;
  // Unlike report_, this is not reset by Run, so a test that checks it after a second run sets it
  // to zero itself.
  int pauses_ = 0;
};

TEST_F(ResolveTest, WithoutEarlierCommentsEveryIssueIsStillToPost) {
  // A table finding between two string findings shows that the two types come back in one list in
  // their original order, not grouped by type.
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
  // This header carries the UID of the one current finding, s1, while the next one carries a UID
  // that no current finding has. Whether a thread is claimed or resolved turns on that difference.
  const std::string own = commentHeader("lint", "s1") + "Use a constant.";
  const std::string gone = commentHeader("lint", "old") + "fixed";
  // Here `resolved` holds thread IDs in call order and `posted` holds the UIDs left to post; both
  // are compared exactly, so an additional or reordered entry fails the case.
  struct Case {
    const char* name;
    std::vector<ThreadSpec> threads;
    std::vector<std::string> resolved;
    std::vector<std::string> posted;
  };
  // Each case meets the single finding s1. With T1 outdated and T2 and T3 open, all for s1, T1 is
  // resolved, T2 claims the finding and T3 is resolved as a copy, giving {T1, T3} and nothing to
  // post. When the outdated thread is the only one, nothing claims s1, so it is resolved and s1 is
  // posted again.
  const Case cases[] = {
      {"open current thread claims its finding", {{.id = "T1", .bodies = {own}}}, {}, {}},
      {"outdated thread is resolved and its finding posted again",
       {{.id = "T1", .bodies = {own}, .outdated = true}},
       {"T1"},
       {"s1"}},
      {"thread of a gone finding is resolved", {{.id = "T1", .bodies = {gone, "a reply"}}}, {"T1"}, {"s1"}},
      {"already resolved or empty threads are skipped",
       {{.id = "T1", .bodies = {gone}, .resolved = true}, {.id = "T2", .bodies = {}}},
       {},
       {"s1"}},
      // What a review posted twice leaves: the first thread keeps the
      // finding, the copies are resolved.
      {"of three open threads with one current UID the first keeps it, the others are resolved",
       {{.id = "T1", .bodies = {own}}, {.id = "T2", .bodies = {own}}, {.id = "T3", .bodies = {own}}},
       {"T2", "T3"},
       {}},
      {"a keeper listed twice is never resolved",
       {{.id = "T1", .bodies = {own}}, {.id = "T1", .bodies = {own}}},
       {},
       {}},
      {"an outdated thread listed first does not keep the finding",
       {{.id = "T1", .bodies = {own}, .outdated = true}, {.id = "T2", .bodies = {own}}, {.id = "T3", .bodies = {own}}},
       {"T1", "T3"},
       {}},
      {"an outdated thread is resolved even after a current one claimed the finding",
       {{.id = "T1", .bodies = {own}}, {.id = "T2", .bodies = {own}, .outdated = true}},
       {"T2"},
       {}},
      {"a header further down the first comment is not the program's",
       {{.id = "T1", .bodies = {"Copied:\n" + gone}}},
       {},
       {"s1"}},
      {"a person's copy of the full header neither claims nor gets resolved",
       {{.id = "T1", .bodies = {own}, .viewerDidAuthor = false},
        {.id = "T2", .bodies = {gone}, .viewerDidAuthor = false}},
       {},
       {"s1"}},
      {"an own-account thread with an HTML comment but no marker is not the program's",
       {{.id = "T1", .bodies = {"<!-- template hint -->\nLooks good"}}},
       {},
       {"s1"}},
      {"the marker is read from the first comment only", {{.id = "T1", .bodies = {"question?", own}}}, {}, {"s1"}},
  };
  for (const Case& c : cases) {
    // A fresh client keeps the threads and recorded calls of the previous case out of this one;
    // otherwise ResolvedThreads would add up over the cases.
    client_ = ScriptedGitHub();
    state_.Notewright.Issues = {StringIssue("s1")};
    Threads(c.threads);
    Comments({});
    client_.On(Route::kResolveThread, {{200, R"({"data":{"resolveReviewThread":{"clientMutationId":"x"}}})"}});
    pauses_ = 0;
    auto got = Run();
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
    EXPECT_EQ(ResolvedThreads(), c.resolved) << c.name;
    EXPECT_EQ(UIDs(*got), c.posted) << c.name;
    // Ties the pauses to the writes: one for each resolved thread, and none in the cases that
    // resolve nothing.
    EXPECT_EQ(pauses_, static_cast<int>(c.resolved.size())) << c.name;
  }
}

TEST_F(ResolveTest, FailedThreadResolutionIsLoggedAndTheStepGoesOn) {
  // With no current findings, both threads belong to gone findings and both are due to be
  // resolved. Bodies made of the header alone are enough for that.
  state_.Notewright.Issues = {};
  Threads({{.id = "T1", .bodies = {commentHeader("lint", "a")}}, {.id = "T2", .bodies = {commentHeader("lint", "b")}}});
  Comments({});
  // The answers are used in order: the first call, for T1, gets the 500 and the second, for T2,
  // gets the success.
  client_.On(Route::kResolveThread, {{500, testing::ErrorJSON("boom")},
                                     {200, R"({"data":{"resolveReviewThread":{"clientMutationId":"T2"}}})"}});
  auto got = Run();
  ASSERT_TRUE(got.has_value());
  EXPECT_THAT(ResolvedThreads(), ElementsAre("T1", "T2"));
  // The error line names the thread by its ID, while the success line names the finding by its
  // UID. That is why T1 stands beside b.
  EXPECT_THAT(logs_.Lines(), ElementsAre("ERROR: resolve review comment T1 error: boom: Received unexpected response "
                                         "status code '500 Internal Server Error' from GitHub API",
                                         "INFO: resolved review comment b"));
}

TEST_F(ResolveTest, FailedListingEndsTheStep) {
  state_.Notewright.Issues = {StringIssue("s1")};
  // Only the thread listing is scripted, since its failure must end the run before the comments
  // are asked for, as the last check of this half confirms.
  client_.On(Route::kListReviewThreads, {{401, testing::ErrorJSON("Bad credentials")}});
  auto got = Run();
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().Text(), ::testing::StartsWith("Bad credentials: "));
  EXPECT_TRUE(client_.CallsTo(Route::kListIssueComments).empty());

  client_ = ScriptedGitHub();
  Threads({});
  // The second half lets the threads through and fails the comment listing at the connection, so
  // an error without any HTTP status also ends the run.
  client_.On(Route::kListIssueComments, {testing::Unreachable()});
  EXPECT_FALSE(Run().has_value());
}

TEST_F(ResolveTest, UnknownCommentTypeStopsBeforeAnyRequest) {
  NotewrightIssue bad = StringIssue("x");
  // The type is compared with regard to case: \"string\" is known, \"String\" is not.
  bad.CommentType = "String";
  bad.From = "trivy";
  // The bad finding stands last, so two valid ones before it show that one unknown type stops the
  // whole run instead of being skipped.
  state_.Notewright.Issues = {StringIssue("s1"), TableIssue("t1", {{"a", "b"}}), bad};
  auto got = Run();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "Unknown comment type String from trivy");
  EXPECT_THAT(client_.calls(), IsEmpty());
}

// A string and a table finding with one UID are two findings, each posted
// once; of two findings of one type with one UID only the first is posted,
// with a warning; findings without a UID come back for the posting run to
// refuse.
TEST_F(ResolveTest, EachFindingIsListedAtMostOnce) {
  NotewrightIssue second = StringIssue("dup");
  second.Comment = "second";
  NotewrightIssue noUID = StringIssue("");
  NotewrightIssue tableNoUID = TableIssue("", {{"a", "b"}});
  // Five findings go in and four come out: `second` shares both type and UID with the first and is
  // dropped, while the table with the same UID stays because its type differs.
  state_.Notewright.Issues = {StringIssue("dup"), TableIssue("dup", {{"a", "b"}}), second, noUID, tableNoUID};
  Threads({});
  Comments({});
  auto got = Run();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 4u);
  EXPECT_EQ((*got)[0].CommentType, "string");
  // The text tells the two string findings apart: `second` was given another comment, so this
  // proves that the earlier one is kept.
  EXPECT_EQ((*got)[0].Comment, "Use a constant.");
  EXPECT_EQ((*got)[1].CommentType, "table");
  EXPECT_EQ((*got)[1].UID, "dup");
  EXPECT_EQ((*got)[2].UID, "");
  EXPECT_EQ((*got)[3].UID, "");
  EXPECT_THAT(logs_.Lines(), ElementsAre("WARNING: an issue with duplicate uid dup found from lint: another string "
                                         "issue has it, only the first is posted"));
}

// A thread of a finding that two findings share is claimed and stays open;
// the second finding is not posted beside it.
TEST_F(ResolveTest, DuplicateFindingsNeitherPostTwiceNorResolveTheirThread) {
  // Claiming has to work for the UID and not for each copy: if the second finding looked for a
  // thread of its own, it would come back as still to post.
  state_.Notewright.Issues = {StringIssue("dup"), StringIssue("dup")};
  Threads({{.id = "T1", .bodies = {commentHeader("lint", "dup") + "Use a constant."}}});
  Comments({});
  auto got = Run();
  ASSERT_TRUE(got.has_value());
  EXPECT_THAT(*got, IsEmpty());
  EXPECT_EQ(client_.Writes(), 0u);
}

TEST_F(ResolveTest, TableCommentKeepsCurrentRowsResolvesGoneOnesAndAppendsNewOnes) {
  // The row r1 is listed twice on purpose, yet the expected body has it once. The merge goes: r1
  // is in both and stays open, r3 is only in the earlier table and is marked resolved, r2 is new
  // and goes to the end.
  NotewrightIssue current = TableIssue("t1", {{"r1", "a"}, {"r2", "b"}, {"r1", "a"}});
  NotewrightIssue earlier = TableIssue("t1", {{"r1", "a"}, {"r3", "c"}});
  // A description with a line break checks that text of several lines above the table survives
  // being read back and written again.
  earlier.CommentTable->Description = "Earlier\ntext";
  state_.Notewright.Issues = {current};
  Threads({});
  Comments({{.id = 5, .body = TableBody(earlier)}});
  client_.On(Route::kUpdateIssueComment, {{200, R"({"id":5})"}});
  auto got = Run();
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  // A table finding with a comment of its own is brought up to date in place, so it must not also
  // come back for posting.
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
  client_ = ScriptedGitHub();
  Threads({});
  // The body now contains a resolved row and the doubled r1 is still in the finding. Neither may
  // count as a change, or the comment would be rewritten on every run.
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
  // Builds the expected body from the earlier table by marking its only row as resolved, so
  // header, heads and row text must otherwise be unchanged.
  earlier.CommentTable->Records[0].resolved = true;
  EXPECT_EQ(updates[0].body, TableBody(earlier));

  client_ = ScriptedGitHub();
  Threads({});
  // The table has no open row left and its finding is still gone, so there is nothing more to
  // mark.
  Comments({{.id = 9, .body = updates[0].body}});
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(client_.Writes(), 0u);
}

TEST_F(ResolveTest, TableCommentsLeftUntouched) {
  NotewrightIssue current = TableIssue("t1", {{"r1", "a"}});
  // Its row r0 is not in the current finding, so if the comment were taken for the program's own,
  // an update would follow. Zero writes therefore shows that it was passed over.
  const std::string earlierBody = TableBody(TableIssue("t1", {{"r0", "z"}}));
  // One cell against the two default heads makes the table invalid.
  NotewrightIssue invalid = TableIssue("t1", {{"only one column"}});
  struct Case {
    const char* name;
    NotewrightIssue issue;
    std::vector<CommentSpec> comments;
    std::vector<std::string> posted;
    std::vector<std::string> logs;
  };
  // The first four comments are not recognised as the program's, so the finding comes back for
  // posting and nothing is logged. The last two are recognised and do claim the finding: it is not
  // posted, the comment stays as it is, and a log line gives the reason.
  const Case cases[] = {
      {"a person's comment copying the header and a current UID",
       current,
       {{.id = 5, .body = earlierBody, .viewerDidAuthor = false}},
       {"t1"},
       {}},
      {"own-account comment without the marker line",
       current,
       {{.id = 5, .body = "#### Automated PR Comment From x\n<!-- t1 -->\n| a |\n|-|\n| b |\n"}},
       {"t1"},
       {}},
      {"header not at the top of the body",
       current,
       {{.id = 5, .body = "Note\n" + TableBody(TableIssue("t1", {{"r0", "z"}}))}},
       {"t1"},
       {}},
      {"no reporter line",
       current,
       {{.id = 5, .body = "<!-- t1 -->\n<!-- Comment managed by Git Notewright, do not modify! -->\n| A |\n"}},
       {"t1"},
       {}},
      {"no table in the comment",
       current,
       {{.id = 5, .body = commentHeader("scanner", "t1") + "text\n"}},
       {},
       {"ERROR: cannot find table in the comment of t1(5)"}},
      {"matched finding with an invalid table",
       invalid,
       {{.id = 5, .body = earlierBody}},
       {},
       {"WARNING: The record column count does not match the head count of issue t1 from scanner: 1 vs 2"}},
  };
  for (const Case& c : cases) {
    client_ = ScriptedGitHub();
    // The log lines gather over the whole test, so without this the exact comparison below would
    // also see the lines of earlier cases.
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

// A table whose heads changed is rendered under the finding's new heads and
// description: earlier rows that still fit them are compared as usual, the
// others are dropped. The next run finds nothing to change.
TEST_F(ResolveTest, TableWithChangedHeadsIsRenderedUnderTheNewHeads) {
  struct Case {
    const char* name;
    NotewrightIssue current;
    std::vector<std::string> logs;
    std::string rows;
  };
  // Three heads against earlier rows of two cells: r1 and r0 both fail to fit, which gives the
  // count of 2 in the log, and only the finding's own row is rendered.
  NotewrightIssue wider = TableIssue("t1", {{"r1", "a", "high"}}, {"Rule", "File", "Severity"});
  wider.CommentTable->Description = "Now with severities";
  // The column count stays at two, so the earlier rows still fit and are compared by their cells:
  // r1 stays open, r0 is marked resolved and r2 is appended. No row is dropped, so only the update
  // is logged.
  NotewrightIssue renamed = TableIssue("t1", {{"r1", "a"}, {"r2", "b"}}, {"Rule", "Path"});
  renamed.CommentTable->Description = "Renamed";
  const Case cases[] = {
      {"another column count",
       wider,
       {"INFO: issue comment heads from t1 changed: 2 earlier rows that do not fit them are dropped",
        "INFO: updated issue comment t1"},
       "Now with severities\n"
       "| Rule | File | Severity | Resolved / Filtered Out |\n"
       "|------|------|----------|-------------------------|\n"
       "| r1 | a | high | :grey_exclamation: |\n"},
      {"renamed heads",
       renamed,
       {"INFO: updated issue comment t1"},
       "Renamed\n"
       "| Rule | Path | Resolved / Filtered Out |\n"
       "|------|------|-------------------------|\n"
       "| r1 | a | :grey_exclamation: |\n"
       "| r0 | z | :white_check_mark: |\n"
       "| r2 | b | :grey_exclamation: |\n"},
  };
  for (const Case& c : cases) {
    client_ = ScriptedGitHub();
    logs_.Clear();
    state_.Notewright.Issues = {c.current};
    Threads({});
    Comments({{.id = 5, .body = TableBody(TableIssue("t1", {{"r1", "a"}, {"r0", "z"}}))}});
    client_.On(Route::kUpdateIssueComment, {{200, "{}"}});
    auto got = Run();
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_THAT(*got, IsEmpty()) << c.name;
    auto updates = client_.CallsTo(Route::kUpdateIssueComment);
    ASSERT_EQ(updates.size(), 1u) << c.name;
    EXPECT_EQ(updates[0].body, commentHeader("scanner", "t1") + c.rows) << c.name;
    EXPECT_EQ(logs_.Lines(), c.logs) << c.name;

    client_ = ScriptedGitHub();
    Threads({});
    // The rewritten comment now carries the new heads, so they no longer count as changed and the
    // merge has nothing left to do.
    Comments({{.id = 5, .body = updates[0].body}});
    ASSERT_TRUE(Run().has_value()) << c.name;
    EXPECT_EQ(client_.Writes(), 0u) << c.name;
  }
}

// A table comment never grows past GitHub's limit: a comment that grew over
// many runs is trimmed (oldest resolved rows first), a finding with more rows
// than fit shows what fits, and from then on an identical run writes nothing,
// while a finding that changes still gets exactly its change.
TEST_F(ResolveTest, TableCommentIsKeptWithinTheSizeLimitAndSettles) {
  NotewrightIssue grown = TableIssue("t1", {});
  for (int i = 0; i < 1500; ++i) {
    // The second field marks the record as resolved. These 1500 rows come first in the table,
    // ahead of the 20 open ones, so trimming has old resolved rows to take.
    grown.CommentTable->Records.push_back(Record{{"old-" + std::to_string(i), "gone.cc"}, true});
  }
  for (int i = 0; i < 20; ++i) grown.CommentTable->Records.push_back(Record{{"r" + std::to_string(i), "a.cc"}});
  // Guards the setup: if the earlier comment were within the limit, the first case would pass
  // without any trimming.
  ASSERT_GT(TableBody(grown).size(), kMaxCommentSize);

  NotewrightIssue current = TableIssue("t1", {});
  for (int i = 0; i < 20; ++i) current.CommentTable->Records.push_back(Record{{"r" + std::to_string(i), "a.cc"}});
  NotewrightIssue huge = TableIssue("t1", {});
  // Rows from r0 to r2999 take 35 to 38 bytes each, about 113,000 bytes in all, so even a comment
  // with open rows alone cannot show them all.
  for (int i = 0; i < 3000; ++i) huge.CommentTable->Records.push_back(Record{{"r" + std::to_string(i), "a.cc"}});

  struct Case {
    const char* name;
    NotewrightIssue current;
    std::string earlier;
    // Tells whether the body is expected to say that open rows are not shown. Trimming resolved
    // rows alone does not bring up that notice.
    bool hidden;
  };
  const Case cases[] = {
      {"a comment grown over many runs", current, TableBody(grown), false},
      {"more open rows than fit", huge, TableBody(TableIssue("t1", {{"r0", "a.cc"}})), true},
  };
  for (const Case& c : cases) {
    client_ = ScriptedGitHub();
    state_.Notewright.Issues = {c.current};
    Threads({});
    Comments({{.id = 5, .body = c.earlier}});
    client_.On(Route::kUpdateIssueComment, {{200, "{}"}});
    ASSERT_TRUE(Run().has_value()) << c.name;
    auto updates = client_.CallsTo(Route::kUpdateIssueComment);
    ASSERT_EQ(updates.size(), 1u) << c.name;
    // Keeps its own copy, because `updates` is assigned again further down while this body is
    // still needed as the listing of later runs and for the final comparison.
    std::string body = updates[0].body;
    EXPECT_LE(body.size(), kMaxCommentSize) << c.name;
    EXPECT_EQ(body.find("open rows are not shown") != std::string::npos, c.hidden) << c.name;
    // Every open row the comment can hold is there.
    EXPECT_THAT(body, ::testing::HasSubstr("| r19 | a.cc | :grey_exclamation: |\n")) << c.name;

    // Both rounds get the same trimmed body and must not write. A merge that saw the trimmed or
    // unshown rows as missing from the comment would update it each time.
    for (int run = 0; run < 2; ++run) {
      client_ = ScriptedGitHub();
      Threads({});
      Comments({{.id = 5, .body = body}});
      ASSERT_TRUE(Run().has_value()) << c.name;
      EXPECT_EQ(client_.Writes(), 0u) << c.name << " run " << run;
    }

    // One row gone, one new: one update that marks the one and adds the
    // other (shown, or counted among the rows not shown).
    NotewrightIssue changed = c.current;
    // Index 3 is the row r3 in both cases, as the rows are numbered from zero. Removing one row
    // and adding one leaves the number of open rows the same, 20 or 3000.
    changed.CommentTable->Records.erase(changed.CommentTable->Records.begin() + 3);
    changed.CommentTable->Records.push_back(Record{{"new", "b.cc"}});
    state_.Notewright.Issues = {changed};
    client_ = ScriptedGitHub();
    Threads({});
    Comments({{.id = 5, .body = body}});
    client_.On(Route::kUpdateIssueComment, {{200, "{}"}});
    ASSERT_TRUE(Run().has_value()) << c.name;
    updates = client_.CallsTo(Route::kUpdateIssueComment);
    ASSERT_EQ(updates.size(), 1u) << c.name;
    EXPECT_LE(updates[0].body.size(), kMaxCommentSize) << c.name;
    EXPECT_THAT(updates[0].body, ::testing::Not(::testing::HasSubstr("| r3 | a.cc | :grey_exclamation: |")));
    if (c.hidden) {
      // The resolved row gives way to open ones; the new row is among those
      // not shown, so the count stays.
      EXPECT_THAT(updates[0].body, ::testing::Not(::testing::HasSubstr("| r3 |"))) << c.name;
      // Compares the ends of both bodies from their last blank line on, where the notice with the
      // count stands. Without a blank line rfind gives npos and substr throws, so the notice must
      // be there.
      EXPECT_EQ(updates[0].body.substr(updates[0].body.rfind("\n\n")), body.substr(body.rfind("\n\n"))) << c.name;
    } else {
      EXPECT_THAT(updates[0].body, ::testing::HasSubstr("| r3 | a.cc | :white_check_mark: |\n")) << c.name;
      // The new row is the very end of the body, so no notice about unshown rows may follow it.
      EXPECT_THAT(updates[0].body, ::testing::EndsWith("| new | b.cc | :grey_exclamation: |\n")) << c.name;
    }
  }
}

// Two runs that overlapped each posted the table: the first comment listed
// keeps the finding and is rewritten, the copy is hidden as a duplicate and
// never rewritten; once hidden it takes no part, so the next run writes
// nothing. A copy GitHub refuses to hide is logged and left to the next run.
TEST_F(ResolveTest, OfTwoCommentsWithOneUIDTheFirstIsKeptAndTheCopyHidden) {
  NotewrightIssue current = TableIssue("t1", {{"r1", "a"}});
  // Both comments get this outdated body, so each would need a rewrite by itself. The single
  // update then shows that only the keeper is merged.
  const std::string stale = TableBody(TableIssue("t1", {{"r0", "z"}}));
  state_.Notewright.Issues = {current};
  Threads({});
  Comments({{.id = 1, .body = stale}, {.id = 2, .body = stale}});
  client_.On(Route::kUpdateIssueComment, {{200, "{}"}});
  client_.On(Route::kMinimizeComment, {{200, R"({"data":{"minimizeComment":{"clientMutationId":null}}})"}});
  auto got = Run();
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_THAT(*got, IsEmpty());
  auto updates = client_.CallsTo(Route::kUpdateIssueComment);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_THAT(updates[0].path, ::testing::EndsWith("/issues/comments/1"));
  auto hides = client_.CallsTo(Route::kMinimizeComment);
  ASSERT_EQ(hides.size(), 1u);
  // The two writes address comments differently: the update uses the numeric ID in its path, while
  // hiding passes the node ID of comment 2 as a GraphQL variable.
  EXPECT_EQ(hides[0].variables, (std::map<std::string, std::string>{{"input.classifier", "DUPLICATE"},
                                                                    {"input.subjectId", testing::CommentNodeID(2)}}));
  EXPECT_EQ(pauses_, 2);
  EXPECT_THAT(logs_.Lines(),
              ElementsAre("INFO: updated issue comment t1", "INFO: hid issue comment t1(2) as a duplicate"));
  EXPECT_THAT(report_.HiddenComments(), ElementsAre("t1"));

  // The next run: the keeper is current, the copy hidden.
  client_ = ScriptedGitHub();
  logs_.Clear();
  Threads({});
  // The hidden copy still has its outdated body and a current UID, so it is only the minimized
  // flag that keeps it from being hidden again.
  Comments({{.id = 1, .body = updates[0].body}, {.id = 2, .body = stale, .minimized = true}});
  got = Run();
  ASSERT_TRUE(got.has_value());
  EXPECT_THAT(*got, IsEmpty());
  EXPECT_EQ(client_.Writes(), 0u);

  // Refused: an error line, the run goes on, and the copy stays as it was.
  client_ = ScriptedGitHub();
  logs_.Clear();
  Threads({});
  Comments({{.id = 1, .body = updates[0].body}, {.id = 2, .body = stale}});
  // The refusal arrives with HTTP status 200 and is told only by the errors in the GraphQL body,
  // so checking the status alone would log the copy as hidden.
  client_.On(Route::kMinimizeComment,
             {{200, R"({"data":{"minimizeComment":null},"errors":[{"type":"FORBIDDEN","message":"no"}]})"}});
  got = Run();
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_THAT(client_.CallsTo(Route::kUpdateIssueComment), IsEmpty());
  EXPECT_THAT(logs_.Lines(), ElementsAre("ERROR: hide issue comment t1(2) error: no: GraphQL Minimize Comment - error "
                                         "in GraphQL response"));
  // Only a copy that was really hidden enters the report, so the refused one leaves it empty.
  EXPECT_THAT(report_.HiddenComments(), IsEmpty());
}

TEST_F(ResolveTest, FailedUpdateEndsTheStepBeforeLaterComments) {
  // This finding matches neither comment and would be left to post, but the failed update turns
  // the whole result into an error, so it is not handed back.
  state_.Notewright.Issues = {TableIssue("new", {{"x", "y"}})};
  Threads({});
  // Both comments belong to gone findings and need an update. The single call counted at the end
  // shows that the second was not tried after the first failed, unlike failed thread resolutions
  // and refused hides, which are logged and passed over.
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
