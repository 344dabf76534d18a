#include "notewright/diff_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"

namespace nw::notewright {
namespace {

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

TEST(DiffLinesTest, HeadSideLinesOfAPatch) {
  struct Case {
    const char* name;
    const char* patch;
    Ranges want;
  };
  const Case cases[] = {
      {"empty patch", "", {}},
      {"new file", "@@ -0,0 +1,3 @@\n+a\n+b\n+c", {{1, 3}}},
      // Added and context lines are on the head side; the deleted one is not,
      // and does not move the head-side numbering.
      {"mixed hunk", "@@ -10,4 +10,4 @@ int main() {\n a\n-b\n+B\n c\n-d\n+D\n", {{10, 13}}},
      {"two hunks", "@@ -1,2 +1,3 @@\n a\n+b\n c\n@@ -40,3 +41,2 @@ void f()\n x\n-y\n z", {{1, 3}, {41, 42}}},
      {"hunks that touch merge", "@@ -1 +1,2 @@\n a\n+b\n@@ -2 +3 @@\n c", {{1, 3}}},
      {"counts left out mean one line", "@@ -5 +5 @@\n-x\n+y", {{5, 5}}},
      {"deleted file", "@@ -1,2 +0,0 @@\n-a\n-b\n", {}},
      {"pure deletion keeps nothing", "@@ -7,3 +6,2 @@\n a\n-b\n c", {{6, 7}}},
      {"no newline at end, both sides",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n\\ No newline at end of file",
       {{1, 2}}},
      {"remark after the last line, then another hunk",
       "@@ -1 +1 @@\n-a\n+b\n\\ No newline at end of file\n@@ -9 +9 @@\n-c\n+d",
       {{1, 1}, {9, 9}}},
      {"empty context line without its blank", "@@ -1,3 +1,3 @@\n a\n\n c", {{1, 3}}},
      {"crlf content is content", "@@ -1 +1 @@\n-a\r\n+b\r", {{1, 1}}},
  };
  for (const Case& tc : cases) {
    auto got = ParsePatch(tc.patch);
    ASSERT_TRUE(got) << tc.name << ": " << got.error().Text();
    EXPECT_EQ(got->Ranges(), tc.want) << tc.name;
  }
}

TEST(DiffLinesTest, PatchesThatAreNotUnderstoodFail) {
  struct Case {
    const char* name;
    const char* patch;
    const char* error;
  };
  const Case cases[] = {
      {"text before the first hunk", "diff --git a/x b/x\n@@ -1 +1 @@\n-a\n+b",
       "patch line 1: expected a hunk header, found \"diff --git a/x b/x\""},
      // GitHub's own example in its API description runs hunk headers
      // together on one line; that is no patch a file listing sends.
      {"headers only, on one line", "@@ -132,7 +132,7 @@ module Test @@ -1000,7 +1000,7 @@ module Test",
       "patch ends inside a hunk"},
      {"header without head side", "@@ -1,2 @@\n a", "patch line 1: expected a hunk header, found \"@@ -1,2 @@\""},
      {"header without closing marks", "@@ -1 +1\n a", "patch line 1: expected a hunk header, found \"@@ -1 +1\""},
      {"negative count", "@@ -1,-2 +1 @@\n a", "patch line 1: expected a hunk header, found \"@@ -1,-2 +1 @@\""},
      {"head side starting at 0", "@@ -1 +0,1 @@\n a", "patch line 1: expected a hunk header, found \"@@ -1 +0,1 @@\""},
      {"absurd line number", "@@ -1 +99999999999999999 @@\n a",
       "patch line 1: expected a hunk header, found \"@@ -1 +99999999999999999 @@\""},
      {"too short", "@@ -1,3 +1,3 @@\n a\n b", "patch ends inside a hunk"},
      {"too many added", "@@ -1 +1 @@\n-a\n+b\n+c", "patch line 4: expected a hunk header, found \"+c\""},
      {"added beyond the count", "@@ -1,2 +1 @@\n+b\n+c", "patch line 3: more added lines than the hunk header says"},
      {"deleted beyond the count", "@@ -1 +1,2 @@\n-a\n-b",
       "patch line 3: more deleted lines than the hunk header says"},
      {"context beyond the count", "@@ -1 +1,2 @@\n-a\n c",
       "patch line 3: more context lines than the hunk header says"},
      {"unknown line kind", "@@ -1,2 +1,2 @@\n a\n*b", "patch line 3: unexpected line \"*b\" inside a hunk"},
  };
  for (const Case& tc : cases) {
    auto got = ParsePatch(tc.patch);
    ASSERT_FALSE(got) << tc.name;
    EXPECT_EQ(got.error().Text(), tc.error) << tc.name;
  }
}

TEST(DiffLinesTest, ContainsAndAddMergeRanges) {
  CommentableLines l;
  l.Add(10, 12);
  l.Add(20, 20);
  l.Add(1, 2);
  EXPECT_EQ(l.Ranges(), (Ranges{{1, 2}, {10, 12}, {20, 20}}));
  l.Add(13, 19);  // closes the gap: touching ranges merge
  EXPECT_EQ(l.Ranges(), (Ranges{{1, 2}, {10, 20}}));
  l.Add(2, 11);
  EXPECT_EQ(l.Ranges(), (Ranges{{1, 20}}));
  for (int64_t line : {1, 5, 20}) EXPECT_TRUE(l.Contains(line)) << line;
  for (int64_t line : {0, 21, -1}) EXPECT_FALSE(l.Contains(line)) << line;
}

// Ranges added in any order, overlapping, touching or apart, leave the same
// sorted ranges as the set of lines they cover: the lines a set holds, split
// where a line is missing. Two halves added apart and merged leave the same.
TEST(DiffLinesTest, PropertyAddInAnyOrderCoversExactlyTheLinesAdded) {
  std::mt19937 rng(4711);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(Sprint("round ", round));
    const int64_t span = std::uniform_int_distribution<int64_t>(1, round % 4 == 0 ? 20 : 400)(rng);
    const int count = std::uniform_int_distribution<int>(0, 40)(rng);
    std::vector<std::pair<int64_t, int64_t>> added;
    for (int i = 0; i < count; ++i) {
      const int64_t first = std::uniform_int_distribution<int64_t>(1, span)(rng);
      added.emplace_back(first, first + std::uniform_int_distribution<int64_t>(0, span / 4)(rng));
    }
    // Mostly in order, as hunks come, now and then shuffled.
    if (round % 3 == 0) {
      std::ranges::shuffle(added, rng);
    } else {
      std::ranges::sort(added);
    }
    CommentableLines lines;
    std::set<int64_t> want;
    for (const auto& [first, last] : added) {
      lines.Add(first, last);
      for (int64_t l = first; l <= last; ++l) want.insert(l);
    }
    Ranges expected;
    for (int64_t l : want) {
      if (!expected.empty() && expected.back().second + 1 == l) {
        expected.back().second = l;
      } else {
        expected.emplace_back(l, l);
      }
    }
    ASSERT_EQ(lines.Ranges(), expected) << ::testing::PrintToString(added);

    CommentableLines front, back;
    const size_t cut = std::uniform_int_distribution<size_t>(0, added.size())(rng);
    for (size_t i = 0; i < added.size(); ++i) (i < cut ? front : back).Add(added[i].first, added[i].second);
    front.Merge(back);
    ASSERT_EQ(front.Ranges(), expected) << ::testing::PrintToString(added) << " cut at " << cut;
  }
}

TEST(DiffLinesTest, AddMergesOutOfOrderRangesWhereTheyBelong) {
  struct Case {
    const char* name;
    Ranges added;
    Ranges want;
  };
  const Case cases[] = {
      {"before everything, apart", {{10, 12}, {1, 2}}, {{1, 2}, {10, 12}}},
      {"before everything, touching", {{10, 12}, {1, 9}}, {{1, 12}}},
      {"into a gap, apart from both sides", {{1, 2}, {20, 30}, {10, 12}}, {{1, 2}, {10, 12}, {20, 30}}},
      {"bridging two ranges", {{1, 2}, {20, 30}, {3, 19}}, {{1, 30}}},
      {"swallowing several ranges", {{5, 6}, {8, 9}, {11, 12}, {20, 21}, {4, 13}}, {{4, 13}, {20, 21}}},
      {"inside an earlier range", {{1, 10}, {20, 30}, {3, 4}}, {{1, 10}, {20, 30}}},
      {"overlapping the last one's start", {{1, 2}, {10, 20}, {8, 12}}, {{1, 2}, {8, 20}}},
      {"the same range again", {{3, 4}, {3, 4}}, {{3, 4}}},
  };
  for (const Case& tc : cases) {
    CommentableLines lines;
    for (const auto& [first, last] : tc.added) lines.Add(first, last);
    EXPECT_EQ(lines.Ranges(), tc.want) << tc.name;
  }
}

// A patch of a few hundred thousand hunks is read whole (a reader that
// merged each hunk into everything before it would take minutes here), and
// one past the size bound is refused unread.
TEST(DiffLinesTest, TouchingHunksShareLinesButNoSpan) {
  auto got = ParsePatch("@@ -1,0 +1,2 @@\n+a\n+b\n@@ -1,0 +3,2 @@\n+c\n+d\n");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Ranges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 4}}));
  const struct {
    int64_t first, last;
    bool one;
  } kCases[] = {{1, 2, true}, {3, 4, true}, {2, 2, true}, {2, 3, false}, {1, 4, false}, {4, 5, false}, {0, 1, false}};
  for (const auto& c : kCases) EXPECT_EQ(got->InOneHunk(c.first, c.last), c.one) << c.first << "-" << c.last;

  // A file listed twice: a hunk overlapping another joins it, a touching
  // one stays apart.
  auto again = ParsePatch("@@ -1,0 +2,3 @@\n+x\n+y\n+z\n@@ -1,0 +9,1 @@\n+w\n");
  ASSERT_TRUE(again);
  got->Merge(*again);
  EXPECT_TRUE(got->InOneHunk(1, 4));
  EXPECT_FALSE(got->InOneHunk(4, 9));
  EXPECT_TRUE(got->InOneHunk(9, 9));
}

