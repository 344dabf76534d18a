// The fake's file listing and review creation, through real HTTP on loopback.

#include "fake_github/review_routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "fake_github/test_fixture.h"

namespace nw::fake_github {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The kSeed pull request plus a seeded patch, a file without one, and a
// second pull request that the bot's account opened itself.
constexpr std::string_view kFilesSeed = R"({
  "tokens": {"bot-token": "nw-bot", "alice-token": "alice"},
  "pulls": [{
    "owner": "acme", "repo": "widgets", "number": 7, "headSha": "abc123", "commits": ["old1"],
    "diff": {"src/a.cc": [10, 11, 12, 20], "src/b.cc": [3]},
    "patches": {"src/b.cc": "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c", "logo.png": ""}
  }, {
    "owner": "acme", "repo": "widgets", "number": 8, "author": "nw-bot", "diff": {"x.cc": [1]}
  }]
})";

// Gives each test a fresh seed of two pull requests: number 7, open to every event, and number 8,
// whose author is the account the tests post as.
class FakeGithubReviews : public FakeGithubTest {
 protected:
  void SetUp() override {
    // The base must run first, since server_ is used right after it. Seed then replaces the whole
    // state with kFilesSeed.
    FakeGithubTest::SetUp();
    Status seeded = server_->Seed(kFilesSeed);
    // A fatal failure in SetUp keeps the test body from running against the wrong state.
    ASSERT_TRUE(seeded) << seeded.error().Text();
  }

  httplib::Result PostReview(const std::string& body, int number = 7) {
    return client_->Post(("/repos/acme/widgets/pulls/" + std::to_string(number) + "/reviews").c_str(), Auth(), body,
                         "application/json");
  }
};

