/*
 * Feeds small JSON seeds to ParseState and checks the state or error that comes back. The tests
 * cover the values filled in for a sparse seed, the wording of rejections, and how strictly the
 * lookups match. Every test parses its own seeds, so they share no state and can run in any order.
 */
#include "fake_github/state.h"

#include <gtest/gtest.h>

namespace nw::fake_github {
namespace {

TEST(FakeGithubState, SeedFillsWhatItLeavesOutWithoutReusingIds) {
  // The comment without an id comes before the one with 5000, so numbering in a single pass,
  // before all seeded ids are known, could hand out an id that is too low.
  auto state = ParseState(R"({
    "tokens": {"t": "bot"},
    "pulls": [{"owner": "o", "repo": "r", "number": 3,
               "issueComments": [{"body": "a"}, {"id": 5000, "body": "b"}],
               "reviewThreads": [{"path": "f.cc", "line": 4, "comments": [{"body": "c"}]},
                                 {"path": "g.cc"}]}]
  })");
  ASSERT_TRUE(state) << state.error().Text();
  const PullRequest& pr = state->Pulls.at(0);
  EXPECT_EQ(pr.State, "open");
  EXPECT_EQ(pr.HeadRef, "feature-3");
  EXPECT_EQ(pr.BaseRef, "main");
  EXPECT_EQ(pr.HeadSHA.size(), 40u);
  EXPECT_EQ(pr.Title, "Pull request 3");
  // Assigned ids start above every seeded one and never repeat.
  EXPECT_GT(pr.ID, 5000);
  EXPECT_GT(pr.IssueComments[0].ID, 5000);
  EXPECT_NE(pr.IssueComments[0].ID, pr.ID);
  const ReviewThread& t = pr.ReviewThreads[0];
  // A thread without an id takes it from its first comment: comment id 5003 would give
  // PRRT_kwDO5003.
  EXPECT_EQ(t.ID, "PRRT_kwDO" + std::to_string(t.Comments[0].ID));
  EXPECT_EQ(t.CommitID, pr.HeadSHA);
  // This thread has no comment to derive an id from, so only presence and uniqueness are checked.
  EXPECT_FALSE(pr.ReviewThreads[1].ID.empty());
  EXPECT_NE(pr.ReviewThreads[1].ID, t.ID);
  EXPECT_GT(state->NextID, pr.ReviewThreads[0].Comments[0].ID);
  EXPECT_EQ(LoginForToken(*state, "t"), "bot");
  EXPECT_EQ(LoginForToken(*state, "T"), "");
}

TEST(FakeGithubState, SeedErrors) {
  struct Case {
    const char* seed;
    const char* error;
  } cases[] = {
      {R"({"pulls":[{"repo":"r","number":1}]})", "a pull request needs an owner and a repo"},
      {R"({"pulls":[{"owner":"o","repo":"r"}]})", "pull request o/r has number 0"},
      {R"({"pulls":[{"owner":"o","repo":"r","number":1,"state":"merged"}]})",
       "pull request o/r#1 has state \"merged\" (open or closed)"},
      {R"({"pulls":[{"owner":"o","repo":"r","number":1,"reviewThreads":[{"line":2}]}]})",
       "a review thread of o/r#1 has no path"},
      {R"({"pulls":[{"owner":"o","repo":"r","number":1,"reviewThreads":[{"id":"X","path":"a"},{"id":"X","path":"b"}]}]})",
       "duplicate review thread id X"},
      {R"({"pulls":[{"owner":"o","repo":"r","number":1,"issueComments":[{"id":4},{"id":4}]}]})",
       "duplicate issue comment id 4"},
  };
  for (const Case& c : cases) {
    auto state = ParseState(c.seed);
    // Must be an ASSERT, because error() is read next and needs a failed result.
    ASSERT_FALSE(state) << c.seed;
    EXPECT_EQ(state.error().Text(), c.error) << c.seed;
  }
  // For a value of the wrong kind and for broken JSON only the failure is checked, not the text.
  EXPECT_FALSE(ParseState(R"({"pulls":[{"owner":"o","repo":"r","number":"1"}]})"));
  EXPECT_FALSE(ParseState("{"));
}

TEST(FakeGithubState, LookupsIgnoreLetterCaseOfNamesAndDiffLinesAreExact) {
  auto state = ParseState(R"({"pulls":[{"owner":"Acme","repo":"W","number":2,"diff":{"a.cc":[7]},
                              "issueComments":[{"id":9}],"reviewThreads":[{"id":"T","path":"a.cc"}]}]})");
  ASSERT_TRUE(state) << state.error().Text();
  PullRequest* pr = FindPull(*state, "acme", "w", 2);
  ASSERT_NE(pr, nullptr);
  EXPECT_EQ(FindPull(*state, "acme", "w", 3), nullptr);
  PullRequest* owner = nullptr;
  EXPECT_NE(FindIssueComment(*state, "ACME", "w", 9, &owner), nullptr);
  // Compares addresses: both lookups must return the same record inside the state, not a copy.
  EXPECT_EQ(owner, pr);
  EXPECT_EQ(FindIssueComment(*state, "other", "w", 9, &owner), nullptr);
  EXPECT_NE(FindThread(*state, "T", &owner), nullptr);
  EXPECT_EQ(FindThread(*state, "t", &owner), nullptr);  // node ids are exact
  EXPECT_TRUE(InDiff(*pr, "a.cc", 7));
  EXPECT_TRUE(InDiff(*pr, "a.cc", 0));
  EXPECT_FALSE(InDiff(*pr, "a.cc", 8));
  EXPECT_FALSE(InDiff(*pr, "A.cc", 7));  // paths are exact
}

}  // namespace
}  // namespace nw::fake_github