TEST(DiffLinesTest, BigPatchesAreReadInOnePassOrRefusedUnread) {
  std::string patch;
  int64_t hunks = 0;
  // One added line every other line: hunks that neither touch nor merge.
  while (patch.size() + 64 < kMaxPatchBytes) {
    const int64_t line = 2 * hunks + 1;
    patch += Sprintf("@@ -%d,0 +%d @@\n+x\n", line - 1 - hunks, line);
    ++hunks;
  }
  auto got = ParsePatch(patch);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->Ranges().size(), static_cast<size_t>(hunks));
  EXPECT_EQ(got->Ranges().back(), std::make_pair(2 * hunks - 1, 2 * hunks - 1));
  EXPECT_TRUE(got->Contains(2 * (hunks / 2) + 1));
  EXPECT_FALSE(got->Contains(2 * (hunks / 2)));

  patch.append(kMaxPatchBytes + 1 - patch.size(), ' ');
  auto refused = ParsePatch(patch);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(),
            Sprintf("a patch of %d bytes is longer than the %d read", kMaxPatchBytes + 1, kMaxPatchBytes));
}

// A generated diff: the old file is edited at random (lines kept, deleted,
// added), hunks are cut with some context around the changes, and the patch
// is rendered the way git does. Whatever the edit, the lines the parser
// reports are exactly the head-side lines the hunks show, and every other
// line is reported absent.
TEST(DiffLinesTest, PropertyGeneratedPatchesReportExactlyTheHunksHeadSide) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(Sprint("round ", round));
    // One operation per step: ' ' keep, '-' delete, '+' add.
    std::vector<char> ops;
    const int steps = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < steps; ++i) {
      const int r = std::uniform_int_distribution<int>(0, 9)(rng);
      ops.push_back(r < 6 ? ' ' : (r < 8 ? '-' : '+'));
    }
    const int context = std::uniform_int_distribution<int>(0, 3)(rng);
    // Mark the operations shown: changes and `context` kept lines around them.
    std::vector<bool> shown(ops.size(), false);
    for (size_t i = 0; i < ops.size(); ++i) {
      if (ops[i] == ' ') continue;
      const size_t from = i >= static_cast<size_t>(context) ? i - context : 0;
      for (size_t j = from; j < std::min(ops.size(), i + context + 1); ++j) shown[j] = true;
    }
    std::string patch;
    std::set<int64_t> want;
    std::vector<std::pair<int64_t, int64_t>> hunks;  // each hunk's head-side lines
    int64_t oldLine = 1, newLine = 1;
    size_t i = 0;
    while (i < ops.size()) {
      if (!shown[i]) {
        ++oldLine;
        ++newLine;
        ++i;
        continue;
      }
      std::string body;
      const int64_t oldStart = oldLine, newStart = newLine;
      int64_t oldCount = 0, newCount = 0;
      for (; i < ops.size() && shown[i]; ++i) {
        body += ops[i];
        body += Sprint("line ", i);
        if (std::uniform_int_distribution<int>(0, 30)(rng) == 0) body += "\n\\ No newline at end of file";
        body += '\n';
        if (ops[i] != '+') {
          ++oldCount;
          ++oldLine;
        }
        if (ops[i] != '-') {
          want.insert(newLine);
          ++newCount;
          ++newLine;
        }
      }
      // git writes a start one below the first line for an empty side.
      patch += Sprintf("@@ -%d,%d +%d,%d @@ section\n", oldCount ? oldStart : oldStart - 1, oldCount,
                       newCount ? newStart : newStart - 1, newCount);
      patch += body;
      if (newCount > 0) hunks.emplace_back(newStart, newStart + newCount - 1);
    }
    auto got = ParsePatch(patch);
    ASSERT_TRUE(got) << got.error().Text() << "\n" << patch;
    for (int64_t line = 0; line <= newLine + 1; ++line) {
      EXPECT_EQ(got->Contains(line), want.contains(line)) << "line " << line << "\n" << patch;
      // A span lies in one hunk exactly when some hunk holds both its ends.
      for (int64_t last = line; last <= newLine + 1; ++last) {
        const bool one = std::ranges::any_of(hunks, [&](const auto& h) { return h.first <= line && last <= h.second; });
        ASSERT_EQ(got->InOneHunk(line, last), one) << "lines " << line << "-" << last << "\n" << patch;
      }
    }
  }
}

}  // namespace
}  // namespace nw::notewright
