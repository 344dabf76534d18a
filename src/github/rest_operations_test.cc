// The REST operations against a loopback server, through the real client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "apiclient/client.h"
#include "github/github.h"
#include "github/operations_testing.h"

namespace nw::github {
namespace {

using testing::CannedResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LoopbackServer;
using testing::NewClient;
using testing::ReadTestdata;
using ::testing::StartsWith;

// Runs the REST operations through the real client against a loopback server that gives canned
// answers, then checks both sides: the request the server recorded and the result the caller got.
// Most tests are tables whose cases get a server and client of their own, so one case's requests
// never count in another's. The answer is queued before the call, and the recorded requests are
// read after it. Further tests cover names that must not change the path, how error texts are put
// together, and a call that gets no answer.
constexpr std::string_view kOwner = "hub4j-test-org";
constexpr std::string_view kRepo = "github-api";
// The Authorization checks and the case that echoes the token spell this value out, so a change
// here has to be made there too.
constexpr std::string_view kToken = "ghp_token123";

// Every operation seen through the same result form.
using Call = std::function<Status(apiclient::APIClientImpl&)>;

// Drops the pull request and keeps success or error, so that the read fits Call like the
// operations that return Status. The number 486 is fixed here and appears in the targets the
// tables expect.
Status GetPR(apiclient::APIClientImpl& c, std::string_view owner, std::string_view repo) {
  Result<GithubPullRequest> r = GitHubGetPullRequest(c, owner, repo, kToken, 486);
  if (!r) return Fail(r.error());
  return {};
}

// Pins method, target, body and headers exactly, so a change to what goes over the wire shows up
// here even when the call still succeeds.
TEST(RestOperationsTest, SendTheDocumentedRequests) {
  struct Case {
    const char* name;
    Call call;
    CannedResponse answer;
    const char* method;
    const char* target;
    std::string body;  // empty: no body and no Content-Type
  };
  // The expected JSON bodies end in a newline, which the client sends after the object; the
  // comparison is byte for byte.
  const Case cases[] = {
      {"get pull request",
       [](auto& c) { return GetPR(c, kOwner, kRepo); },
       {200, ReadTestdata("pull_request.json")},
       "GET",
       "/repos/hub4j-test-org/github-api/pulls/486",
       ""},
      // The comment text keeps its HTML comment marker, escaped HTML-safe;
      // "line" is a number; keys go out sorted.
      {"create review comment",
       [](auto& c) {
         // No start line is passed, and the expected body has no "start_line", "start_side" or
         // "side": the operation adds those three only for a start line above 0.
         return GitHubCreatePRReviewComment(c, kOwner, kRepo, kToken, 484, "<!-- uid -->\nA single line review comment",
                                            "07374fe73aff1c2024a8d4114b32406c7a8e89b7", "README.md", 2);
       },
       {201, ReadTestdata("review_comment_created.json")},
       "POST",
       "/repos/hub4j-test-org/github-api/pulls/484/comments",
       R"({"body":"\u003c!-- uid --\u003e\nA single line review comment",)"
       R"("commit_id":"07374fe73aff1c2024a8d4114b32406c7a8e89b7","line":2,"path":"README.md"})"
       "\n"},
      {"create issue comment",
       [](auto& c) { return GitHubCreateIssueComment(c, kOwner, kRepo, kToken, 15, "Some comment"); },
       {201, ReadTestdata("issue_comment_created.json")},
       "POST",
       "/repos/hub4j-test-org/github-api/issues/15/comments",
       "{\"body\":\"Some comment\"}\n"},
      // PATCH to the comment's own path, which holds no pull request number.
      {"update issue comment",
       [](auto& c) { return GitHubUpdateIssueComment(c, kOwner, kRepo, kToken, 255559982, "A test comment update"); },
       {200, ReadTestdata("issue_comment_updated.json")},
       "PATCH",
       "/repos/hub4j-test-org/github-api/issues/comments/255559982",
       "{\"body\":\"A test comment update\"}\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    server.Answer(tc.answer);
    auto client = NewClient(server.URL());
    // Stops the test here, since the client is dereferenced below.
    ASSERT_NE(client, nullptr);

    Status r = tc.call(*client);
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // success.
    EXPECT_TRUE(r.has_value()) << r.error().Text();

    auto reqs = server.Requests();
    // Guards the reqs[0] reads below, and also shows that a successful call sends exactly one
    // request.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, tc.method);
    EXPECT_EQ(reqs[0].target, tc.target);
    EXPECT_EQ(reqs[0].body, tc.body);
    EXPECT_THAT(reqs[0].HeaderValues("Accept"), ElementsAre("application/vnd.github+json"));
    EXPECT_THAT(reqs[0].HeaderValues("X-GitHub-Api-Version"), ElementsAre("2022-11-28"));
    EXPECT_THAT(reqs[0].HeaderValues("Authorization"), ElementsAre("Bearer ghp_token123"));
    // An empty expected body stands for no payload at all, as in the GET case, and then the header
    // must be missing rather than empty.
    if (tc.body.empty()) {
      EXPECT_THAT(reqs[0].HeaderValues("Content-Type"), IsEmpty());
    } else {
      EXPECT_THAT(reqs[0].HeaderValues("Content-Type"), ElementsAre("application/json"));
    }
  }
}

// Checks that values reach the right members, which the request test above does not look at, as
// GetPR throws the record away.
TEST(RestOperationsTest, GetPullRequestReadsGitHubsAnswer) {
  LoopbackServer server;
  server.Answer({200, ReadTestdata("pull_request.json")});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  Result<GithubPullRequest> r = GitHubGetPullRequest(*client, kOwner, kRepo, kToken, 486);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->ID, 3207704845);  // beyond 32 bits
  EXPECT_EQ(r->Number, 486);
  EXPECT_EQ(r->State, "open");
  EXPECT_EQ(r->Title, "markReadyForReview");
  // The head, not the base, which carries a "sha" of its own.
  EXPECT_EQ(r->Head.SHA, "07374fe73aff1c2024a8d4114b32406c7a8e89b7");
  EXPECT_EQ(r->Head.Ref, "test/stable");
  EXPECT_EQ(r->Head.Label, "hub4j-test-org:test/stable");
}

// The hex digits of percent escapes in upper case (both cases mean the same).
std::string UpperCaseEscapes(std::string s) {
  // Writing the bound as i + 2 < size avoids the wrap-around of size() - 2 on short strings and
  // keeps both digits in range. For "%2f" the loop runs once at i = 0 and gives "%2F"; for "a%2"
  // it stops before the "%" and leaves the cut escape as it is.
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    if (s[i] != '%') continue;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char may hold.
    s[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
    s[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 2])));
  }
  return s;
}

