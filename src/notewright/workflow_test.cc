/*
 * Runs the real workflow against a scripted GitHub and checks the return value, the requests made,
 * the logged lines and the pauses. A test puts findings into the state, scripts the answers of the
 * routes it expects to be called, and only then starts the run. RunWorkflow goes through the
 * public entry point with a fake client constructor, while CreateComments calls the posting step
 * directly to get at its error. Tests that loop over cases within one fixture have to reset the
 * fake or the captured logs themselves.
 */
#include "notewright/workflow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "notewright/comment_header.h"
#include "notewright/comment_size.h"
#include "notewright/resolve.h"
#include "notewright/scripted_github.h"
#include "notewright/test_findings.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using sdk::testing::LogCapture;
using testing::Answer;
using testing::CommentsPageJSON;
using ::testing::ElementsAre;
using testing::ErrorJSON;
using ::testing::IsEmpty;
using testing::Route;
using testing::ScriptedGitHub;
using testing::StringIssue;
using testing::TableIssue;
using testing::ThreadsPageJSON;
using testing::Unreachable;

// The wording counts: an ordinary refusal in SecondaryRateLimitEndsTheRun has the same status 403
// and differs by its message, and apiLimitError() has to read like the error made from this text.
constexpr const char* kRateLimitMessage =
    "You have exceeded a secondary rate limit and have been temporarily blocked from content creation. "
    "Please retry your request again later.";

// Does nothing with what a workflow would queue; the workflow queues nothing.
struct NoQueue final : sdk::SDKState {
  // ADD_FAILURE marks the test as failed without leaving the function, so the run still completes
  // and the remaining checks still report.
  void QueueUpAdapters(std::vector<RawJSON>) override { ADD_FAILURE() << "adapters queued"; }
  void QueueUpStages(std::vector<std::string>) override { ADD_FAILURE() << "stages queued"; }
};

// GoogleTest creates a new fixture for each TEST_F, so scripted answers, captured lines and the
// pause count start afresh in each test, but carry over between the cases of a loop.
class WorkflowTest : public ::testing::Test {
 protected:
  // The expected paths and error texts name repository o/r and pull request 7, so they have to
  // agree with this record.
  void SetUp() override { state_ = testing::PullRequestState(); }

  // A pull request with head commit "abc" and no earlier comments.
  void FreshPullRequest() {
    // The head "abc" is what the posting test expects back as the commit_id of a review comment.
    github_.On(Route::kGetPullRequest, {{200, testing::PullRequestJSON("abc")}});
    // Empty listings leave no earlier comment to match or resolve, so each valid finding counts as
    // new.
    github_.On(Route::kListReviewThreads, {{200, ThreadsPageJSON({})}});
    github_.On(Route::kListIssueComments, {{200, CommentsPageJSON({})}});
  }
  int64_t RunWorkflow() {
    NoQueue q;
    RunSeams seams{
        .client = [this](std::string_view service,
                         std::string_view baseURL) -> Result<std::shared_ptr<apiclient::APIClientImpl>> {
          // Recorded before the error check below, so that a constructor told to fail still shows
          // which service and URL it was asked for. The strings are copies, as the views need to
          // be valid only during the call.
          services_.emplace_back(service);
          baseURLs_.emplace_back(baseURL);
          if (client_error_) return Fail(*client_error_);
          return github_.shared();
        },
        .pause = [this] { ++pauses_; },
    };
    return notewrightWorkflowWith(q, state_, seams);
  }
  // The posting step alone, over a live writer that counts its pauses.
  Status CreateComments() {
    std::unique_ptr<Writer> writer = NewLiveWriter(github_.client(), endpoint_, state_, [this] { ++pauses_; });
    // Hands back the Status itself, which the full run would reduce to the code 1 and a log line,
    // so tests can examine the error with Text() and Is(). The options are the defaults.
    return createGithubReviewComments(github_.client(), endpoint_, state_, {}, *writer);
  }

