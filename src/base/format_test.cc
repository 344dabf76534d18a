/*
 * Checks the exact text the formatting functions produce, mostly through tables of an input and
 * the wanted output. The checks are EXPECT, so one wrong row does not hide those after it. Misused
 * verbs are tested too, since their markers end up in the message.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <chrono>

namespace nw {
namespace {

using namespace std::chrono_literals;

TEST(FormatTest, Verbs) {
  Error err("bad thing");
  // Each got is formatted while the table is being built, so every call has run before the first
  // comparison.
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("required resource '%s' is empty", "github.user.token"),
       "required resource 'github.user.token' is empty"},
      {Sprintf("Get Pull Request '%d' of '%s/%s' error: %s", int64_t{7}, "o", "r", err),
       "Get Pull Request '7' of 'o/r' error: bad thing"},
      {Sprintf("%v|%v|%v|%v", int64_t{-3}, true, err, std::string("t")), "-3|true|bad thing|t"},
      {Sprintf("100%% %d", 5u), "100% 5"},
      {Sprintf("will use default GitHub API URL %q", "https://api.github.com"),
       "will use default GitHub API URL \"https://api.github.com\""},
      {Sprintf("%d %s", "text", 4), "%!d(string=text) %!s(int=4)"},
      {Sprintf("%s and %s", "one"), "one and %!s(MISSING)"},
      {Sprintf("wait %v", 1500ms), "wait 1.5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatTest, QuoteEscapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\r\x01\x7f", "\"a\\nb\\tc\\r\\x01\\x7f\""},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},  // printable non-ASCII kept
      {"bad\xff", "\"bad\\xff\""},
      {"\xe2\x80\xa8", "\"\\u2028\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(FormatTest, SprintPutsBlanksOnlyBetweenNonTexts) {
  EXPECT_EQ(Sprint("a", "b"), "ab");
  // Only the pair 1 and 2 has no text on either side; the text x keeps blanks away both before and
  // after it.
  EXPECT_EQ(Sprint(int64_t{1}, int64_t{2}, "x", int64_t{3}), "1 2x3");
  EXPECT_EQ(Sprint("count", int64_t{2}), "count2");
  EXPECT_EQ(Sprint(Error("e1"), true), "e1 true");
}

TEST(FormatTest, DurationShortForm) {
  // The rows go through zero, a negative and each unit; 4.001s checks that zeros inside a fraction
  // survive while those at its end are dropped.
  struct Case {
    std::chrono::nanoseconds d;
    std::string want;
  } cases[] = {
      {0ns, "0s"},       {500ms, "500ms"},         {1s, "1s"},   {2s, "2s"},       {1500ms, "1.5s"},     {90s, "1m30s"},
      {7200s, "2h0m0s"}, {1500ns, "1.5\xc2\xb5s"}, {-2s, "-2s"}, {250ns, "250ns"}, {4s + 1ms, "4.001s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want) << c.d.count();
}

}  // namespace
}  // namespace nw