// Owner and repo come from the caller and are joined into a path, so a "/", "?" or "#" inside them
// must not start a new segment, a query or a fragment.
TEST(RestOperationsTest, OwnerAndRepoStayOnePathSegmentEach) {
  LoopbackServer server;
  // One answer is enough: the calls after the first are expected to fail before they reach the
  // server.
  server.Answer({200, R"({"id": 1, "number": 1})"});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);
  // The repo name holds each of the risky characters and a ".." between slashes. With "/" escaped
  // as %2F the dots are plain text inside one segment, so they may stay unescaped.
  Result<GithubPullRequest> ok = GitHubGetPullRequest(*client, "a b", "x/../y?z#f", kToken, 1);
  EXPECT_TRUE(ok.has_value()) << ok.error().Text();
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(UpperCaseEscapes(reqs[0].target), "/repos/a%20b/x%2F..%2Fy%3Fz%23f/pulls/1");

  // Names a joined path would read as a missing segment or a step up are
  // refused before anything is sent.
  struct Case {
    const char* owner;
    const char* repo;
    const char* error;
  };
  const Case refused[] = {
      {"", "r", "Get the details of a pull request: invalid path segment \"\""},
      {"..", "r", "Get the details of a pull request: invalid path segment \"..\""},
      {"o", ".", "Get the details of a pull request: invalid path segment \".\""},
  };
  for (const Case& tc : refused) {
    SCOPED_TRACE(tc.error);
    Result<GithubPullRequest> r = GitHubGetPullRequest(*client, tc.owner, tc.repo, kToken, 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), tc.error);
    // Code 0 means that no HTTP answer stands behind the error.
    EXPECT_EQ(r.error().Code(), 0);
  }
  // The operations that return Status refuse through notSent, a different path from the read
  // above, so one of them is checked as well.
  Status upd = GitHubUpdateIssueComment(*client, "o", "..", kToken, 5, "x");
  ASSERT_FALSE(upd.has_value());
  EXPECT_EQ(upd.error().Text(), "Update the issue comment body: invalid path segment \"..\"");
  // Still the single request of the first call, after four refused ones: three from the table and
  // this update.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Covers the two forms of ComposeError: GitHub's message, ": " and the client's error, or the
