#include "importer/source_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/test_files.h"
#include "sdk/test_support.h"

namespace nw::importer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "text | above... | below..." of each line read, by number.
std::map<int64_t, std::string> Shown(const std::map<int64_t, SourceLine>& lines) {
  std::map<int64_t, std::string> out;
  for (const auto& [n, l] : lines) {
    std::string s = l.text;
    for (const char* side : {"above", "below"}) {
      s += " |";
      for (const std::string& x : std::string_view(side) == "above" ? l.above : l.below) s += " " + x;
    }
    out[n] = s;
  }
  return out;
}

TEST(SourceLinesTest, LinesAndTheirNonBlankNeighbours) {
  sdk::testing::TempDir dir;
  dir.Write("a.txt", "one\r\ntwo\n\n  \nfive\nsix\nseven");
  struct Case {
    std::string name;
    std::map<int64_t, int> wanted;
    std::map<int64_t, std::string> want;
  };
  const Case cases[] = {
      {"line ends and a last line without one",
       {{1, 0}, {3, 0}, {7, 0}},
       {{1, "one | |"}, {3, " | |"}, {7, "seven | |"}}},
      {"past the end, and no line 0", {{0, 0}, {8, 0}, {-2, 1}}, {}},
      {"neighbours skip blank lines, nearest first, fewer at the ends",
       {{5, 2}, {1, 1}, {7, 3}},
       {{1, "one | | two"}, {5, "five | two one | six seven"}, {7, "seven | six five two |"}}},
      {"a blank line has neighbours too", {{3, 1}}, {{3, " | two | five"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(ReadSourceLines(dir.Path(""), "a.txt", c.wanted)), c.want) << c.name;
  }
}

TEST(SourceLinesTest, ALongLineIsCutAndTheRestStillRead) {
  sdk::testing::TempDir dir;
  std::string longLine(kMaxLineBytes + 10, 'x');
  longLine[kMaxLineBytes - 1] = 'y';
  dir.Write("long.txt", "first\n" + longLine + "\r\nlast\n");
  auto lines = ReadSourceLines(dir.Path(""), "long.txt", {{2, 1}, {3, 0}});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[2].text.size(), kMaxLineBytes);
  EXPECT_EQ(lines[2].text.back(), 'y');
  EXPECT_THAT(lines[2].above, ElementsAre("first"));
  EXPECT_THAT(lines[2].below, ElementsAre("last"));
  EXPECT_EQ(lines[3].text, "last");
}

// Nothing but a regular file inside the checkout is read: no link leads
// out of it, and no FIFO or device is opened in a way that waits or feeds
// without end. Each of these reads like a missing file.
TEST(SourceLinesTest, OnlyRegularFilesInsideTheCheckout) {
  sdk::testing::TempDir dir;
  std::filesystem::create_directories(dir.Path("repo/src"));
  dir.Write("secret.txt", "outside\n");
  dir.Write("repo/src/real.txt", "inside\n");
  const std::string repo = dir.Path("repo");
  std::vector<std::string> refused = {"../secret.txt", "src", "missing.txt", "NUL"};
#if !defined(_WIN32)  // Windows has no FIFO in its file system
  ASSERT_FALSE(platform::testing::MakeNonRegular(repo + "/fifo").empty());
  refused.push_back("fifo");
#endif
  const bool links = platform::testing::MakeSymlink(dir.Path("secret.txt"), repo + "/out-abs");
  if (links) {
    ASSERT_TRUE(platform::testing::MakeSymlink("../secret.txt", repo + "/out-rel"));
    ASSERT_TRUE(platform::testing::MakeSymlink(platform::testing::kEndlessDevice, repo + "/zero"));
    ASSERT_TRUE(platform::testing::MakeSymlink("src/real.txt", repo + "/in"));
    refused.insert(refused.end(), {"out-abs", "out-rel", "zero"});
  }
  for (const std::string& path : refused) {
    EXPECT_THAT(ReadSourceLines(repo, path, {{1, 1}}), IsEmpty()) << path;
    EXPECT_EQ(ReadSourceFile(repo, path), std::nullopt) << path;
  }
  if (!links) GTEST_SKIP() << "this system makes no symbolic links: the cases of links were left out";
  // A link that stays inside is what the scanner read.
  EXPECT_EQ(ReadSourceLines(repo, "in", {{1, 0}})[1].text, "inside");
  EXPECT_EQ(ReadSourceFile(repo, "in"), "inside\n");
}

}  // namespace
}  // namespace nw::importer