  State state_;
  ScriptedGitHub github_;
  ::nw::github::GraphQLEndpoint endpoint_;
  // When set, the client constructor in RunWorkflow fails with it; CreateComments uses the fake
  // client directly and does not look at it.
  std::optional<Error> client_error_;
  std::vector<std::string> services_;
  // Stays empty when RunWorkflow ends before it needs a client, as with a missing token.
  std::vector<std::string> baseURLs_;
  LogCapture logs_;
  // Counts the waits before writes, so it tells how many writes were attempted through the live
  // writer.
  int pauses_ = 0;
};

TEST_F(WorkflowTest, RunOutsideAPullRequestDoesNothingElse) {
  // The pull-request gate comes before the check of the required inputs, so this empty record ends
  // with 0 and one info line, not with a complaint about a missing token.
  State empty;
  NoQueue q;
  EXPECT_EQ(notewrightWorkflow(q, empty), 0);
  EXPECT_THAT(logs_.Lines(),
              ElementsAre("INFO: The pipeline is not triggerd by MR/PR, skipping provide review comments"));
  EXPECT_THAT(baseURLs_, IsEmpty());
}

TEST_F(WorkflowTest, MissingInputsEndTheRunBeforeAnyClient) {
  state_.Github.User.Token.clear();
  // The URL is cleared too, to show the order: the missing token ends the run before the default
  // URL would be chosen and announced.
  state_.Github.API.URL.clear();
  EXPECT_EQ(RunWorkflow(), 1);
  EXPECT_THAT(logs_.Lines(), ElementsAre("ERROR: required resource 'github.user.token' is empty"));
  EXPECT_THAT(baseURLs_, IsEmpty());
}

TEST_F(WorkflowTest, BaseURLComesFromTheStateOrIsGitHubsPublicAPI) {
  struct Case {
    const char* name;
    std::string url;
    bool airGap;
    std::string wantURL;
    std::vector<std::string> wantLogs;
  };
  const std::string info =
      "INFO: will use default GitHub API URL \"https://api.github.com\", as \"github.api.url\" is not configured";
  const std::string failed = "ERROR: failed to instantiate API client: Provided base URL :: is not valid";
  // The air-gap warning belongs to the branch that falls back to the public URL. The third row is
  // air-gapped as well but brings its own URL, so it expects the failure line alone.
  const Case cases[] = {
      {"default", "", false, "https://api.github.com", {info, failed}},
      {"default while air-gapped",
       "",
       true,
       "https://api.github.com",
       {info, "WARNING: Veltrane Orvane is running in air-gapped mode, public Github APIs may not be accessible",
        failed}},
      {"configured, air gap not looked at",
       "https://ghe.example.com/api/v3",
       true,
       "https://ghe.example.com/api/v3",
       {failed}},
  };
  // A failing constructor ends each case right after the URL is chosen, so no GitHub route needs
  // an answer.
  client_error_ = Error("Provided base URL :: is not valid");
  for (const Case& c : cases) {
    // Lines and recorded arguments pile up over the runs of one test; without clearing, the second
    // case would see two URLs where one is expected.
    logs_.Clear();
    baseURLs_.clear();
    services_.clear();
    state_.Github.API.URL = c.url;
    state_.Network.AirGap = c.airGap;
    EXPECT_EQ(RunWorkflow(), 1) << c.name;
    EXPECT_THAT(baseURLs_, ElementsAre(c.wantURL)) << c.name;
    EXPECT_THAT(services_, ElementsAre("GitHub API")) << c.name;
    EXPECT_EQ(logs_.Lines(), c.wantLogs) << c.name;
  }
}

