// The built notewright program against the fake GitHub on loopback: each test
// seeds the fake, writes its own state file, runs the program and checks its
// exit code, its log lines, what the pull request holds afterwards and the
// state file written back. Every comment created, updated or resolved costs
// the program's real one-second pause, so the tests keep their writes few.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "fake_github/server.h"
#include "harness.h"

namespace nw::e2e {
namespace {

using fake_github::FakeGithub;
using fake_github::Layout;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The empty token is not reported here, though it ends the run with exit code 1 in
// MissingInputsEndTheRunWithoutARequest: the pull request check has to come before the check of
// the inputs, and a run without a pull request succeeds.
TEST_F(EndToEndTest, RunOutsideAPullRequestOnlySaysSo) {
  Inputs in;
  in.pull = false;
  in.token = "";
  // No fake is started. A run that went on to a request would fail to connect and log an error,
  // which the single expected line rules out.
  in.url = "http://127.0.0.1:1";
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("INFO: The pipeline is not triggerd by MR/PR, skipping provide review comments"));
  ExpectWrittenBack(r);
}

// The fake runs although no request is expected, since its empty request list is what proves that
// the run stopped before the network.
TEST_F(EndToEndTest, MissingInputsEndTheRunWithoutARequest) {
  StartServer(Seed({}, {}));
  Inputs in;
  in.token = "";
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.lines, ElementsAre("ERROR: required resource 'github.user.token' is empty"));
  EXPECT_THAT(server_->Requests(), IsEmpty());
  ExpectWrittenBack(r);
}

