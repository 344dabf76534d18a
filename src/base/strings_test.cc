// The shared text helpers: ASCII case folding, percent-escapes, UTF-8 repair.

#include "base/strings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/percent.h"
#include "base/utf8.h"

namespace nw {
namespace {

// Random byte strings, short and long, every byte value possible.
std::string RandomBytes(std::mt19937& rng) {
  // The distributions draw int because the standard does not define them for character types. A
  // size of 0 is possible, so the empty string is among the inputs.
  std::uniform_int_distribution<int> size(0, 40), byte(0, 255);
  std::string s(static_cast<size_t>(size(rng)), '\0');
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

TEST(StringsTest, CaseFoldingTouchesOnlyASCIILetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Content-Type", "content-type", true},
      {"ACCEPT", "accept", true},
      {"", "", true},
      {"Accept", "Accepts", false},
      {"[", "{", false},                // 0x5B and 0x7B differ by the case bit but are no letters
      {"@", "`", false},                // likewise 0x40 and 0x60
      {"\xc3\x89", "\xc3\xa9", false},  // É and é: UTF-8 is compared as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // Swapping the arguments must not change the answer, so each pair is tried both ways.
    EXPECT_EQ(EqualFold(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  // Brackets and the UTF-8 bytes must come through unchanged: 0xC3 and 0x89 lie outside A-Z.
  EXPECT_EQ(ToLowerASCII("File://LocalHOST/A-Z[@]\xc3\x89"), "file://localhost/a-z[@]\xc3\x89");
  EXPECT_EQ(ToUpperASCII('a'), 'A');
  EXPECT_EQ(ToUpperASCII('{'), '{');
  EXPECT_TRUE(ContainsFold("You have exceeded a Secondary Rate Limit.", "secondary rate limit"));
  EXPECT_TRUE(ContainsFold("abc", ""));
  EXPECT_FALSE(ContainsFold("secondary rate", "secondary rate limit"));
  // "[" (0x5B) and "{" (0x7B) differ only by 0x20, as a capital and its small letter do, so
  // folding by that bit alone would fail here.
  EXPECT_FALSE(ContainsFold("[x]", "{x}"));
}

TEST(StringsTest, FoldedTextsCompareEqualForEveryInput) {
  // A fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(17);
  for (int i = 0; i < 2000; ++i) {
    const std::string s = RandomBytes(rng);
    const std::string lower = ToLowerASCII(s);
    ASSERT_EQ(lower.size(), s.size());
    ASSERT_TRUE(EqualFold(s, lower));
    // Folding a folded text must change nothing.
    ASSERT_EQ(ToLowerASCII(lower), lower);
    for (char c : lower) ASSERT_FALSE(c >= 'A' && c <= 'Z');
  }
}

TEST(PercentTest, EncodeKeepsOnlyUnreservedBytes) {
  EXPECT_EQ(PercentEncode("a-b.c_d~e"), "a-b.c_d~e");
  // The é is two bytes in UTF-8, 0xC3 and 0xA9, and each gets its own escape.
  EXPECT_EQ(PercentEncode("o w/n%r+é"), "o%20w%2Fn%25r%2B%C3%A9");
  EXPECT_EQ(PercentEncode("o w", /*space_is_plus=*/true), "o+w");
  // The length is passed because the string would otherwise end at the NUL and lose both bytes.
  EXPECT_EQ(PercentEncode(std::string("\0\xff", 2)), "%00%FF");
}

TEST(PercentTest, DecodeUndoesEncodeForEveryInput) {
  std::mt19937 rng(41);
  for (int i = 0; i < 2000; ++i) {
    const std::string s = RandomBytes(rng);
    // Encoder and decoder must get the same flag: with it a space travels as "+", so a real "+"
    // has to be told apart for the round trip to hold.
    for (bool plus : {false, true}) {
      const std::string encoded = PercentEncode(s, plus);
      for (char c : encoded) {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char above 0x7F may hold.
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~%+").contains(c)) << encoded;
      }
      ASSERT_EQ(PercentDecode(encoded, plus), s);
    }
  }
}

// Counts replacements as well as placing them: a rejected sequence of three bytes gives three
// U+FFFD, not one.
TEST(UTF8Test, RepairReplacesEachBadByte) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"a\xffz", "a\xef\xbf\xbdz"},
      {"\xc3", "\xef\xbf\xbd"},                                  // cut short
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong '/'
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8::Repair(c.in), c.want) << c.in;
}

TEST(UTF8Test, RepairYieldsValidUTF8OfTheSizeMeasuredAndKeepsValidTexts) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const std::string s = RandomBytes(rng);
    const std::string repaired = utf8::Repair(s);
    ASSERT_EQ(utf8::RepairedSize(s), repaired.size()) << s;
    std::string_view rest = repaired;
    // Decode needs a non-empty view, which the loop condition ensures. Each success must consume
    // the whole sequence, so the loop reaches the end only if all of the repaired text is valid.
    while (!rest.empty()) {
      char32_t cp = 0;
      size_t len = 0;
      ASSERT_TRUE(utf8::Decode(rest, &cp, &len)) << s;
      rest.remove_prefix(len);
    }
    // Repairing twice equals repairing once, which also shows that valid text, U+FFFD included, is
    // kept.
    ASSERT_EQ(utf8::Repair(repaired), repaired);
  }
}

}  // namespace
}  // namespace nw
