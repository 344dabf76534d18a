// The fake's pull request listing, through real HTTP on loopback.

#include "fake_github/pull_list_routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "fake_github/test_fixture.h"

namespace nw::fake_github {
namespace {

// Pull requests of acme/widgets from its own branches and from a fork, one
// closed, and one of another repository.
constexpr std::string_view kPullsSeed = R"({
  "tokens": {"bot-token": "nw-bot"},
  "pulls": [
    {"owner": "acme", "repo": "widgets", "number": 3, "headRef": "patch-1", "headSha": "aaa"},
    {"owner": "acme", "repo": "widgets", "number": 4, "headRef": "patch-1", "headOwner": "a-contributor",
     "headSha": "bbb", "baseRef": "main"},
    {"owner": "acme", "repo": "widgets", "number": 5, "headRef": "patch-1", "headOwner": "a-contributor",
     "headSha": "ccc", "baseRef": "release"},
    {"owner": "acme", "repo": "widgets", "number": 6, "headRef": "patch-1", "headOwner": "a-contributor",
     "headSha": "ddd", "state": "closed"},
    {"owner": "acme", "repo": "other", "number": 9, "headRef": "patch-1", "headOwner": "a-contributor"}
  ]
})";

// The members of a listing entry that the tests look at; each Descriptor ties a C++ field to its
// JSON key, so HeadBranch is filled from "head" and SHA from "sha".
struct Listed {
  int64_t Number = 0;
  std::string State;
  struct Head {
    std::string Label, Ref, SHA;
    static const RecordDescriptor& Descriptor() {
      static const RecordDescriptor d = RecordBuilder<Head>("head")
                                            .Field("Label", &Head::Label, "label")
                                            .Field("Ref", &Head::Ref, "ref")
                                            .Field("SHA", &Head::SHA, "sha")
                                            .Build();
      return d;
    }
  } HeadBranch;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Listed>("pull")
                                          .Field("Number", &Listed::Number, "number")
                                          .Field("State", &Listed::State, "state")
                                          .Field("HeadBranch", &Listed::HeadBranch, "head")
                                          .Build();
    return d;
  }
};

// Seeds the inherited server_ before each test and boils a listing down to one string, so one
// comparison checks filter, order and content.
class FakeGithubPullList : public FakeGithubTest {
 protected:
  void SetUp() override {
    FakeGithubTest::SetUp();
    // A failed ASSERT in SetUp keeps the test body from running, so a broken seed shows up as its
    // own error and not as wrong listings.
    Status seeded = server_->Seed(kPullsSeed);
    ASSERT_TRUE(seeded) << seeded.error().Text();
  }

  // "number:label@sha" of each listed pull request, or the status and body.
  std::string List(const std::string& query, std::string* link = nullptr) {
    // The joined string is a temporary that lives until the end of this statement, so its c_str()
    // holds for the whole Get call.
    auto res = client_->Get(("/repos/acme/widgets/pulls" + query).c_str(), Auth());
    if (!res) return "transport error";
    // Failures come back as text too, so the comparison in the test prints them. *link is written
    // only past this point; after a failure it keeps its earlier value.
    if (res->status != 200) return "status " + std::to_string(res->status) + ": " + res->body;
    if (link) *link = res->get_header_value("Link");
    std::vector<Listed> pulls;
    if (Status st = DecodeJSON(res->body, pulls); !st) return st.error().Text();
    std::string out;
    for (const Listed& p : pulls) {
      // Entries are joined by one blank with none in front; an empty listing gives "".
      out += (out.empty() ? "" : " ") + std::to_string(p.Number) + ":" + p.HeadBranch.Label + "@" + p.HeadBranch.SHA;
    }
    return out;
  }
};

TEST_F(FakeGithubPullList, FiltersByStateHeadAndBase) {
  // Numbers 3, 4 and 5 set no state and count as open. Number 3 sets no headOwner and is expected
  // under the repository's owner, acme. Number 9 belongs to acme/other and must not show up,
  // though its head matches.
  const std::pair<std::string, std::string> cases[] = {
      {"", "5:a-contributor:patch-1@ccc 4:a-contributor:patch-1@bbb 3:acme:patch-1@aaa"},
      {"?state=open&head=a-contributor:patch-1", "5:a-contributor:patch-1@ccc 4:a-contributor:patch-1@bbb"},
      {"?head=A-Contributor%3Apatch-1&base=main", "4:a-contributor:patch-1@bbb"},
      {"?head=acme:patch-1", "3:acme:patch-1@aaa"},
      {"?head=a-contributor:patch-2", ""},
      {"?state=closed", "6:a-contributor:patch-1@ddd"},
      // Without an owner the filter is not read.
      {"?head=patch-1&state=all",
       "6:a-contributor:patch-1@ddd 5:a-contributor:patch-1@ccc 4:a-contributor:patch-1@bbb 3:acme:patch-1@aaa"},
  };
  for (const auto& [query, want] : cases) EXPECT_EQ(List(query), want) << query;
  EXPECT_THAT(client_->Get("/repos/acme/none/pulls", Auth())->status, 404);
}

TEST_F(FakeGithubPullList, PagesWithALinkHeader) {
  std::string link;
  // The head filter leaves 5 and 4, newest first. With one entry per page, page 2 holds 4 and is
  // the last, hence a prev link and no next.
  EXPECT_EQ(List("?head=a-contributor:patch-1&per_page=1&page=2", &link), "4:a-contributor:patch-1@bbb");
  EXPECT_THAT(link, ::testing::HasSubstr("rel=\"prev\""));
  EXPECT_THAT(link, ::testing::Not(::testing::HasSubstr("rel=\"next\"")));
  EXPECT_EQ(List("?head=a-contributor:patch-1&per_page=1", &link), "5:a-contributor:patch-1@ccc");
  // The ">" right after page=2 also pins page as the last parameter of the next link's URL.
  EXPECT_THAT(link, ::testing::HasSubstr("page=2>; rel=\"next\""));
}

}  // namespace
}  // namespace nw::fake_github
