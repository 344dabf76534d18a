// The runner-safe output: what GitHub's runner reads from it, for every text.

#include "base/output.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/runner_commands_testing.h"

namespace nw {
namespace {

constexpr std::string_view kJoiner = "\xE2\x80\x8D";

std::string WithoutJoiners(std::string s) {
  for (size_t at; (at = s.find(kJoiner)) != std::string::npos;) s.erase(at, kJoiner.size());
  return s;
}

std::string ShownBreaks(std::string_view s, bool keepLineFeeds) {
  std::string out;
  for (char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n' && !keepLineFeeds) {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

TEST(OutputTest, LinesThatWouldBeCommandsAreDefanged) {
  struct Case {
    std::string_view entry, want;
  } cases[] = {
      {"plain text\n", "plain text\n"},
      {"::add-mask::x\n", ":\xE2\x80\x8D:add-mask::x\n"},
      {"  \t::stop-commands::t", "  \t:\xE2\x80\x8D:stop-commands::t"},
      // Unicode blanks that the runner trims before looking for "::".
      {"\xE2\x80\xA8\xC2\xA0::warning::w\n", "\xE2\x80\xA8\xC2\xA0:\xE2\x80\x8D:warning::w\n"},
      {"a ::error:: in the middle\n", "a ::error:: in the middle\n"},
      {"src/##[add-mask]x.c\n", "src/#\xE2\x80\x8D#[add-mask]x.c\n"},
      {"###[x]\n", "##\xE2\x80\x8D#[x]\n"},
      {"R1\n::add-mask::X\r\n::stop-commands::T\n", "R1\\n::add-mask::X\\r\\n::stop-commands::T\n"},
      {"\n", "\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(out::RunnerSafeLine(c.entry), c.want) << c.entry;
  }
}

TEST(OutputTest, TextKeepsItsLineFeedsAndDefangsEachLine) {
  EXPECT_EQ(out::RunnerSafeText("usage:\n::x::y\n  ##[z]\r\n"), "usage:\n:\xE2\x80\x8D:x::y\n  #\xE2\x80\x8D#[z]\\r\n");
  EXPECT_EQ(out::RunnerSafeText("a\n\nb"), "a\n\nb");
}

// Whatever text an entry carries, the runner reads exactly one line from it
// and no command, and the line shows the text (line breaks as \r and \n,
// nothing else changed but the invisible joiners).
TEST(OutputTest, NoTextMakesARunnerCommand) {
  std::mt19937 rng(20270104);
  for (int i = 0; i < 5000; ++i) {
    std::string text = testing::HostileRunnerText(rng);
    for (const std::string& entry : {text, "INFO: " + text + "\n", text + "\n"}) {
      std::string line = out::RunnerSafeLine(entry);
      EXPECT_TRUE(testing::ReadRunnerCommands(line).empty()) << "entry: " << entry << "\nline: " << line;
      EXPECT_LE(testing::RunnerLines(line).size(), 1u) << line;
      EXPECT_EQ(line.find("##["), std::string::npos) << line;
      const bool ended = entry.ends_with('\n');
      std::string body = ended ? entry.substr(0, entry.size() - 1) : entry;
      EXPECT_EQ(WithoutJoiners(line), WithoutJoiners(ShownBreaks(body, false)) + (ended ? "\n" : ""));
    }
    std::string block = out::RunnerSafeText(text);
    EXPECT_TRUE(testing::ReadRunnerCommands(block).empty()) << "text: " << text << "\nblock: " << block;
    EXPECT_EQ(WithoutJoiners(block), WithoutJoiners(ShownBreaks(text, true)));
  }
}

// The reader itself: the commands it must see, so that the test above can
// fail.
TEST(OutputTest, ReaderSeesTheRunnersCommands) {
  struct Case {
    std::string_view line, name, data;
  } cases[] = {
      {"::error file=a%2Cb.c,line=3::one%0Atwo", "error", "one\ntwo"},
      {"  ::ADD-MASK::secret", "add-mask", "secret"},
      {"\xE2\x80\xA8::stop-commands::tok", "stop-commands", "tok"},
      {"text ##[set-output name=x;]v", "set-output name=x;", "v"},
  };
  for (const Case& c : cases) {
    auto cmd = testing::ReadRunnerCommand(c.line);
    ASSERT_TRUE(cmd.has_value()) << c.line;
    if (c.name.find(' ') == std::string_view::npos) {
      EXPECT_EQ(cmd->name, c.name);
    }
    EXPECT_EQ(cmd->data, c.data);
  }
  EXPECT_EQ(testing::ReadRunnerCommand("::error file=a%2Cb.c::x")->properties.at("file"), "a,b.c");
  for (std::string_view plain : {"a ::error::x", ":\xE2\x80\x8D:error::x", "::no end", "##[ unclosed"}) {
    EXPECT_FALSE(testing::ReadRunnerCommand(plain).has_value()) << plain;
  }
  EXPECT_EQ(testing::RunnerLines("a\rb\r\nc\nd").size(), 4u);
}

}  // namespace
}  // namespace nw