// client's error alone when the message is empty or missing.
TEST(RestOperationsTest, ErrorsJoinGitHubsMessageAndTheClientError) {
  struct Case {
    const char* name;
    CannedResponse answer;
    std::string error;  // exact, or the start when `prefixOnly`
    // Set where the text ends in the decoder's own wording, which the test does not pin.
    bool prefixOnly = false;
  };
  // In the huge case 1 << 20 bytes are sent, which is the 1048576 named in the expected text, and
  // the first 4096 are kept. In the undecodable success case "id" is a string where a number is
  // expected.
  const Case cases[] = {
      {"404 with a message",
       {404, R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest"})"},
       "Not Found: Received unexpected response status code '404 Not Found' from GitHub API"},
      {"401 as GitHub sends it",
       {401, ReadTestdata("bad_credentials.json")},
       "Bad credentials: Received unexpected response status code '401 Unauthorized' from GitHub API"},
      {"empty message",
       {403, R"({"message":""})"},
       "Received unexpected response status code '403 Forbidden' from GitHub API"},
      {"no message",
       {500, R"({"documentation_url":"https://docs.github.com/rest"})"},
       "Received unexpected response status code '500 Internal Server Error' from GitHub API"},
      {"success body that does not decode",
       {200, R"({"id":"3207704845","number":486})"},
       "Get the details of a pull request - error decoding data for response: ",
       true},
      // A message of any length carries a few KB into the error, marked as cut.
      {"huge message",
       {500, R"({"message":")" + std::string(1 << 20, 'x') + R"("})"},
       std::string(4096, 'x') + " [... cut, 1048576 bytes in all]: Received unexpected response status code "
                                "'500 Internal Server Error' from GitHub API"},
      // "%5Cu0067" once read: the token's "g", written as a JSON escape
      // whose backslash is percent-encoded.
      {"a message echoing the token in escapes",
       {401, R"({"message":"Bad credentials \u0025\u0035Cu0067hp_token123"})"},
       "Bad credentials ***: Received unexpected response status code '401 Unauthorized' from GitHub API"},
      {"error body that does not fully decode keeps the message",
       {404, R"({"message":"Not Found","errors":"none"})"},
       "Not Found: Received unexpected response status code '404 Not Found' from GitHub API: Get the details of a "
       "pull request - error decoding data for response: ",
       true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    server.Answer(tc.answer);
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    Result<GithubPullRequest> r = GitHubGetPullRequest(*client, kOwner, kRepo, kToken, 486);
    ASSERT_FALSE(r.has_value());
    if (tc.prefixOnly) {
      EXPECT_THAT(r.error().Text(), StartsWith(tc.error));
      // The text must go on after the prefix, so that an error ending in a bare ": " with no
      // reason fails the test.
      EXPECT_GT(r.error().Text().size(), tc.error.size());
    } else {
      EXPECT_EQ(r.error().Text(), tc.error);
    }
    // The HTTP status is kept whatever went wrong, so the success body that does not decode gives
    // an error with code 200. A caller cannot take a 2xx code on an error as success.
    EXPECT_EQ(r.error().Code(), tc.answer.status);
  }
}

// Checks when outsideDiff swaps GitHub's message for the fixed text: status 422, and the line's
// name in the field or message of the first entry.
TEST(RestOperationsTest, ReviewCommentOutsideTheDiff) {
  // Written out instead of using kOutsideDiffError, so that a change to the constant's wording is
  // noticed here. PlacementRefused recognises the error by this text.
  constexpr const char* kOutside = "the issue was discovered outside the diff for this Pull Request";
  constexpr const char* kComposed =
      "Validation Failed: Received unexpected response status code '422 Unprocessable Entity' from "
      "GitHub API";
  struct Case {
    const char* name;
    CannedResponse answer;
    const char* error;
  };
  // In the case with two entries the first names end_commit_oid and the second the line; only the
  // front entry is searched, so the composed error comes back. The 400 case names the line too,
  // but its status rules it out before the entries are read.
  const Case cases[] = {
      // GitHub names the line in "field" and says "could not be resolved".
      {"line named in the field",
       {422,
        R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment",)"
        R"("code":"custom","field":"pull_request_review_thread.line","message":"could not be resolved"}],)"
        R"("documentation_url":"https://docs.github.com/rest/pulls/comments#create-a-review-comment-for-a-pull-request"})"},
       kOutside},
      {"line named in the message",
       {422,
        R"({"message":"Validation Failed","errors":[{"message":"pull_request_review_thread.line must be part of the diff"}]})"},
       kOutside},
      {"only the first entry counts",
       {422,
        R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom",)"
        R"("field":"pull_request_review_thread.end_commit_oid","message":"pull_request_review_thread.end_commit_oid is not part of the pull request"},)"
        R"({"resource":"PullRequestReviewComment","code":"missing_field","field":"pull_request_review_thread.line"}]})"},
       kComposed},
      {"empty error list", {422, R"({"message":"Validation Failed","errors":[]})"}, kComposed},
      {"no error list", {422, R"({"message":"Validation Failed"})"}, kComposed},
      {"not a 422",
       {400, R"({"message":"Problems parsing JSON","errors":[{"field":"pull_request_review_thread.line"}]})"},
       "Problems parsing JSON: Received unexpected response status code '400 Bad Request' from GitHub API"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    server.Answer(tc.answer);
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    // The canned answer decides the outcome, not the line number 99.
    Status r = GitHubCreatePRReviewComment(*client, kOwner, kRepo, kToken, 484, "body",
                                           "07374fe73aff1c2024a8d4114b32406c7a8e89b7", "README.md", 99);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), tc.error);
    // The fixed text replaces the whole error, so the status has to be attached to it again.
    // PlacementRefused depends on that: it returns false for a code other than 422 before it
    // compares the text.
    EXPECT_EQ(r.error().Code(), tc.answer.status);
  }
}

// Runs all four operations against an address that gives no answer, as each builds its own request
// and passes the client's error up.
TEST(RestOperationsTest, TransportFailureHasStatusZero) {
  const std::string base = testing::UnusedLoopbackURL();
  auto client = NewClient(base);
  ASSERT_NE(client, nullptr);
  struct Case {
    Call call;
    std::string start;  // the client's error names the method and URL first
  };
  // The expected starts are built at run time because they contain the base URL. The method
  // appears as "Get", "Post" or "Patch" here, not in the upper case sent on the wire.
  const Case cases[] = {
      {[](auto& c) { return GetPR(c, kOwner, kRepo); },
       "Get \"" + base + "/repos/hub4j-test-org/github-api/pulls/486\": "},
      {[](auto& c) { return GitHubCreatePRReviewComment(c, kOwner, kRepo, kToken, 1, "b", "sha", "f", 1); },
       "Post \"" + base + "/repos/hub4j-test-org/github-api/pulls/1/comments\": "},
      {[](auto& c) { return GitHubCreateIssueComment(c, kOwner, kRepo, kToken, 1, "b"); },
       "Post \"" + base + "/repos/hub4j-test-org/github-api/issues/1/comments\": "},
      {[](auto& c) { return GitHubUpdateIssueComment(c, kOwner, kRepo, kToken, 1, "b"); },
       "Patch \"" + base + "/repos/hub4j-test-org/github-api/issues/comments/1\": "},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.start);
    Status r = tc.call(*client);
    ASSERT_FALSE(r.has_value());
    // With no answer there is no status to report, and GitHub's message stays empty, so
    // ComposeError returns the client's error as it is.
    EXPECT_EQ(r.error().Code(), 0);
    // The client's error goes up unchanged: nothing in front of it.
    EXPECT_THAT(r.error().Text(), StartsWith(tc.start));
  }
}

}  // namespace
}  // namespace nw::github
