// Listing a pull request's files and creating a review, against a loopback
// server through the real client.

#include "github/review_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apiclient/client.h"
#include "base/format.h"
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

// The expected Authorization headers and the echoed token in the refusal cases spell this value
// out as literals, so changing it here means changing them too.
constexpr std::string_view kToken = "ghp_token123";

// A page of `n` files named f<first>..; a Link header naming a next page
// when `next` is set.
CannedResponse FilesPage(int first, int n, bool next, const std::string& base) {
  std::string body = "[";
  for (int i = first; i < first + n; ++i) {
    // The comma goes before every entry but the first, so one file gives no comma and n = 0 gives
    // the empty list "[]".
    if (i > first) body += ",";
    // In the raw string the \n of the patch stays a two-character JSON escape. The client decodes
    // it, which is why the listing test compares the patch with real line breaks.
    body += Sprintf(R"({"sha":null,"filename":"f%d","status":"modified","additions":1,"deletions":0,"changes":1,)"
                    R"("patch":"@@ -1 +1,2 @@\n a\n+b"})",
                    i);
  }
  body += "]";
  CannedResponse r{200, body};
  // This path differs on purpose from the /repos/o/r/... path that the listing builds itself. A
  // listing that followed the link would show up in the recorded request targets.
  const std::string url = base + "/repositories/1000/pulls/5/files?per_page=100&page=";
  if (next) {
    // Next is page 2 and last is page 9 whatever page is being served. That is enough because the
    // listing counts pages itself and reads from the header only whether a next relation exists.
    r.headers.emplace_back("Link", Sprintf("<%s2>; rel=\"next\", <%s9>; rel=\"last\"", url, url));
  } else {
    // The final page still has a Link header, so the listing has to stop because the next relation
    // is missing, not because the header is.
    r.headers.emplace_back("Link", Sprintf("<%s1>; rel=\"first\", <%s1>; rel=\"prev\"", url, url));
  }
  return r;
}

TEST(ReviewOperationsTest, ListFilesReadsGitHubsAnswer) {
  LoopbackServer server;
  server.Answer({200, ReadTestdata("pull_request_files_example.json")});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  auto files = GitHubListPullRequestFiles(*client, "octocat", "Hello-World", kToken, 12);
  ASSERT_TRUE(files) << files.error().Text();
  EXPECT_TRUE(files->Complete);
  ASSERT_EQ(files->Files.size(), 1u);
  EXPECT_EQ(files->Files[0].Filename, "file1.txt");
  EXPECT_EQ(files->Files[0].Status, "added");
  // Patch is an optional, so this comparison also fails when the patch is absent.
  EXPECT_EQ(files->Files[0].Patch, "@@ -132,7 +132,7 @@ module Test @@ -1000,7 +1000,7 @@ module Test");

  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  // The listing sets per_page before page, yet the target has them sorted by name. The expected
  // targets in these tests rely on that order.
  EXPECT_EQ(reqs[0].target, "/repos/octocat/Hello-World/pulls/12/files?page=1&per_page=100");
  EXPECT_EQ(reqs[0].body, "");
  EXPECT_THAT(reqs[0].HeaderValues("Accept"), ElementsAre("application/vnd.github+json"));
  EXPECT_THAT(reqs[0].HeaderValues("X-GitHub-Api-Version"), ElementsAre("2022-11-28"));
  EXPECT_THAT(reqs[0].HeaderValues("Authorization"), ElementsAre("Bearer ghp_token123"));
  EXPECT_THAT(reqs[0].HeaderValues("Content-Type"), IsEmpty());
}

TEST(ReviewOperationsTest, ListFilesReadsEveryPageAndTellsAFileWithoutPatch) {
  LoopbackServer server;
  server.Answer(FilesPage(0, 100, true, server.URL()));
  server.Answer(FilesPage(100, 100, true, server.URL()));
  // A binary file comes without "patch"; the last page has no next link.
  CannedResponse last{200, R"([{"sha":"1","filename":"logo.png","status":"added","additions":0,"deletions":0,)"
                           R"("changes":0}])"};
  // Only a first relation is named here, so this third answer ends the listing although its header
  // is not empty.
  last.headers.emplace_back("Link", "<" + server.URL("/x?page=1") + ">; rel=\"first\"");
  server.Answer(last);
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  auto files = GitHubListPullRequestFiles(*client, "o", "r", kToken, 5);
  ASSERT_TRUE(files) << files.error().Text();
  EXPECT_TRUE(files->Complete);
  // Two full pages and the single binary file: 100 + 100 + 1.
  ASSERT_EQ(files->Files.size(), 201u);
  EXPECT_EQ(files->Files[0].Filename, "f0");
  // Index 199 is the last file of the second page, so this and the next page's file at index 200
  // show that pages are appended in order with nothing lost at the seam.
  EXPECT_EQ(files->Files[199].Filename, "f199");
  EXPECT_EQ(files->Files[0].Patch, "@@ -1 +1,2 @@\n a\n+b");
  EXPECT_EQ(files->Files[200].Filename, "logo.png");
  // A missing "patch" has to stay distinct from an empty one, so the optional itself is checked
  // rather than its text.
  EXPECT_FALSE(files->Files[200].Patch.has_value());

  // The pages are counted here; the host and path of GitHub's Link URLs are
  // never followed.
  std::vector<std::string> targets;
  for (const auto& r : server.Requests()) targets.push_back(r.target);
  EXPECT_THAT(targets, ElementsAre("/repos/o/r/pulls/5/files?page=1&per_page=100",
                                   "/repos/o/r/pulls/5/files?page=2&per_page=100",
                                   "/repos/o/r/pulls/5/files?page=3&per_page=100"));
}