TEST_F(FakeGithubReviews, ListsChangedFilesWithTheirPatches) {
  // State() returns a copy, so PatchFor can be tried on it directly, without HTTP. Index 0 is pull
  // request 7.
  PullRequest pr = server_->State().Pulls.at(0);
  // Runs of consecutive diff lines become hunks of added lines; the base
  // side of a later hunk is shifted by the lines added before it.
  EXPECT_EQ(PatchFor(pr, "src/a.cc"), "@@ -9,0 +10,3 @@\n+line 10\n+line 11\n+line 12\n@@ -16,0 +20,1 @@\n+line 20");
  // This file has both a diff line and a patch in the seed; the patch is returned as it stands.
  EXPECT_EQ(PatchFor(pr, "src/b.cc"), "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c");
  EXPECT_EQ(PatchFor(pr, "logo.png"), "");

  auto res = client_->Get("/repos/acme/widgets/pulls/7/files", Auth());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  // All three files fit on one page, so there is no other page to link to.
  EXPECT_FALSE(res->has_header("Link"));
  // Path order; the file seeded with an empty patch comes without "patch".
  const std::string& b = res->body;
  const size_t logo = b.find(R"("filename":"logo.png")"), a = b.find(R"("filename":"src/a.cc")"),
               bcc = b.find(R"("filename":"src/b.cc")");
  ASSERT_NE(logo, std::string::npos);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(bcc, std::string::npos);
  EXPECT_LT(logo, a);
  EXPECT_LT(a, bcc);
  // The slice runs from one "filename" key to the next. "patch" follows "filename" within an
  // entry, so the slice holds the patch of logo.png if there were one, but not yet that of
  // src/a.cc.
  EXPECT_EQ(b.substr(logo, a - logo).find("\"patch\""), std::string::npos) << b;
  // In a raw string \n is a backslash and an n, which is how the newline looks once escaped in the
  // JSON body.
  EXPECT_THAT(b, HasSubstr(R"("patch":"@@ -1,3 +1,3 @@\n a\n-b\n+B\n c")"));
  // Counts for the seeded patch of src/b.cc: one '+' line and one '-' line, 2 changes in all.
  EXPECT_THAT(b, HasSubstr(R"("status":"modified","additions":1,"deletions":1,"changes":2)"));

  res = client_->Get("/repos/acme/widgets/pulls/7/files?per_page=2", Auth());
  ASSERT_TRUE(res);
  // Three files at two per page leave one for page 2, and the link must keep the page size of the
  // request.
  EXPECT_THAT(res->get_header_value("Link"),
              HasSubstr("/repos/acme/widgets/pulls/7/files?per_page=2&page=2>; rel=\"next\""));
  // No pull request 9 is seeded.
  res = client_->Get("/repos/acme/widgets/pulls/9/files", Auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

// As GitHub: at most 3000 entries (30 pages of 100, the last without a next
// link), a repeated entry after the others with its own patch, and the pull
// request counting every changed file.
TEST_F(FakeGithubReviews, ListsAtMostGitHubsLimitAndRepeatedEntries) {
  std::string diff;
  // Starting at 10000 gives all names five digits, so path order is also number order and the last
  // entry within the limit can be worked out: index 2999 is f12999.
  for (int i = 0; i < 3005; ++i) diff += Sprint(i ? "," : "", "\"f", 10000 + i, "\":[1]");
  // Replaces the seed from SetUp. With the repeated f10000 there are 3006 entries to list, 6 over
  // the limit.
  Status seeded = server_->Seed(Sprintf(R"({"tokens":{"bot-token":"nw-bot"},"pulls":[{"owner":"acme",)"
                                        R"("repo":"widgets","number":7,"diff":{%s},)"
                                        R"("repeatedFiles":[{"path":"f10000","patch":"@@ -5,0 +6 @@\n+x"}]}]})",
                                        diff));
  ASSERT_TRUE(seeded) << seeded.error().Text();
  auto pr = client_->Get("/repos/acme/widgets/pulls/7", Auth());
  ASSERT_TRUE(pr);
  // The count ignores both the limit of the listing and the repeated entry.
  EXPECT_THAT(pr->body, HasSubstr(R"("changed_files":3005)"));

  // Page 30 holds the indexes 2900 to 2999, the last ones under the limit.
  auto page = client_->Get("/repos/acme/widgets/pulls/7/files?per_page=100&page=30", Auth());
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_THAT(page->get_header_value("Link"), Not(HasSubstr("rel=\"next\"")));
  EXPECT_THAT(page->body, HasSubstr(R"("filename":"f12999")"));
  page = client_->Get("/repos/acme/widgets/pulls/7/files?per_page=100&page=31", Auth());
  ASSERT_TRUE(page);
  // Past the limit the answer is an empty array, though five more paths are in the diff.
  EXPECT_EQ(page->body, "[]");

  // Seeded anew with a single path, since repeated entries come last and would fall beyond the
  // limit in the large seed.
  ASSERT_TRUE(
      server_->Seed(R"({"tokens":{"bot-token":"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets",)"
                    R"("number":7,"diff":{"a.cc":[1]},"repeatedFiles":[{"path":"a.cc","patch":"@@ -1,0 +2 @@\n+y"},)"
                    R"({"path":"a.cc","patch":""}]}]})"));
  page = client_->Get("/repos/acme/widgets/pulls/7/files", Auth());
  ASSERT_TRUE(page);
  const std::string& b = page->body;
  const size_t first = b.find(R"("patch":"@@ -0,0 +1,1 @@\n+line 1")");
  const size_t again = b.find(R"("patch":"@@ -1,0 +2 @@\n+y")");
  ASSERT_NE(first, std::string::npos) << b;
  ASSERT_NE(again, std::string::npos) << b;
  EXPECT_LT(first, again);
  // Three entries of a.cc, the last without a patch.
  size_t entries = 0;
  // Searching on from at + 1 steps past the match just counted, so each entry is counted once.
  for (size_t at = b.find(R"("filename":"a.cc")"); at != std::string::npos;
       at = b.find(R"("filename":"a.cc")", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 3u);
  // From the last "filename" to the end of the body there is only the rest of the last entry,
  // whose seeded patch is empty.
  EXPECT_EQ(b.substr(b.rfind(R"("filename":"a.cc")")).find("\"patch\""), std::string::npos) << b;
  pr = client_->Get("/repos/acme/widgets/pulls/7", Auth());
  ASSERT_TRUE(pr);
  // Three entries are listed but only one file changed.
  EXPECT_THAT(pr->body, HasSubstr(R"("changed_files":1)"));
}

TEST_F(FakeGithubReviews, ReviewCreatesOneThreadPerComment) {
  // The second comment names no side, which counts as the head side, so both spellings are
  // covered.
  auto res = PostReview(R"({"commit_id":"abc123","body":"2 findings","event":"COMMENT","comments":[)"
                        R"({"path":"src/a.cc","line":11,"side":"RIGHT","body":"one"},)"
                        R"({"path":"src/b.cc","line":3,"body":"two"}]})");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_THAT(res->body, HasSubstr(R"("state":"COMMENTED")"));
  EXPECT_THAT(res->body, HasSubstr(R"("commit_id":"abc123")"));

  // Copied after the request, so it holds what the review created.
  PullRequest pr = server_->State().Pulls.at(0);
  ASSERT_EQ(pr.Reviews.size(), 1u);
  EXPECT_EQ(pr.Reviews[0].Author, "nw-bot");
  EXPECT_EQ(pr.Reviews[0].Body, "2 findings");
  // The comma after the id keeps a longer number that begins with the same digits from matching.
  EXPECT_THAT(res->body, HasSubstr(Sprint("\"id\":", pr.Reviews[0].ID, ",")));
  // Threads are stored in the order of the comments in the request, which the indexes below rely
  // on.
  ASSERT_EQ(pr.ReviewThreads.size(), 2u);
  EXPECT_EQ(pr.ReviewThreads[0].Path, "src/a.cc");
  EXPECT_EQ(pr.ReviewThreads[0].Line, 11);
  EXPECT_EQ(pr.ReviewThreads[0].CommitID, "abc123");
  ASSERT_EQ(pr.ReviewThreads[0].Comments.size(), 1u);
  EXPECT_EQ(pr.ReviewThreads[0].Comments[0].Author, "nw-bot");
  EXPECT_EQ(pr.ReviewThreads[0].Comments[0].Body, "one");
  EXPECT_EQ(pr.ReviewThreads[1].Comments.at(0).Body, "two");

  // The threads are listed like those of single review comments.
  EXPECT_THAT(
      GraphQL(R"({ repository(owner: "acme", name: "widgets") { pullRequest(number: 7) {
                reviewThreads(first: 10) { nodes { path line comments(first: 1) { nodes { body viewerDidAuthor } } } } } } })"),
      HasSubstr(R"({"path":"src/b.cc","line":3,"comments":{"nodes":[{"body":"two","viewerDidAuthor":true}]}})"));
}

