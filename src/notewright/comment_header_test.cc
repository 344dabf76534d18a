/*
 * Checks that the header reads back as written, first with fixed tables of bodies and texts, then
 * at the size limits, and last with 20000 rounds of generated input. The tables pin exact bytes
 * for known cases, while the generated rounds check properties that must hold for whatever the
 * generator returns: three lines, no early end of the marker, and the same header when it is built
 * again from what was read.
 */
#include "notewright/comment_header.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "notewright/hostile_texts.h"

namespace nw::notewright {
namespace {

using ::testing::EndsWith;

TEST(CommentHeaderTest, HeaderIsReadFromTheTopOfTheBodyOnly) {
  const std::string marker(kManagedMarker);
  struct Case {
    const char* name;
    std::string body;
    // Empty when the body must be rejected; the loop then also checks that parseUIDAndFrom gives
    // two empty texts.
    std::optional<UIDAndFrom> want;
  };
  const Case cases[] = {
      {"own header", commentHeader("trivy", "CVE-1") + "text", UIDAndFrom{"CVE-1", "trivy"}},
      {"lines ended by CR LF", "#### Automated PR Comment From s\r\n<!-- u -->\r\n" + marker + "\r\nx",
       UIDAndFrom{"u", "s"}},
      {"a CR inside the marker stays", "#### Automated PR Comment From s\n<!-- u\r -->\n" + marker + "\n",
       UIDAndFrom{"u\r", "s"}},
      {"empty reporter", "#### Automated PR Comment From \n<!-- u -->\n" + marker + "\n", UIDAndFrom{"u", ""}},
      {"the marker may end the body", "#### Automated PR Comment From s\n<!-- u -->\n" + marker, UIDAndFrom{"u", "s"}},
      // The UID line runs to its last " -->", as earlier versions wrote it.
      {"an unescaped --> inside the UID line", "#### Automated PR Comment From s\n<!-- a --> b -->\n" + marker,
       UIDAndFrom{"a --> b", "s"}},
      {"invalid UTF-8 is replaced as GitHub would", "#### Automated PR Comment From \xff\n<!-- \xfe -->\n" + marker,
       UIDAndFrom{"\uFFFD", "\uFFFD"}},
      {"a header further down", "Thanks!\n" + commentHeader("s", "u"), std::nullopt},
      {"a person's HTML comment", "<!-- template hint -->\nLooks good", std::nullopt},
      {"no marker line", "#### Automated PR Comment From s\n<!-- u -->\nhello", std::nullopt},
      {"marker not on the third line", "#### Automated PR Comment From s\n<!-- u -->\n\n" + marker, std::nullopt},
      {"UID line without its end", "#### Automated PR Comment From s\n<!-- u\n" + marker, std::nullopt},
      {"quoted marker", "#### Automated PR Comment From s\n<!-- u -->\n> " + marker, std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<UIDAndFrom> got = readCommentHeader(c.body);
    // Stops the test on a mismatch, because both optionals are dereferenced below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) {
      UIDAndFrom none = parseUIDAndFrom(c.body);
      EXPECT_EQ(none.UID, "") << c.name;
      EXPECT_EQ(none.From, "") << c.name;
      continue;
    }
    EXPECT_EQ(got->UID, c.want->UID) << c.name;
    EXPECT_EQ(got->From, c.want->From) << c.name;
  }
}

// Texts that hold none of the few escaped sequences keep their exact bytes,
// so comments written by earlier versions read back unchanged; the others are
// written so that nothing in them can end a header line or the marker.
TEST(CommentHeaderTest, HeaderTextsAreEscapedOnlyWhereTheyWouldBreakTheHeader) {
  struct Case {
    std::string text;
    // The exact header form of `text`; each row is checked in both directions, so it must also
    // unescape to `text`.
    std::string written;
  };
  const Case cases[] = {
      {"sql-injection:src/db.c:88", "sql-injection:src/db.c:88"},
      {"C:\\src\\new\\route.c", "C:\\src\\new\\route.c"},
      {"a -> b <= c & d; #1 <b>", "a -> b <= c & d; #1 <b>"},
      {"Größe 日本 \xff", "Größe 日本 \xff"},
      {"", ""},
      {"a\nb", "a&#10;b"},
      {"a\r\n", "a&#13;&#10;"},
      {"victim -->\nZ", "victim --&#62;&#10;Z"},
      {"x <!-- victim -->", "x &#60;!-- victim --&#62;"},
      {"a --!> b", "a --!&#62; b"},
      {"&#10; &#38; &#60; &#62; &#13; &#11; &amp;", "&#38;#10; &#38;#38; &#38;#60; &#38;#62; &#38;#13; &#11; &amp;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeHeaderText(c.text), c.written) << ::testing::PrintToString(c.text);
    EXPECT_EQ(unescapeHeaderText(c.written), c.text) << ::testing::PrintToString(c.text);
  }
}

TEST(CommentHeaderTest, LongReporterIsCutOnceAndReadsBackAsWritten) {
  std::string from(3000, 'r');
  // The line feed is written as five bytes, so the first 1001 bytes take 1005 and 19 remain for
  // further text and the three-byte "…". Counting raw bytes would let the written reporter pass
  // the limit of 1024.
  from.replace(1000, 1, "\n");
  const std::string header = commentHeader(from, "u");
  UIDAndFrom got = parseUIDAndFrom(header);
  EXPECT_EQ(got.UID, "u");
  EXPECT_LE(escapeHeaderText(got.From).size(), kMaxHeaderFromSize);
  EXPECT_THAT(got.From, EndsWith("\u2026"));
  EXPECT_EQ(got.From.substr(0, 1001), from.substr(0, 1001));
  // Built again from what was read, the header is the same.
  EXPECT_EQ(commentHeader(got.From, got.UID), header);
  // Both UIDs are 8192 bytes long before escaping; the second is written as 8191 + 5 = 8196 bytes,
  // so only the first fits.
  EXPECT_TRUE(headerCarries(std::string(kMaxHeaderUIDSize, 'u')));
  EXPECT_FALSE(headerCarries(std::string(kMaxHeaderUIDSize - 1, 'u') + "\n"));
}

// Whatever the reporter and UID hold, the header reads back as exactly them
// (as GitHub holds them), from its own three lines, and nothing in them or in
// the body that follows can move or forge those lines.
TEST(CommentHeaderTest, HeaderReadsBackAsWrittenForEveryText) {
  testing::HostileTexts gen(10);
  for (int i = 0; i < 20000; ++i) {
    const std::string from = gen.Next();
    const std::string uid = gen.Next();
    const std::string header = commentHeader(from, uid);
    // The three line feeds are the header's own; a fourth would mean one came through from a text
    // and moved the lines that the offsets below depend on.
    ASSERT_EQ(std::count(header.begin(), header.end(), '\n'), 3) << ::testing::PrintToString(header);
    const size_t uidLine = header.find('\n') + 1;
    // The 5 skips "<!-- " and the 9 takes off both marks, 5 bytes plus 4 for " -->", so the search
    // below sees only the escaped UID.
    const std::string_view inner =
        std::string_view(header).substr(uidLine + 5, header.find('\n', uidLine) - uidLine - 9);
    EXPECT_EQ(inner.find("-->"), std::string_view::npos) << ::testing::PrintToString(header);
    EXPECT_EQ(header.substr(0, uidLine).find("<!--"), std::string::npos) << ::testing::PrintToString(header);
    const std::string body = header + gen.Next(6);
    std::optional<UIDAndFrom> got = readCommentHeader(body);
    ASSERT_TRUE(got.has_value()) << ::testing::PrintToString(body);
    // The header carries the bytes unrepaired and reading repairs them, so the expected text is
    // the repaired one.
    EXPECT_EQ(got->UID, utf8::Repair(uid)) << ::testing::PrintToString(body);
    // Holds only for reporters that fit kMaxHeaderFromSize once escaped, since a longer one is
    // cut; the generated texts must stay within that.
    EXPECT_EQ(got->From, utf8::Repair(from)) << ::testing::PrintToString(body);
    EXPECT_EQ(commentHeader(got->From, got->UID), utf8::Repair(header));
  }
}

}  // namespace
}  // namespace nw::notewright