TEST_F(WorkflowTest, PostsEachFindingOnceAndSkipsWhatCannotBePosted) {
  NotewrightIssue noUID = TableIssue("", {{"CVE-1", "zlib"}});
  // This finding lacks both path and line, yet the expected log names the path alone: the path is
  // checked first.
  NotewrightIssue noFile = StringIssue("nofile", "", 0);
  NotewrightIssue noLine = StringIssue("noline", "src/b.cc", 0);
  // TableIssue gives two heads by default, Rule and File, so this one-column row leads to the "1
  // vs 2" in the expected warning.
  NotewrightIssue badTable = TableIssue("bad", {{"CVE-2"}});
  state_.Notewright.Issues = {
      StringIssue("s1"), noUID, noFile, noLine, badTable, TableIssue("t1", {{"CVE-3", "openssl"}})};
  FreshPullRequest();
  github_.On(Route::kCreateReviewComment, {{201, R"({"pull_request_review_id":1})"}});
  github_.On(Route::kCreateIssueComment, {{201, R"({"id":11,"body":"x"})"}});

  EXPECT_EQ(RunWorkflow(), 0);

  auto reviews = github_.CallsTo(Route::kCreateReviewComment);
  ASSERT_EQ(reviews.size(), 1u);
  EXPECT_EQ(reviews[0].path, "/repos/o/r/pulls/7/comments");
  // The whole body is compared, since the header in front of the text is what the UID and the
  // reporter are read back from.
  EXPECT_EQ(reviews[0].body,
            "#### Automated PR Comment From lint\n<!-- s1 -->\n"
            "<!-- Comment managed by Git Notewright, do not modify! -->\nUse a constant.");
  EXPECT_EQ(reviews[0].variables.at("commit_id"), "abc");
  EXPECT_EQ(reviews[0].variables.at("path"), "src/a.cc");
  // The fake holds request variables as text, hence "3" for line number 3.
  EXPECT_EQ(reviews[0].variables.at("line"), "3");

  auto tables = github_.CallsTo(Route::kCreateIssueComment);
  ASSERT_EQ(tables.size(), 1u);
  // GitHub treats a pull request as an issue for comments that are not tied to the diff, so the
  // table goes to the issues path under the same number 7.
  EXPECT_EQ(tables[0].path, "/repos/o/r/issues/7/comments");
  // The status column is added to the two heads of the finding, and the row, built without a
  // status, shows as open.
  EXPECT_EQ(tables[0].body,
            "#### Automated PR Comment From scanner\n<!-- t1 -->\n"
            "<!-- Comment managed by Git Notewright, do not modify! -->\n"
            "Findings\n"
            "| Rule | File | Resolved / Filtered Out |\n"
            "|------|------|-------------------------|\n"
            "| CVE-3 | openssl | :grey_exclamation: |\n");

  // Skipped findings cost no pause.
  EXPECT_EQ(pauses_, 2);
  // The skip messages stand between the two created comments because findings are handled in the
  // order of the state, and a bad one does not hold up those after it.
  EXPECT_THAT(logs_.Lines(),
              ElementsAre("INFO: Created review comment for Issue Id s1 on src/a.cc:L3",
                          "WARNING: an issue with empty uid found from scanner",
                          "DEBUG: The file path of issue lint:nofile is empty, skipping provide review comment",
                          "DEBUG: The line number of issue lint:noline is empty, skipping provide review comment",
                          "WARNING: The record column count does not match the head count of issue bad from "
                          "scanner: 1 vs 2",
                          "INFO: Created issue comment table for Issues Id t1"));
}