TEST_F(EndToEndTest, FirstRunPostsFindingsAndAnIdenticalRunWritesNothing) {
  StartServer(Seed({}, {}));
  Inputs in;
  // One finding of each kind: a string finding becomes a review thread on its line, a table
  // finding becomes one issue comment holding all its rows.
  in.issues = {StringIssue("s1", "src/a.cc", 11), TableIssue("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}})};

  RunResult first = Run(in);
  EXPECT_EQ(first.code, 0) << ::testing::PrintToString(first.lines);
  EXPECT_THAT(first.lines, ElementsAre("INFO: Created review comment for Issue Id s1 on src/a.cc:L11",
                                       "INFO: Created issue comment table for Issues Id t1"));
  ExpectWrittenBack(first);
  fake_github::PullRequest pr = Pull();
  // ASSERT rather than EXPECT, because the lines below index into the list and would read past its
  // end if the thread were missing.
  ASSERT_EQ(pr.ReviewThreads.size(), 1u);
  EXPECT_EQ(pr.ReviewThreads[0].Path, "src/a.cc");
  EXPECT_EQ(pr.ReviewThreads[0].Line, 11);
  EXPECT_EQ(pr.ReviewThreads[0].CommitID, "abc123");
  ASSERT_EQ(pr.ReviewThreads[0].Comments.size(), 1u);
  EXPECT_EQ(pr.ReviewThreads[0].Comments[0].Author, "nw-bot");
  EXPECT_EQ(pr.ReviewThreads[0].Comments[0].Body, Header("lint", "s1") + "Avoid magic numbers.");
  ASSERT_EQ(pr.IssueComments.size(), 1u);
  EXPECT_EQ(pr.IssueComments[0].Body, TableBody("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}}, {false, false}));

  // Only the request log is emptied. The thread and the table comment stay in the fake, and the
  // second run has to recognise them as its own.
  server_->ClearRequests();
  RunResult second = Run(in);
  EXPECT_EQ(second.code, 0);
  EXPECT_THAT(second.lines, IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
  // Guards the check above: the run did ask GitHub, so the missing writes come from comparing
  // findings with comments and not from an early exit.
  EXPECT_FALSE(server_->Requests().empty());
}

// Names and texts outside ASCII (and outside any ANSI code page) go
// through unchanged: the state file's folder and name, a finding's UID and
// comment, a table's cells, and the file written back.
TEST_F(EndToEndTest, NonASCIIPathsAndTextsGoThroughUnchanged) {
  StartServer(Seed({}, {}));
  Inputs in;
  // The literal is split after \x9C because a hex escape takes every hex digit that follows it,
  // and the b and e of "bersch" are hex digits. The file name below is split before "es" for the
  // same reason.
  const std::string comment =
      "\xC3\x9C"
      "bersch\xC3\xA4tzt \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC";  // "Überschätzt ✓ 日本"
  const std::vector<std::pair<std::string, std::string>> rows = {{"R\xC3\xA8gle", "\xCE\xB1\xCE\xB2.cc"}};
  in.issues = {StringIssue("s\xC3\xBC", "src/a.cc", 11, comment), TableIssue("t\xE2\x9C\x93", rows)};
  const std::string folder = (dir_ / "\xC3\xA9tat \xE2\x9C\x93").string();  // "état ✓"
  // A path built from a char8_t string is read as UTF-8 on every platform, while a plain char
  // string is read in the native narrow encoding, on Windows usually an ANSI code page. Without
  // the conversion the folder could get another name there.
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(std::u8string(folder.begin(), folder.end()))));
  const std::string state = folder +
                            "/donn\xC3\xA9"
                            "es.json";
  // The test writes the state file itself and starts the program through RunOn, because it needs a
  // path of its own choosing.
  ASSERT_TRUE(platform::WriteFileReplacing(state, StateFile(in)));

  RunResult r = RunOn(state, "-new-log -debug");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.lines, ElementsAre("INFO: Created review comment for Issue Id s\xC3\xBC on src/a.cc:L11",
                                   "INFO: Created issue comment table for Issues Id t\xE2\x9C\x93"));
  ExpectWrittenBack(r);
  EXPECT_EQ(r.state, ExpectedStateFile(in));
  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 1u);
  EXPECT_EQ(pr.ReviewThreads[0].Comments.at(0).Body, Header("lint", "s\xC3\xBC") + comment);
  ASSERT_EQ(pr.IssueComments.size(), 1u);
  EXPECT_EQ(pr.IssueComments[0].Body, TableBody("t\xE2\x9C\x93", rows, {false}));
}

TEST_F(EndToEndTest, GoneFindingsAreResolvedAndNewOnesPosted) {
  // Against the findings below, T-kept still has its finding and T-gone has none. Table t1 holds
  // rows R1 and R3 while the new finding brings R1 and R2, so one row stays, one goes and one is
  // new.
  StartServer(Seed({{"T-kept", "nw-bot", Header("lint", "kept") + "Avoid magic numbers.", 10},
                    {"T-gone", "nw-bot", Header("lint", "gone") + "Old finding.", 11}},
                   {{501, "nw-bot", TableBody("t1", {{"R1", "a.cc"}, {"R3", "c.cc"}}, {false, false})}}));
  Inputs in;
  in.issues = {StringIssue("kept", "src/a.cc", 10), TableIssue("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}}),
               StringIssue("fresh", "src/a.cc", 12)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // ElementsAre also fixes the order: the resolution and the table update come before the new
  // comment is posted.
  EXPECT_THAT(r.lines, ElementsAre("INFO: resolved review comment gone", "INFO: updated issue comment t1",
                                   "INFO: Created review comment for Issue Id fresh on src/a.cc:L12"));

  fake_github::PullRequest pr = Pull();
  // A resolved thread stays in the list, so the seeded threads keep places 0 and 1 and the new one
  // is at place 2.
  ASSERT_EQ(pr.ReviewThreads.size(), 3u);
  EXPECT_FALSE(pr.ReviewThreads[0].Resolved);
  EXPECT_TRUE(pr.ReviewThreads[1].Resolved);
  EXPECT_EQ(pr.ReviewThreads[1].ResolvedBy, "nw-bot");
  EXPECT_EQ(pr.ReviewThreads[2].Comments.at(0).Body, Header("lint", "fresh") + "Avoid magic numbers.");
  ASSERT_EQ(pr.IssueComments.size(), 1u);
  // Rows are merged, not replaced: R1 stays open, R3 keeps its place but is marked resolved, and
  // R2 is appended after them as open. The comment count of 1 shows that the existing comment was
  // edited.
  EXPECT_EQ(pr.IssueComments[0].Body,
            TableBody("t1", {{"R1", "a.cc"}, {"R3", "c.cc"}, {"R2", "b.cc"}}, {false, true, false}));
}

TEST_F(EndToEndTest, OutdatedThreadIsResolvedAndItsFindingPostedAgain) {
  StartServer(Seed({{"T-moved", "nw-bot", Header("lint", "moved") + "Avoid magic numbers.", 10, true}}, {}));
  Inputs in;
  in.issues = {StringIssue("moved", "src/a.cc", 12)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("INFO: resolved review comment moved",
                                   "INFO: Created review comment for Issue Id moved on src/a.cc:L12"));
  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 2u);
  EXPECT_TRUE(pr.ReviewThreads[0].Resolved);
  EXPECT_FALSE(pr.ReviewThreads[1].Resolved);
  EXPECT_EQ(pr.ReviewThreads[1].Line, 12);
}

TEST_F(EndToEndTest, CommentsOfOtherAccountsNeitherClaimFindingsNorGetTouched) {
  const std::string copiedTable = TableBody("t9", {{"R1", "a.cc"}}, {false});
  // Two kinds of lookalike from another account: a body that merely opens with an HTML comment, as
  // the program's own header does, and exact copies of what the program would post. The text alone
  // must not decide whose comment it is.
  StartServer(Seed({{"T-template", "alice", "<!-- Please describe the change -->\nLooks fine to me.", 10},
                    {"T-copy", "alice", Header("lint", "s9") + "Avoid magic numbers.", 11}},
                   {{601, "alice", copiedTable}}));
  Inputs in;
  in.issues = {StringIssue("s9", "src/a.cc", 11), TableIssue("t9", {{"R1", "a.cc"}})};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("INFO: Created review comment for Issue Id s9 on src/a.cc:L11",
                                   "INFO: Created issue comment table for Issues Id t9"));
  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 3u);
  EXPECT_FALSE(pr.ReviewThreads[0].Resolved);
  EXPECT_FALSE(pr.ReviewThreads[1].Resolved);
  ASSERT_EQ(pr.IssueComments.size(), 2u);
  EXPECT_EQ(pr.IssueComments[0].Body, copiedTable);
  EXPECT_EQ(pr.IssueComments[1].Author, "nw-bot");
  // Exactly the two creates. Resolving a thread would show up as a further POST to /graphql, and
  // editing the copied table as a PATCH.
  EXPECT_THAT(Writes(),
              ElementsAre("POST /repos/acme/widgets/pulls/7/comments", "POST /repos/acme/widgets/issues/7/comments"));
}