// GitHub lists at most 3000 files, and its 30th page then has no next link:
// a listing that reached the limit may have left files out, one that ends
// short of it has not.
TEST(ReviewOperationsTest, ListFilesStopsAtGitHubsPageLimitAndSaysSo) {
  struct Case {
    const char* name;
    int lastPageFiles;  // files on the 30th page
    bool lastHasNext;   // whether the 30th page links to a 31st
    bool complete;
  };
  const Case cases[] = {
      {"a next link past the page limit", 100, true, false},
      {"GitHub's limit: the 30th page full and without a next link", 100, false, false},
      {"one file short of the limit", 99, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server, so the request count checked below starts from zero and no
    // unused answer leaks into the next case.
    LoopbackServer server;
    // Serves pages 1 to 29, all full and with a next link. The last of them has p = 28 and starts
    // at file 2800.
    for (int p = 0; p + 1 < kMaxFilePages; ++p) server.Answer(FilesPage(p * 100, 100, true, server.URL()));
    // The 30th page starts at file 2900. With 100 files the total is 3000, which is not below
    // kMaxListedFiles, so Complete is false even without a next link; with 99 it is 2999 and the
    // listing counts as complete.
    server.Answer(FilesPage((kMaxFilePages - 1) * 100, c.lastPageFiles, c.lastHasNext, server.URL()));
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);

    auto files = GitHubListPullRequestFiles(*client, "o", "r", kToken, 5);
    ASSERT_TRUE(files) << files.error().Text();
    EXPECT_EQ(files->Complete, c.complete);
    EXPECT_EQ(files->Files.size(), static_cast<size_t>((kMaxFilePages - 1) * 100 + c.lastPageFiles));
    // Exactly 30 requests also in the case whose last page names a next one: the page limit ends
    // the loop before a 31st request.
    EXPECT_EQ(server.Requests().size(), static_cast<size_t>(kMaxFilePages));
  }
}

TEST(ReviewOperationsTest, ListFilesFailsOnAnyFailedPage) {
  struct Case {
    const char* name;
    std::vector<CannedResponse> answers;  // after a first page with a next link
    std::string error;
    // The default lets the rows that compare the whole text leave this out.
    bool prefixOnly = false;
  };
  const Case cases[] = {
      {"422 on the second page",
       {{422, R"({"message":"Validation Failed","errors":[{"code":"invalid"}],"documentation_url":"x"})"}},
       "Validation Failed: Received unexpected response status code '422 Unprocessable Entity' from GitHub API"},
      {"503 without a message",
       {{503, R"({"code":"unavailable"})"}},
       "Received unexpected response status code '503 Service Unavailable' from GitHub API"},
      {"a page that is not a list",
       {{200, R"({"filename":"f"})"}},
       "List the files of a pull request - error decoding data for response: ",
       true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    // The first page succeeds, so the failure comes when 100 files have already been read. The
    // result must still be an error and not those 100 files.
    server.Answer(FilesPage(0, 100, true, server.URL()));
    for (const CannedResponse& a : tc.answers) server.Answer(a);
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    auto files = GitHubListPullRequestFiles(*client, "o", "r", kToken, 5);
    ASSERT_FALSE(files);
    // The text after this prefix comes from the JSON decoder, so the test does not tie itself to
    // its wording.
    if (tc.prefixOnly) {
      EXPECT_THAT(files.error().Text(), StartsWith(tc.error));
    } else {
      EXPECT_EQ(files.error().Text(), tc.error);
    }
  }
  // A repository named ".." is refused while the path is built, before any request. No server is
  // needed, and an attempt to connect would give a different error text from the one expected.
  auto client = NewClient(testing::UnusedLoopbackURL());
  ASSERT_NE(client, nullptr);
  auto files = GitHubListPullRequestFiles(*client, "o", "..", kToken, 5);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().Text(), "List the files of a pull request: invalid path segment \"..\"");
}