// What would not survive GitHub or a later run is handled before posting: a
// UID too long for the header is refused, a finding without a reporter is
// posted with a warning, and bodies longer than GitHub takes are cut.
TEST_F(WorkflowTest, FindingsAreShapedToWhatGitHubTakesAndReadsBack) {
  // One byte above the limit: with kMaxHeaderUIDSize at 8192 the UID has 8193 bytes, the number in
  // the expected warning.
  NotewrightIssue longUID = StringIssue(std::string(kMaxHeaderUIDSize + 1, 'u'));
  NotewrightIssue noReporter = StringIssue("anon");
  noReporter.From = "";
  NotewrightIssue longComment = StringIssue("long");
  longComment.Comment = std::string(100000, 'c');
  NotewrightIssue bigTable = TableIssue("big", {});
  // A row such as "| CVE-1000 | zlib | :grey_exclamation: |" takes 41 bytes with its newline, so
  // the 2000 rows from CVE-1000 on make 82000 bytes by themselves, well over the 65536 allowed.
  for (int i = 0; i < 3000; ++i) bigTable.CommentTable->Records.push_back(Record{{"CVE-" + std::to_string(i), "zlib"}});
  state_.Notewright.Issues = {longUID, noReporter, longComment, bigTable};
  FreshPullRequest();
  // This single answer serves both review comments the test expects.
  github_.On(Route::kCreateReviewComment, {{201, "{}"}});
  github_.On(Route::kCreateIssueComment, {{201, "{}"}});

  EXPECT_EQ(RunWorkflow(), 0);
  auto reviews = github_.CallsTo(Route::kCreateReviewComment);
  ASSERT_EQ(reviews.size(), 2u);
  EXPECT_EQ(reviews[0].body, commentHeader("", "anon") + "Use a constant.");
  // Reads the posted body back as a later run would: an empty reporter must not keep the UID from
  // being found.
  EXPECT_EQ(parseUIDAndFrom(reviews[0].body).UID, "anon");
  EXPECT_LE(reviews[1].body.size(), kMaxCommentSize);
  // The text is cut at its end, so the header stays whole and a note about the cut closes the
  // body.
  EXPECT_THAT(reviews[1].body, ::testing::StartsWith(commentHeader("lint", "long") + "ccc"));
  EXPECT_THAT(reviews[1].body, ::testing::EndsWith("characters GitHub allows.)"));
  auto tables = github_.CallsTo(Route::kCreateIssueComment);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_LE(tables[0].body.size(), kMaxCommentSize);
  EXPECT_THAT(tables[0].body, ::testing::HasSubstr("| CVE-0 | zlib | :grey_exclamation: |\n"));
  EXPECT_THAT(tables[0].body,
              ::testing::EndsWith(" open rows are not shown: the comment would be longer than the 65536 characters "
                                  "GitHub allows.\n"));
  const std::vector<std::string> lines = logs_.Lines();
  // ASSERT guards the indexing below. The six lines hold none for the shortened comment "long",
  // whose cut shows in its body only, whereas the cut table has a warning.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0],
            "WARNING: an issue with a uid of 8193 bytes found from lint: a comment header carries at "
            "most 8192, skipping it");
  EXPECT_EQ(lines[1], "WARNING: an issue with empty reporter found for uid anon");
  EXPECT_EQ(lines[2], "INFO: Created review comment for Issue Id anon on src/a.cc:L3");
  EXPECT_EQ(lines[3], "INFO: Created review comment for Issue Id long on src/a.cc:L3");
  // Matched by pattern, because the number of rows left out depends on how many fit beside the
  // header and the closing note.
  EXPECT_THAT(lines[4], ::testing::MatchesRegex("WARNING: [0-9]+ open rows of issue big are not shown: its table "
                                                "comment would be too long for GitHub"));
  EXPECT_EQ(lines[5], "INFO: Created issue comment table for Issues Id big");
  // Three writes for four findings: the one with the oversized UID is dropped before any wait.
  EXPECT_EQ(pauses_, 3);
}