TEST_F(FakeGithubReviews, RefusedReviewsCreateNothing) {
  // Shared by three cases, as PlacementError gives the same text for a line off the diff, the base
  // side and no line at all.
  constexpr const char* kOutside =
      "Pull request review thread line must be part of the diff and Pull request review thread diff hunk can't be "
      "blank";
  // The review endpoint's own refusals carry one plain-text error; the
  // request-level ones (kind checks, JSON) are GitHub's general error bodies.
  struct Case {
    const char* name;
    std::string body;
    // With general set the text is looked for in the raw body, so quotes in it are written with
    // the backslash that JSON puts before them.
    std::string error;  // the plain-text error, or with `general` a part of the message
    // The defaults suit most cases; a case names pull request 8 only to act on the account's own
    // one.
    int number = 7;
    bool general = false;
    int status = 422;
  };
  const Case cases[] = {
      // One comment off the diff fails the others with it.
      {"one line outside the diff",
       R"({"body":"b","event":"COMMENT","comments":[{"path":"src/a.cc","line":11,"body":"ok"},)"
       R"({"path":"src/a.cc","line":13,"body":"off"}]})",
       kOutside},
      {"file not in the diff",
       R"({"body":"b","event":"COMMENT","comments":[{"path":"README.md","line":1,"body":"x"}]})",
       "Pull request review thread path could not be resolved and Pull request review thread diff hunk can't be "
       "blank"},
      {"base side",
       R"({"body":"b","event":"COMMENT","comments":[{"path":"src/a.cc","line":11,"side":"LEFT","body":"x"}]})",
       kOutside},
      {"no line", R"({"body":"b","event":"COMMENT","comments":[{"path":"src/a.cc","body":"x"}]})", kOutside},
      {"start line in another hunk",
       R"({"body":"b","event":"COMMENT","comments":[{"path":"src/a.cc","start_line":12,"line":20,"body":"x"}]})",
       "Pull request review thread start line must be part of the same hunk as the line."},
      {"position", R"({"body":"b","event":"COMMENT","comments":[{"path":"src/a.cc","position":2,"body":"x"}]})",
       "the fake places review comments by line only, not by position"},
      {"blank comment", R"({"body":"b","event":"COMMENT","comments":[{"path":"src/a.cc","line":11,"body":""}]})",
       "Body can't be blank"},
      {"comment too long",
       R"({"body":"b","event":"COMMENT","comments":[{"path":"src/a.cc","line":11,"body":")" + std::string(65537, 'x') +
           R"("}]})",
       "Body is too long (maximum is 65536 characters)"},
      {"no review body", R"({"event":"COMMENT","comments":[{"path":"src/a.cc","line":11,"body":"x"}]})",
       "Body can't be blank"},
      {"pending review", R"({"body":"b","comments":[{"path":"src/a.cc","line":11,"body":"x"}]})",
       "the fake keeps no pending reviews: give an event"},
      {"unknown commit", R"({"commit_id":"nope","body":"b","event":"COMMENT","comments":[]})",
       "Commit id is not part of the pull request"},
      {"own pull request", R"({"event":"APPROVE"})", "Can not approve your own pull request", 8},
      {"unknown event", R"({"body":"b","event":"LGTM"})", R"(For 'properties/event', \"LGTM\" is not one of)", 7, true},
      {"missing path", R"({"body":"b","event":"COMMENT","comments":[{"line":11,"body":"x"}]})",
       R"(\"path\" wasn't supplied.)", 7, true},
      {"not JSON", "{", "Problems parsing JSON", 7, true, 400},
  };
  // All cases run against the same server and state, so the check after the loop covers them
  // together.
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto res = PostReview(tc.body, tc.number);
    // Ends the whole test, not just this case, when no answer came; res must not be dereferenced
    // then.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, tc.status);
    if (tc.general) {
      EXPECT_THAT(res->body, HasSubstr(tc.error));
    } else {
      // Compares the whole body, so a new key or another key order in Unprocessable fails these
      // cases.
      EXPECT_EQ(
          res->body,
          Sprintf(
              R"({"message":"Unprocessable Entity","errors":[%q],)"
              R"("documentation_url":"https://docs.github.com/rest/pulls/reviews#create-a-review-for-a-pull-request",)"
              R"("status":"422"})",
              tc.error));
    }
  }
  // Looks at both pull requests, as the refused approval went to number 8.
  for (const PullRequest& pr : server_->State().Pulls) {
    EXPECT_TRUE(pr.Reviews.empty());
    EXPECT_TRUE(pr.ReviewThreads.empty());
  }

  // Approving someone else's pull request needs no body; an earlier commit is
  // accepted.
  auto res = PostReview(R"({"commit_id":"old1","event":"APPROVE"})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_THAT(res->body, HasSubstr(R"("state":"APPROVED")"));
}

}  // namespace
}  // namespace nw::fake_github