TEST_F(EndToEndTest, TableCommentOnALaterPageIsRecognised) {
  std::vector<Comment> comments;
  // GitHub lists at most 100 comments to a page, so after these 120 the program's own table is
  // number 121 and cannot be on the first page. A run that read one page only would post the table
  // a second time.
  for (int i = 0; i < 120; ++i) comments.push_back({1000 + i, "alice", Sprintf("comment %d", i)});
  const std::string table = TableBody("t1", {{"R1", "a.cc"}}, {false});
  comments.push_back({2000, "nw-bot", table});
  StartServer(Seed({}, comments));
  Inputs in;
  in.issues = {TableIssue("t1", {{"R1", "a.cc"}})};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_EQ(Pull().IssueComments.size(), 121u);
}

TEST_F(EndToEndTest, ReviewCommentOutsideTheDiffIsAWarning) {
  StartServer(Seed({}, {}));
  Inputs in;
  // A comment refused for its position costs only that finding: it is logged as a warning and the
  // exit code stays 0, unlike the rate limit below, which ends the run.
  in.issues = {StringIssue("far", "src/a.cc", 99)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("WARNING: Error while creating PR review comment for Issue Id far: the issue "
                                   "was discovered outside the diff for this Pull Request"));
  EXPECT_THAT(Pull().ReviewThreads, IsEmpty());
}