TEST_F(WorkflowTest, SingleCreateFailuresAreLoggedAndTheRunGoesOn) {
  state_.Notewright.Issues = {StringIssue("outside"), StringIssue("broken"), TableIssue("t1", {{"a", "b"}}),
                              StringIssue("last")};
  FreshPullRequest();
  // Answers are used up in call order: "outside" gets the 422, "broken" the 500 and "last" the
  // 201. The table between them has its own route and takes none of these.
  github_.On(
      Route::kCreateReviewComment,
      {{422,
        R"({"message":"Validation Failed","errors":[{"message":"pull_request_review_thread.line must be part of the diff"}]})"},
       {500, ErrorJSON("Server Error")},
       {201, "{}"}});
  github_.On(Route::kCreateIssueComment, {{404, ErrorJSON("Not Found")}});

  EXPECT_EQ(RunWorkflow(), 0);
  EXPECT_EQ(github_.CallsTo(Route::kCreateReviewComment).size(), 3u);
  // A 422 that says the line is not part of the diff becomes a warning in the workflow's own
  // words, while the 500 and the 404 stay errors that quote GitHub's message and status.
  EXPECT_THAT(logs_.Lines(),
              ElementsAre("WARNING: Error while creating PR review comment for Issue Id outside: the issue was "
                          "discovered outside the diff for this Pull Request",
                          "ERROR: Error while creating PR review comment for Issue Id broken: Server Error: Received "
                          "unexpected response status code '500 Internal Server Error' from GitHub API",
                          "ERROR: Error while creating issue comment for for Issue Id t1: Not Found: Received "
                          "unexpected response status code '404 Not Found' from GitHub API",
                          "INFO: Created review comment for Issue Id last on src/a.cc:L3"));
}

TEST_F(WorkflowTest, SecondaryRateLimitEndsTheRun) {
  struct Case {
    const char* name;
    Route route;
    Answer refusal;
    bool endsRun;
  };
  // The first and last rows share route and status 403, so the message has to tell a rate limit
  // from an ordinary refusal. In the 429 row the text goes on after the known wording and must
  // still be recognised.
  const Case cases[] = {
      {"GitHub's documented 403 on a review comment",
       Route::kCreateReviewComment,
       {403, ErrorJSON(kRateLimitMessage)},
       true},
      {"the same on a table comment", Route::kCreateIssueComment, {403, ErrorJSON(kRateLimitMessage)}, true},
      {"429 with a request id appended",
       Route::kCreateReviewComment,
       {429, ErrorJSON("You have exceeded a secondary rate limit. Request ID: 1F2E:3D4C")},
       true},
      {"an ordinary 403 is a single failure",
       Route::kCreateReviewComment,
       {403, ErrorJSON("Resource not accessible by integration")},
       false},
  };
  for (const Case& c : cases) {
    // A new fake drops the answers and calls of the previous case, which CallsTo would otherwise
    // count again.
    github_ = ScriptedGitHub();
    logs_.Clear();
    const bool table = c.route == Route::kCreateIssueComment;
    // Makes findings of the kind that is posted through the route of the case, so that each
    // request meets one of the three answers below.
    auto issue = [&](std::string uid) {
      return table ? TableIssue(std::move(uid), {{"a", "b"}}) : StringIssue(std::move(uid));
    };
    state_.Notewright.Issues = {issue("first"), issue("second"), issue("third")};
    FreshPullRequest();
    // The third answer is a success, so a run that goes on after the refusal shows up as a third
    // call and a third log line.
    github_.On(c.route, {{201, "{}"}, c.refusal, {201, "{}"}});

    EXPECT_EQ(RunWorkflow(), c.endsRun ? 1 : 0) << c.name;
    EXPECT_EQ(github_.CallsTo(c.route).size(), c.endsRun ? 2u : 3u) << c.name;
    const std::vector<std::string> lines = logs_.Lines();
    ASSERT_EQ(lines.size(), c.endsRun ? 2u : 3u) << c.name;
    // Ending the run: the run's error alone is the last line; otherwise the
    // single failure is logged and the third finding posted.
    EXPECT_THAT(lines[1], ::testing::StartsWith(c.endsRun ? "ERROR: You have exceeded a secondary rate limit"
                                                          : "ERROR: Error while creating PR review comment"))
        << c.name;
  }
}

