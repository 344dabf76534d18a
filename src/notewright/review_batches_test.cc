#include "notewright/review_batches.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "base/format.h"

namespace nw::notewright {
namespace {

using ::testing::ElementsAre;

github::GithubPullRequestFile File(std::string name, std::optional<std::string> patch) {
  return {.Filename = std::move(name), .Status = "modified", .Patch = std::move(patch)};
}

TEST(ReviewBatchesTest, WhereAFindingLies) {
  github::PullRequestFiles listing;
  listing.Files = {File("src/a.cc", "@@ -8,3 +8,4 @@\n a\n-b\n+B\n+C\n d"), File("logo.png", std::nullopt),
                   File("odd.txt", "not a patch"), File("gone.cc", "@@ -1,2 +0,0 @@\n-a\n-b")};
  struct Case {
    const char* path;
    int64_t line;
    DiffPlace complete, incomplete;
  };
  const Case cases[] = {
      {"src/a.cc", 8, DiffPlace::kInDiff, DiffPlace::kInDiff},
      {"src/a.cc", 11, DiffPlace::kInDiff, DiffPlace::kInDiff},
      {"src/a.cc", 12, DiffPlace::kOutsideDiff, DiffPlace::kOutsideDiff},
      {"src/a.cc", 7, DiffPlace::kOutsideDiff, DiffPlace::kOutsideDiff},
      // No patch, or one that is not understood: GitHub decides.
      {"logo.png", 1, DiffPlace::kUnknown, DiffPlace::kUnknown},
      {"odd.txt", 1, DiffPlace::kUnknown, DiffPlace::kUnknown},
      // A deleted file has no head-side lines.
      {"gone.cc", 1, DiffPlace::kOutsideDiff, DiffPlace::kOutsideDiff},
      // A file the pull request does not change, unless the listing was cut.
      {"src/b.cc", 1, DiffPlace::kOutsideDiff, DiffPlace::kUnknown},
      {"SRC/A.CC", 8, DiffPlace::kOutsideDiff, DiffPlace::kUnknown},
  };
  DiffIndex complete(listing);
  listing.Complete = false;
  DiffIndex incomplete(listing);
  for (const Case& tc : cases) {
    EXPECT_EQ(complete.Where(tc.path, tc.line), tc.complete) << tc.path << ":" << tc.line;
    EXPECT_EQ(incomplete.Where(tc.path, tc.line), tc.incomplete) << tc.path << ":" << tc.line;
  }
}

// A file listed more than once (GitHub's listing can repeat an entry with
// another patch): a line any entry's patch shows takes a comment; beyond
// them, an entry without a readable patch leaves the file unknown, and only
// patches that were all read make a line outside the diff.
TEST(ReviewBatchesTest, AFileListedTwiceTakesTheLinesOfEveryEntry) {
  const std::string lines1to2 = "@@ -0,0 +1,2 @@\n+a\n+b";
  const std::string line10 = "@@ -9,0 +10 @@\n+c";
  github::PullRequestFiles listing;
  listing.Files = {File("twice.cc", lines1to2),   File("half.cc", lines1to2),   File("twice.cc", line10),
                   File("half.cc", std::nullopt), File("unread.cc", "garbage"), File("unread.cc", line10)};
  struct Case {
    const char* path;
    int64_t line;
    DiffPlace want;
  };
  const Case cases[] = {
      {"twice.cc", 1, DiffPlace::kInDiff},      {"twice.cc", 10, DiffPlace::kInDiff},
      {"twice.cc", 5, DiffPlace::kOutsideDiff}, {"half.cc", 2, DiffPlace::kInDiff},
      {"half.cc", 5, DiffPlace::kUnknown},      {"unread.cc", 10, DiffPlace::kInDiff},
      {"unread.cc", 1, DiffPlace::kUnknown},
  };
  const DiffIndex index(listing);
  for (const Case& tc : cases) EXPECT_EQ(index.Where(tc.path, tc.line), tc.want) << tc.path << ":" << tc.line;
}

TEST(ReviewBatchesTest, SplitKeepsReviewsBounded) {
  EXPECT_THAT(SplitIntoReviews({}), ElementsAre());
  EXPECT_THAT(SplitIntoReviews(std::vector<size_t>(200, 100)), ElementsAre(100, 100));
  EXPECT_THAT(SplitIntoReviews(std::vector<size_t>(201, 100)), ElementsAre(100, 100, 1));
  const size_t big = kMaxReviewBodyBytes / 2;
  EXPECT_THAT(SplitIntoReviews({big, big, 1}), ElementsAre(2, 1));
  // A body over the byte bound still goes, alone.
  EXPECT_THAT(SplitIntoReviews({1, kMaxReviewBodyBytes + 1, 1}), ElementsAre(1, 1, 1));
}

// Whatever the sizes, the groups cover every item once, in order, and each
// group keeps both bounds (a single oversized item aside).
TEST(ReviewBatchesTest, PropertySplitCoversEveryItemWithinTheBounds) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<size_t> sizes(std::uniform_int_distribution<size_t>(0, 450)(rng));
    const size_t maxSize = round % 3 == 0 ? kMaxReviewBodyBytes * 2 : 70000;
    for (size_t& s : sizes) s = std::uniform_int_distribution<size_t>(1, maxSize)(rng);
    std::vector<size_t> groups = SplitIntoReviews(sizes);
    ASSERT_EQ(std::accumulate(groups.begin(), groups.end(), size_t{0}), sizes.size()) << round;
    size_t at = 0;
    for (size_t g : groups) {
      ASSERT_GT(g, 0u);
      ASSERT_LE(g, kMaxReviewComments);
      size_t bytes = 0;
      for (size_t i = at; i < at + g; ++i) bytes += sizes[i];
      if (g > 1) {
        EXPECT_LE(bytes, kMaxReviewBodyBytes) << Sprint("round ", round, " group at ", at);
      }
      // Greedy: the next item would not have fitted.
      if (at + g < sizes.size()) {
        EXPECT_TRUE(g == kMaxReviewComments || bytes + sizes[at + g] > kMaxReviewBodyBytes)
            << Sprint("round ", round, " group at ", at);
      }
      at += g;
    }
  }
}

}  // namespace
}  // namespace nw::notewright