TEST_F(EndToEndTest, PullRequestLookupRefusedForTheToken) {
  StartServer(Seed({}, {}));
  Inputs in;
  in.token = "unknown-token";
  in.issues = {StringIssue("s1", "src/a.cc", 10)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], StartsWith("ERROR: authentication failure - please check if the value configured for "
                                     "\"github.user.token\" is valid: Bad credentials: "));

  fake_github::FaultRule forbidden;
  forbidden.Method = "GET";
  forbidden.Path = "/repos/acme/widgets/pulls/7";
  forbidden.Status = 403;
  forbidden.Body = R"({"message":"Resource not accessible by integration"})";
  ASSERT_TRUE(server_->AddFault(forbidden));
  // The token is valid again for the second run, which leaves the 403 of the fault rule as the
  // reason for the refusal. The two runs together keep the hints apart: a bad token is an
  // authentication failure, missing rights an authorization failure.
  in.token = std::string(kBotToken);
  r = Run(in);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.lines, ElementsAre("ERROR: authorization failure - please check if the value configured for "
                                   "\"github.user.token\" has appropriate permissions: Resource not accessible by "
                                   "integration: Received unexpected response status code '403 Forbidden' from "
                                   "GitHub API"));
  // The request log was not cleared between the runs, so this covers both of them.
  EXPECT_THAT(Writes(), IsEmpty());
}

TEST_F(EndToEndTest, SecondaryRateLimitEndsTheRunAfterTheFirstCreate) {
  StartServer(Seed({}, {}));
  fake_github::FaultRule limit;
  limit.Method = "POST";
  limit.Path = "*/pulls/7/comments";
  limit.Preset = "secondary-rate-limit";
  // The rule strikes the second matching request: the comment for a is created, the one for b is
  // refused and c is not tried.
  limit.Nth = 2;
  ASSERT_TRUE(server_->AddFault(limit));
  Inputs in;
  in.issues = {StringIssue("a", "src/a.cc", 10), StringIssue("b", "src/a.cc", 11), StringIssue("c", "src/a.cc", 12)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.lines.size(), 2u) << ::testing::PrintToString(r.lines);
  EXPECT_EQ(r.lines[0], "INFO: Created review comment for Issue Id a on src/a.cc:L10");
  EXPECT_THAT(r.lines[1], StartsWith("ERROR: You have exceeded a secondary rate limit"));
  // Two writes but one thread: the create for a and the refused attempt for b. A third write would
  // mean that the run carried on after the limit.
  EXPECT_EQ(Writes().size(), 2u);
  EXPECT_EQ(Pull().ReviewThreads.size(), 1u);
}

TEST_F(EndToEndTest, UnreachableServerIsNotATokenProblem) {
  int port = 0;
  {
    // Starting a fake and letting it go at the end of the block yields a port that was free a
    // moment ago, so the connection should be refused at once.
    auto probe = FakeGithub::Start(Layout::kGitHubCom);
    ASSERT_TRUE(probe);
    port = (*probe)->Port();
  }  // stopped: nothing listens there any more
  Inputs in;
  in.url = Sprintf("http://127.0.0.1:%d", port);
  in.issues = {StringIssue("s1", "src/a.cc", 10)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  // The general lookup error, without the hint to check the token that a 401 or 403 brings. Only
  // the start is compared, as the rest is the text of the connection failure.
  EXPECT_THAT(r.lines[0], StartsWith("ERROR: Get Pull Request '7' of 'acme/widgets' error: "));
  ExpectWrittenBack(r);
}

TEST_F(EndToEndTest, EnterpriseServerLayout) {
  StartServer(Seed({{"T-kept", "nw-bot", Header("lint", "kept") + "Avoid magic numbers.", 10}}, {}),
              Layout::kEnterpriseServer);
  Inputs in;
  ASSERT_THAT(server_->ApiBaseURL(), ::testing::EndsWith("/api/v3"));
  in.issues = {StringIssue("kept", "src/a.cc", 10), StringIssue("new", "src/a.cc", 11)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  EXPECT_THAT(r.lines, ElementsAre("INFO: Created review comment for Issue Id new on src/a.cc:L11"));
  std::vector<std::string> paths;
  for (const auto& req : server_->Requests()) paths.push_back(req.Method + " " + req.Path);
  // On an Enterprise Server GraphQL lives at /api/graphql, beside /api/v3 and not below it, so
  // appending "graphql" to the REST base would give a wrong path. The one POST to comments is for
  // the new finding; the kept one causes no write.
  EXPECT_THAT(paths, ElementsAre("GET /api/v3/repos/acme/widgets/pulls/7", "POST /api/graphql", "POST /api/graphql",
                                 "POST /api/v3/repos/acme/widgets/pulls/7/comments"));
}

}  // namespace
}  // namespace nw::e2e