TEST_F(WorkflowTest, RateLimitErrorValueHasTheTextACreateReports) {
  state_.Notewright.Issues = {StringIssue("first")};
  FreshPullRequest();
  github_.On(Route::kCreateReviewComment, {{403, ErrorJSON(kRateLimitMessage)}});
  Status s = CreateComments();
  ASSERT_FALSE(s.has_value());
  // Ties apiLimitError() to the scripted message: changing the wording of one alone fails here.
  EXPECT_EQ(s.error().Text(), apiLimitError().Text());
}

TEST_F(WorkflowTest, PullRequestLookupFailures) {
  struct Case {
    const char* name;
    Answer answer;
    // The error value the failure must be recognised as through Is(); null where the text alone is
    // compared.
    const Error* wraps;
    std::string text;
  };
  const Case cases[] = {
      {"401",
       {401, ErrorJSON("Bad credentials")},
       &authenticationFailErr(),
       "authentication failure - please check if the value configured for \"github.user.token\" is valid: "
       "Bad credentials: Received unexpected response status code '401 Unauthorized' from GitHub API"},
      {"403",
       {403, ErrorJSON("Forbidden")},
       &authorizationFailErr(),
       "authorization failure - please check if the value configured for \"github.user.token\" has "
       "appropriate permissions: Forbidden: Received unexpected response status code '403 Forbidden' from "
       "GitHub API"},
      {"404",
       {404, ErrorJSON("Not Found")},
       nullptr,
       "Get Pull Request '7' of 'o/r' error: Not Found: Received unexpected response status code '404 Not "
       "Found' from GitHub API"},
  };
  for (const Case& c : cases) {
    github_ = ScriptedGitHub();
    // Only the lookup is scripted, because its failure has to end the run before any listing; the
    // call count of 1 at the end of the loop confirms that.
    github_.On(Route::kGetPullRequest, {c.answer});
    Status s = CreateComments();
    // ASSERT leaves the test here on an unexpected success, since the checks that follow read
    // error().
    ASSERT_FALSE(s.has_value()) << c.name;
    EXPECT_EQ(s.error().Text(), c.text) << c.name;
    if (c.wraps) {
      EXPECT_TRUE(s.error().Is(*c.wraps)) << c.name;
    }
    EXPECT_EQ(github_.calls().size(), 1u) << c.name;
  }

  // No answer at all is not a token problem.
  github_ = ScriptedGitHub();
  github_.On(Route::kGetPullRequest, {Unreachable()});
  Status s = CreateComments();
  ASSERT_FALSE(s.has_value());
  // Only the start is compared: what follows the URL is the description of the failed request,
  // which this test leaves open.
  EXPECT_THAT(s.error().Text(), ::testing::StartsWith("Get Pull Request '7' of 'o/r' error: Get "
                                                      "\"https://ghe.example.com/api/v3/repos/o/r/pulls/7\": "));
  EXPECT_FALSE(s.error().Is(authenticationFailErr()) || s.error().Is(authorizationFailErr()));
}

TEST_F(WorkflowTest, ResolutionErrorEndsTheRunWithNothingPosted) {
  NotewrightIssue odd = StringIssue("x");
  // Neither "string" nor "table", the two types the builders produce.
  odd.CommentType = "markdown";
  // The valid finding stands first on purpose: if types were checked one at a time while posting,
  // s1 would already be on GitHub when the odd one was reached.
  state_.Notewright.Issues = {StringIssue("s1"), odd};
  github_.On(Route::kGetPullRequest, {{200, testing::PullRequestJSON("abc")}});
  EXPECT_EQ(RunWorkflow(), 1);
  EXPECT_THAT(logs_.Lines(), ElementsAre("ERROR: Unknown comment type markdown from lint"));
  // The single call is the pull-request lookup; the types are checked after it and before the
  // threads and comments are listed, which is why those routes have no answers here.
  EXPECT_EQ(github_.calls().size(), 1u);
}

}  // namespace
}  // namespace nw::notewright