TEST(ReviewOperationsTest, CreateReviewSendsOneSubmittedReviewWithItsComments) {
  LoopbackServer server;
  server.Answer({200, ReadTestdata("review_created_example.json")});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  // Neither draft sets StartLine, so it stays 0 and the expected body has no "start_line" or
  // "start_side".
  Status r = GitHubCreatePRReview(*client, "octocat", "Hello-World", kToken, 12, "ecdd80bb", "2 findings",
                                  {{"src/a.cc", 10, "<!-- u1 -->\nFirst"}, {"docs/b.md", 3, "Second"}});
  EXPECT_TRUE(r.has_value()) << r.error().Text();

  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/repos/octocat/Hello-World/pulls/12/reviews");
  // Keys sorted, "line" a number, the comment text escaped HTML-safe.
  EXPECT_EQ(reqs[0].body, R"({"body":"2 findings","comments":[)"
                          R"({"body":"\u003c!-- u1 --\u003e\nFirst","line":10,"path":"src/a.cc","side":"RIGHT"},)"
                          R"({"body":"Second","line":3,"path":"docs/b.md","side":"RIGHT"}],)"
                          R"("commit_id":"ecdd80bb","event":"COMMENT"})"
                          "\n");
  EXPECT_THAT(reqs[0].HeaderValues("Content-Type"), ElementsAre("application/json"));
  EXPECT_THAT(reqs[0].HeaderValues("X-GitHub-Api-Version"), ElementsAre("2022-11-28"));
  EXPECT_THAT(reqs[0].HeaderValues("Authorization"), ElementsAre("Bearer ghp_token123"));
}

TEST(ReviewOperationsTest, RefusedReviewsCarryGitHubsReasons) {
  struct Case {
    const char* name;
    CannedResponse answer;
    const char* error;
  };
  // The expected text is GitHub's message, the reasons joined by "; ", then the client's error,
  // with ": " between the parts. For the reasons given as objects, the first yields its message
  // "one", the second has no message and yields its field "two", and the empty one is skipped,
  // hence "one; two". Without a message the text starts with the reasons.
  const Case cases[] = {
      // The reviews endpoint lists its reasons as plain strings.
      {"line outside the diff",
       {422, ReadTestdata("review_refused.json")},
       "Unprocessable Entity: Pull request review thread line must be part of the diff, Pull request review "
       "thread start line must be part of the same hunk as the line., and Pull request review thread diff hunk "
       "can't be blank: Received unexpected response status code '422 Unprocessable Entity' from GitHub API"},
      {"reasons as objects",
       {422, R"({"message":"Validation Failed","errors":[{"code":"custom","message":"one"},{"field":"two"},{}]})"},
       "Validation Failed: one; two: Received unexpected response status code '422 Unprocessable Entity' from "
       "GitHub API"},
      {"reasons without a message",
       {422, R"({"errors":["only reason"]})"},
       "only reason: Received unexpected response status code '422 Unprocessable Entity' from GitHub API"},
      // A reason is read from its JSON text after the answer was decoded:
      // "%5Cu0067" only then, the token's "g" written as a JSON escape whose
      // backslash is percent-encoded.
      {"a reason echoing the token in escapes",
       {422, R"({"message":"Unprocessable Entity","errors":["token \u0025\u0035Cu0067hp_token123 refused"]})"},
       "Unprocessable Entity: token *** refused: Received unexpected response status code '422 Unprocessable "
       "Entity' from GitHub API"},
      {"secondary rate limit",
       {403, R"({"message":"You have exceeded a secondary rate limit and have been temporarily blocked from )"
             R"(content creation. Please retry your request again later.","documentation_url":"x"})"},
       "You have exceeded a secondary rate limit and have been temporarily blocked from content creation. Please "
       "retry your request again later.: Received unexpected response status code '403 Forbidden' from GitHub API"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    server.Answer(tc.answer);
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    Status r = GitHubCreatePRReview(*client, "o", "r", kToken, 1, "sha", "b", {{"f", 1, "c"}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), tc.error);
    // The HTTP status has to survive the composing of the text, so that a caller can tell a 403
    // from a 422 without parsing the message.
    EXPECT_EQ(r.error().Code(), tc.answer.status);
  }
}

TEST(ReviewOperationsTest, LinkHeaderNextRelation) {
  struct Case {
    const char* link;
    bool next;
  };
  // Parameters are read only between a ">" and the next "<", and the value of rel is split at
  // blanks and compared word by word. So "prev next" matches by its second word, "nextpage" does
  // not match, and title="next" is passed over because its name is not rel. The name matches in
  // either case, the quotes are optional, and a link without its closing ">" gives false.
  const Case cases[] = {
      {"", false},
      {R"(<https://api.github.com/resource?page=2>; rel="next", <https://api.github.com/resource?page=5>; rel="last")",
       true},
      {R"(<https://api.github.com/resource?page=1>; rel="prev", <https://api.github.com/resource?page=1>; rel="first")",
       false},
      {R"(<https://x/?a=1,rel="next">; rel="last")", false},  // inside the URL it is no parameter
      {R"(<https://x/?page=2>;rel=next)", true},
      {R"(<https://x/?page=2>; REL="prev next")", true},
      {R"(<https://x/?page=2>; rel="nextpage")", false},
      {R"(<https://x/?page=2>; title="next"; rel="last")", false},
      {R"(<https://x/?page=2)", false},
  };
  // The link is printed on failure to tell which row it was, and EXPECT lets the remaining rows
  // run.
  for (const Case& tc : cases) EXPECT_EQ(LinkHasNext(tc.link), tc.next) << tc.link;
}

}  // namespace
}  // namespace nw::github
