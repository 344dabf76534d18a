// Listing a pull request's commits, against a loopback server through the
// real client.

#include "github/pull_commits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "github/operations_testing.h"

namespace nw::github {
namespace {

using testing::CannedResponse;
using ::testing::ElementsAre;
using testing::LoopbackServer;
using testing::NewClient;

constexpr std::string_view kToken = "ghp_token123";

// A page of commits c<first>.. in GitHub's shape; a Link header naming a
// next page when `next` is set.
CannedResponse CommitsPage(int first, int n, bool next, const std::string& base) {
  std::string body = "[";
  for (int i = first; i < first + n; ++i) {
    if (i > first) body += ",";
    body += Sprintf(R"({"sha":"c%d","node_id":"C_%d","commit":{"message":"m","tree":{"sha":"t"}},)"
                    R"("url":"%s/repos/o/r/commits/c%d","parents":[{"sha":"p"}]})",
                    i, i, base, i);
  }
  CannedResponse r{200, body + "]"};
  const std::string url = base + "/repositories/1/pulls/5/commits?per_page=100&page=";
  if (next) r.headers.emplace_back("Link", Sprintf("<%s2>; rel=\"next\", <%s3>; rel=\"last\"", url, url));
  return r;
}

TEST(PullCommitsTest, ListsEveryPageUpToGitHubsLimit) {
  struct Case {
    const char* name;
    std::vector<bool> next;  // per page: whether it names a next one
    size_t requests;
  };
  const Case cases[] = {
      {"one page", {false}, 1},
      {"three pages", {true, true, false}, 3},
      // GitHub lists at most 250 commits; a server that always names a next
      // page is not followed past the third.
      {"a next page after the third", {true, true, true}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    for (size_t p = 0; p < c.next.size(); ++p)
      server.Answer(CommitsPage(static_cast<int>(p) * 100, 2, c.next[p], server.URL()));
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    auto shas = GitHubListPullRequestCommits(*client, "o", "r", kToken, 5);
    ASSERT_TRUE(shas) << shas.error().Text();
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), c.requests);
    ASSERT_EQ(shas->size(), 2 * c.requests);
    EXPECT_EQ(shas->front(), "c0");
    EXPECT_EQ(shas->back(), Sprint("c", (c.requests - 1) * 100 + 1));
    for (size_t i = 0; i < c.requests; ++i) {
      const auto& req = reqs[i];
      EXPECT_EQ(req.method, "GET");
      EXPECT_EQ(req.target, Sprint("/repos/o/r/pulls/5/commits?page=", i + 1, "&per_page=100"));
      EXPECT_THAT(req.HeaderValues("Authorization"), ElementsAre("Bearer ghp_token123"));
      EXPECT_THAT(req.HeaderValues("X-GitHub-Api-Version"), ElementsAre("2022-11-28"));
    }
  }
}

TEST(PullCommitsTest, AFailedPageFailsTheListing) {
  LoopbackServer server;
  server.Answer(CommitsPage(0, 2, true, server.URL()));
  server.Answer({404, R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest"})"});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);
  auto shas = GitHubListPullRequestCommits(*client, "o", "r", kToken, 5);
  ASSERT_FALSE(shas);
  EXPECT_EQ(shas.error().Text(), "Not Found: Received unexpected response status code '404 Not Found' from GitHub API");
  EXPECT_EQ(shas.error().Code(), 404);
}

}  // namespace
}  // namespace nw::github
