// The lookup of a workflow_run's pull request by its head, through the real
// client over a scripted transport.

#include "importer/pull_lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apiclient/fake_transport.h"
#include "base/format.h"

namespace nw::importer {
namespace {

using apiclient::testing::Answer;
using apiclient::testing::FakeTransport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Distinctive enough that a search of an error text for it can't match by chance.
constexpr std::string_view kToken = "ghs_lookupToken77";
constexpr std::string_view kBase = "https://api.github.test";

// A pull request as the listing gives it (a few of its many members).
std::string PullJSON(int64_t number, std::string_view label, std::string_view sha) {
  // The ref is what follows the first colon. In a label without one, find gives npos, npos + 1
  // wraps to 0, and the whole label becomes the ref.
  const std::string ref(label.substr(label.find(':') + 1));
  // The id is 1000 + number, so pull request 12 has the id 1012 and a mix-up of the two members
  // would show in the numbers compared.
  return Sprintf(R"({"url":"%s/repos/acme/widgets/pulls/%d","id":%d,"number":%d,"state":"open","title":"t",)"
                 R"("user":{"login":"a-contributor"},"head":{"label":"%s","ref":"%s","sha":"%s",)"
                 R"("repo":{"id":5,"full_name":"a-contributor/widgets"}},"base":{"label":"acme:main","ref":"main"}})",
                 kBase, number, 1000 + number, number, label, ref, sha);
}

// One answer of the listing. No pulls give "[]", a valid empty list; a `next` of 0 leaves out the
// Link header, which ends the listing.
Answer Page(const std::vector<std::string>& pulls, int next) {
  std::string body = "[";
  for (size_t i = 0; i < pulls.size(); ++i) body += (i ? "," : "") + pulls[i];
  Answer a{.status = 200, .body = body + "]"};
  a.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  if (next > 0) {
    // The next link leads to another path than the one first asked for, so following its URL would
    // show in the recorded requests.
    a.headers.emplace_back(
        "Link",
        Sprintf(
            R"(<%s/repositories/1/pulls?state=open&page=%d>; rel="next", <%s/repositories/1/pulls?page=9>; rel="last")",
            kBase, next, kBase));
  }
  return a;
}

// The transport is held here as well as by the client, so a test can script answers before Run and
// read the recorded requests after it.
struct Lookup {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  Result<std::vector<github::GithubPullRequest>> Run(std::string_view headOwner = "a-contributor",
                                                     std::string_view branch = "fix/parser") {
    auto client = apiclient::testing::NewClientOver(transport, "GitHub API", kBase);
    EXPECT_TRUE(client);
    return ListOpenPullsByHead(**client, "acme", "widgets", kToken, headOwner, branch);
  }
};

TEST(PullLookupTest, AsksForTheOpenPullRequestsOfTheHead) {
  Lookup l;
  // Number 14 differs from the asked head only in the case of its owner and must stay. Number 15
  // has another owner and 16 a branch that is only the start of the wanted one; both must go,
  // though their commit equals that of number 12.
  l.transport->On(0, {Page({PullJSON(12, "a-contributor:fix/parser", "abc123")}, 2),
                      Page({PullJSON(14, "A-Contributor:fix/parser", "def456"),
                            // GitHub lists every open pull request when it cannot read the filter.
                            PullJSON(15, "someone:fix/parser", "abc123"), PullJSON(16, "a-contributor:fix", "abc123")},
                           0)});
  auto pulls = l.Run();
  ASSERT_TRUE(pulls) << pulls.error().Text();
  std::vector<int64_t> numbers;
  for (const auto& p : *pulls) numbers.push_back(p.Number);
  EXPECT_THAT(numbers, ElementsAre(12, 14));
  EXPECT_EQ((*pulls)[0].Head.SHA, "abc123");

  const auto& sent = l.transport->Requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Method, "GET");
  // The head is one query value, so its colon and slash arrive escaped as %3A and %2F. The
  // parameters are expected in alphabetical order, not in the order the lookup sets them.
  EXPECT_EQ(sent[0].URL, std::string(kBase) +
                             "/repos/acme/widgets/pulls?head=a-contributor%3Afix%2Fparser&page=1&"
                             "per_page=100&state=open");
  // The next page by its number, not by the Link's URL.
  EXPECT_EQ(sent[1].URL, std::string(kBase) +
                             "/repos/acme/widgets/pulls?head=a-contributor%3Afix%2Fparser&page=2&"
                             "per_page=100&state=open");
  EXPECT_THAT(sent[0].Header, ::testing::Contains(std::pair<std::string, std::string>(
                                  "Authorization", "Bearer " + std::string(kToken))));
}

TEST(PullLookupTest, FailuresNameTheCallAndNeverTheToken) {
  struct Case {
    std::string name;
    std::vector<Answer> answers;
    std::string want;
  };
  std::vector<Answer> endless;
  // Page i names page i + 1 as the next, so even the tenth and last answer promises more. Ten
  // answers suffice, as the lookup gives up there. The pages are empty: the limit counts pages,
  // not pull requests.
  for (int i = 1; i <= kMaxPullPages; ++i) endless.push_back(Page({}, i + 1));
  const Case cases[] = {
      {"refused",
       {Answer{.status = 404, .body = R"({"message":"Not Found","documentation_url":"x"})"}},
       "Not Found: Received unexpected response status code '404"},
      {"not a list",
       {Answer{.status = 200, .body = R"({"message":"nope"})"}},
       "List the open pull requests of a head branch - error decoding data for response"},
      {"pages without end", endless,
       "List the open pull requests of a head branch: more than 10 pages of pull requests with the head "
       "a-contributor:fix/parser"},
  };
  for (const Case& c : cases) {
    Lookup l;
    l.transport->On(0, c.answers);
    auto pulls = l.Run();
    ASSERT_FALSE(pulls) << c.name;
    EXPECT_THAT(pulls.error().Text(), HasSubstr(c.want)) << c.name;
    // The token travels in the request's header, so an error text that quoted the request could
    // reveal it.
    EXPECT_THAT(pulls.error().Text(), Not(HasSubstr(kToken))) << c.name;
  }
}

// Notes are compared whole, since they are what tells a reader why no pull request, or which of
// several, was chosen.
TEST(PullLookupTest, TheScannedCommitDecides) {
  // Only the number and the commit are set: MatchScannedCommit doesn't compare labels and uses
  // `head` for its notes alone.
  auto pull = [](int64_t n, std::string sha) {
    github::GithubPullRequest p;
    p.Number = n;
    p.Head.SHA = std::move(sha);
    return p;
  };
  const std::string head = "a-contributor:fix";
  const std::string sha = "3484a3fb816e0859fd6e1cea078d76385ff50625";
  struct Case {
    std::string name;
    std::vector<github::GithubPullRequest> open;
    int64_t number;
    std::string note;
  };
  // The inputs are out of order on purpose: 7 before 3 must read "#3, #7", and 9 before 5 must
  // still choose 5. In the last case 4 is lower than both but sits at another commit, so it is
  // neither chosen nor named.
  const Case cases[] = {
      {"one at the commit", {pull(7, sha)}, 7, ""},
      {"none open", {}, 0, "no open pull request has the head a-contributor:fix"},
      {"moved on",
       {pull(7, "f00"), pull(3, "ba5")},
       0,
       "no open pull request with the head a-contributor:fix is at the scanned commit 3484a3f: #3, #7 moved on "
       "to another commit (the run for it posts)"},
      {"several at the commit: the lowest number",
       {pull(9, sha), pull(4, "f00"), pull(5, sha)},
       5,
       "the pull requests #5, #9 all have the head a-contributor:fix at commit 3484a3f; the findings go to #5"},
  };
  for (const Case& c : cases) {
    PullMatch m = MatchScannedCommit(c.open, head, sha);
    EXPECT_EQ(m.number, c.number) << c.name;
    EXPECT_EQ(m.note, c.note) << c.name;
  }
}

}  // namespace
}  // namespace nw::importer
