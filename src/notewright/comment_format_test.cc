/*
 * Checks that what the program writes on a pull request reads back as what was meant. Small
 * builders make tables and records, which the tests render and parse, comparing either exact bytes
 * or the parsed parts. Fixed cases pin the written format and its edge cases, and two loops over
 * generated texts check the round trip for the comment header and for the table. The last tests
 * check trimming to the size limit, where the expected row counts follow from exact byte sizes, so
 * a change to the header, the heads or the status texts means working those counts out again.
 */
#include "notewright/comment_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/format.h"
#include "notewright/hostile_texts.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using sdk::testing::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Rows are open unless the caller says otherwise, so a case only has to mark the resolved ones.
Record Row(std::vector<std::string> columns, bool resolved = false) {
  Record r;
  r.Columns = std::move(columns);
  r.resolved = resolved;
  return r;
}

CommentTable Table(std::string description, std::vector<std::string> heads, std::vector<Record> rows) {
  CommentTable t;
  t.Description = std::move(description);
  t.Heads = std::move(heads);
  t.Records = std::move(rows);
  return t;
}

// The search resumes one byte after each match, so overlapping matches count too. The parts passed
// here, a status text with the end of its row, cannot overlap themselves.
size_t CountOf(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string_view::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Keeps the cell texts and leaves out the resolved flag. Parsed rows come back unresolved, so a
// test that compares rows through this must look at the flag separately.
std::vector<std::vector<std::string>> RowsOf(const CommentTable& t) {
  std::vector<std::vector<std::string>> out;
  for (const Record& r : t.Records) out.push_back(r.Columns);
  return out;
}

// The separator has two dashes more than the bytes of each head, for the blanks around it: "Rule"
// gives 6, "Count" 7 and the 23-byte status head 25.
TEST(CommentFormatTest, TableCommentOfTheWorkedExampleIsByteExact) {
  CommentTable t = Table("Findings", {"Rule", "Count"}, {Row({"R1", "3"}), Row({"R2", "5"}, true)});
  EXPECT_EQ(commentHeader("scanner", "u1") + t.ToMarkdownTable(),
            "#### Automated PR Comment From scanner\n"
            "<!-- u1 -->\n"
            "<!-- Comment managed by Git Notewright, do not modify! -->\n"
            "Findings\n"
            "| Rule | Count | Resolved / Filtered Out |\n"
            "|------|-------|-------------------------|\n"
            "| R1 | 3 | :grey_exclamation: |\n"
            "| R2 | 5 | :white_check_mark: |\n");
}

TEST(CommentFormatTest, MarkdownTableWritesCellsUnchangedAndCountsDashesInBytes) {
  struct Case {
    const char* name;
    CommentTable table;
    std::string want;
  };
  // Dashes are counted on the head as written, after escaping: "a|b" becomes the 4 bytes "a\|b"
  // and so gets 6 dashes. In the pipe case the cell is first trimmed to "1\|2", then its backslash
  // is doubled and the pipe gets one of its own, giving three backslashes before the pipe. In the
  // last case "| d" stays as it is, because a line counts as a table line only when it also ends
  // with "|".
  const Case cases[] = {
      {"empty description starts with a line feed", Table("", {"A"}, {Row({"x"})}),
       "\n| A | Resolved / Filtered Out |\n|---|-------------------------|\n| x | :grey_exclamation: |\n"},
      // "Größe" is 5 characters but 7 bytes.
      {"non-ASCII head", Table("d", {"Größe"}, {}),
       "d\n| Größe | Resolved / Filtered Out |\n|---------|-------------------------|\n"},
      {"markdown and backslashes are written as they are", Table("<b>", {"C:\\src"}, {Row({"**x** `y`"})}),
       "<b>\n| C:\\src | Resolved / Filtered Out |\n|--------|-------------------------|\n"
       "| **x** `y` | :grey_exclamation: |\n"},
      // A pipe is "\|", with the backslashes right before it doubled; a line
      // break is "<br>"; cells are trimmed.
      {"pipes, line breaks and outer blanks", Table("d", {"a|b"}, {Row({" 1\\|2 \t"}), Row({"x\r\ny\rz<br>w"})}),
       "d\n| a\\|b | Resolved / Filtered Out |\n|------|-------------------------|\n"
       "| 1\\\\\\|2 | :grey_exclamation: |\n| x<br>y<br>z<br>w | :grey_exclamation: |\n"},
      {"a repeated row is one row", Table("d", {"A"}, {Row({"x"}), Row({" x "}), Row({"y"})}),
       "d\n| A | Resolved / Filtered Out |\n|---|-------------------------|\n"
       "| x | :grey_exclamation: |\n| y | :grey_exclamation: |\n"},
      // A description line that would read as a table line gets a backslash.
      {"description lines that look like table rows", Table("|a|b|\n\\|c|\n| d", {"A"}, {}),
       "\\|a|b|\n\\\\|c|\n| d\n| A | Resolved / Filtered Out |\n|---|-------------------------|\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table.ToMarkdownTable(), c.want) << c.name;
}

TEST(CommentFormatTest, WrittenTableParsesBackWithItsDescriptionHeadsAndRows) {
  // The empty description is written as a lone line feed before the heads, and must come back as
  // empty rather than as a blank line. The last one ends with a line feed, so it shows that a
  // trailing empty line survives.
  for (std::string description : {"", "Findings", "line one\nline two\n"}) {
    CommentTable t =
        Table(description, {"Rule", "Count"}, {Row({"R1", "3"}, true), Row({"R2", ""}), Row({" padded ", "x"})});
    auto parsed = parseTableFromComment(commentHeader("scanner", "u1") + t.ToMarkdownTable());
    ASSERT_TRUE(parsed.has_value()) << description;
    EXPECT_EQ(parsed->Description, description);
    EXPECT_THAT(parsed->Heads, ElementsAre("Rule", "Count"));
    // Cells come back trimmed and every row unresolved.
    EXPECT_THAT(RowsOf(*parsed),
                ElementsAre(ElementsAre("R1", "3"), ElementsAre("R2", ""), ElementsAre("padded", "x")));
    // The first row was written as resolved, so this shows that the status cell is dropped and not
    // read back into the flag.
    for (const Record& r : parsed->Records) EXPECT_FALSE(r.resolved);
  }
}

TEST(CommentFormatTest, ParseTableFromCommentEdgeCases) {
  const std::string header = commentHeader("s", "u");
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> heads;
    std::vector<std::vector<std::string>> rows;
  };
  // The first table line gives the heads, the second is skipped whatever it holds, and each later
  // line that begins and ends with "|" is a row. A row is not forced to the number of heads: under
  // the single head "A", "| x|y |" gives two columns. The last cell of a row is taken as its
  // status only when a status head was removed and the row has more than one cell.
  const Case cases[] = {
      {"one head is kept even when it is the status head",
       header + "| Resolved / Filtered Out |\n|---|\n| a | b |\n",
       {"Resolved / Filtered Out"},
       {{"a", "b"}}},
      {"a last head \"Resolved\" is the status column",
       header + "| A | Resolved |\n|---|---|\n| a | :white_check_mark: |\n",
       {"A"},
       {{"a"}}},
      {"with the status column removed a one-column row keeps it",
       header + "| A | Resolved / Filtered Out |\n|-|-|\n| only |\n",
       {"A"},
       {{"only"}}},
      {"row \"|\" is skipped, row \"||\" is one empty column", header + "| A |\n|-|\n|\n||\n", {"A"}, {{""}}},
      {"a blank head and a blank row cell are both kept empty",
       header + "|   | B |\n|-|-|\n|   | b |\n",
       {"", "B"},
       {{"", "b"}}},
      {"an escaped pipe stays in its cell", header + "| A |\n|-|\n| x\\|y | 1\\\\\\|2 |\n", {"A"}, {{"x|y", "1\\|2"}}},
      {"<br> is a line break, CR LF inside a cell too",
       header + "| A |\n|-|\n| x<br>y | a\rb |\n",
       {"A"},
       {{"x\ny", "a\nb"}}},
      {"a cell holding | splits", header + "| A |\n|-|\n| x|y |\n", {"A"}, {{"x", "y"}}},
      {"table lines need not be adjacent, and the second one is never a row",
       header + "| A |\n| not a separator |\ntext\n| r |\n",
       {"A"},
       {{"r"}}},
  };
  for (const Case& c : cases) {
    auto t = parseTableFromComment(c.body);
    // Stops the whole test when a body gives no table, because the lines below read through the
    // optional.
    ASSERT_TRUE(t.has_value()) << c.name;
    EXPECT_EQ(t->Heads, c.heads) << c.name;
    EXPECT_EQ(RowsOf(*t), c.rows) << c.name;
  }
}

TEST(CommentFormatTest, BodyWithoutTableLinesHasNoTable) {
  const std::string header = commentHeader("s", "u");
  EXPECT_FALSE(parseTableFromComment(header + "just text\n").has_value());
  EXPECT_FALSE(parseTableFromComment("").has_value());
  // Edited on a system that ends lines with CR LF: no line ends in "|".
  EXPECT_FALSE(parseTableFromComment(header + "d\r\n| A |\r\n|---|\r\n| a |\r\n").has_value());
}

TEST(CommentFormatTest, HeaderIsReadFromTheTopOfTheBodyOnly) {
  const std::string marker(kManagedMarker);
  struct Case {
    const char* name;
    std::string body;
    std::optional<UIDAndFrom> want;
  };
  // Only a carriage return at the very end of a line is dropped as part of the line ending. In
  // "u\r -->" it stands before the closing " -->", so it belongs to the UID. The three header
  // lines must directly follow each other from the first byte, so a blank line before the marker,
  // or a "> " in front of it, makes the body one without a header.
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
    // Compares presence both ways, so a header found where none is expected fails as well, and the
    // reads through both optionals further down are reached only when both hold a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) {
      // The variant without an optional must turn the missing header into two empty texts, which
      // callers can test for.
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
TEST(CommentFormatTest, HeaderTextsAreEscapedOnlyWhereTheyWouldBreakTheHeader) {
  struct Case {
    std::string text;
    std::string written;
  };
  // The last case shows why "&" needs a reference of its own: a UID that holds the literal text
  // "&#10;" would otherwise be read back as a line feed. "&#11;" and "&amp;" are not among the
  // five references, so neither direction touches them. The byte \xff also passes through
  // unchanged, since escaping does not repair UTF-8.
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
    // Both directions are checked on the same pair, so the written form is pinned and also proven
    // to be reversible.
    EXPECT_EQ(escapeHeaderText(c.text), c.written) << ::testing::PrintToString(c.text);
    EXPECT_EQ(unescapeHeaderText(c.written), c.text) << ::testing::PrintToString(c.text);
  }
}

TEST(CommentFormatTest, LongReporterIsCutOnceAndReadsBackAsWritten) {
  std::string from(3000, 'r');
  // The line feed is escaped to 5 bytes, so the first 1001 bytes of the reporter take 1005 in the
  // header. With 3 bytes for "…", at most 16 more bytes of the name fit within the 1024. This
  // shows that the limit applies to the escaped text.
  from.replace(1000, 1, "\n");
  const std::string header = commentHeader(from, "u");
  UIDAndFrom got = parseUIDAndFrom(header);
  EXPECT_EQ(got.UID, "u");
  EXPECT_LE(escapeHeaderText(got.From).size(), kMaxHeaderFromSize);
  EXPECT_THAT(got.From, ::testing::EndsWith("\u2026"));
  EXPECT_EQ(got.From.substr(0, 1001), from.substr(0, 1001));
  // Built again from what was read, the header is the same.
  EXPECT_EQ(commentHeader(got.From, got.UID), header);
  EXPECT_TRUE(headerCarries(std::string(kMaxHeaderUIDSize, 'u')));
  // The UID is 8192 bytes long as given, but its line feed is written as 5 bytes, which makes 8196
  // and is too long. The line above has the same raw length and just fits.
  EXPECT_FALSE(headerCarries(std::string(kMaxHeaderUIDSize - 1, 'u') + "\n"));
}

TEST(CommentFormatTest, DifferentRowsNeverShareAnIdentity) {
  // Simply joining the cells would not tell these rows apart: "ab" with "c", "a" with "bc" and
  // "abc" alone all give the same text. The number of cells counts too, so no cell, one empty cell
  // and two empty cells are three different rows.
  const std::vector<std::vector<std::string>> distinct = {
      {"ab", "c"}, {"a", "bc"}, {"abc"}, {}, {""}, {"", ""}, {"1:a"}, {"1", "a"}, {"3:abc"},
  };
  // Compares each pair once, 36 pairs for the 9 rows.
  for (size_t i = 0; i < distinct.size(); ++i) {
    for (size_t j = i + 1; j < distinct.size(); ++j) {
      EXPECT_NE(Row(distinct[i]).ColumnsID(), Row(distinct[j]).ColumnsID())
          << ::testing::PrintToString(distinct[i]) << " vs " << ::testing::PrintToString(distinct[j]);
    }
  }
  // The status is not part of the identity, and rows GitHub shows the same
  // way share one.
  EXPECT_EQ(Row({"a", "b"}, true).ColumnsID(), Row({"a", "b"}, false).ColumnsID());
  EXPECT_EQ(Row({" a\t", "x\r\ny"}).ColumnsID(), Row({"a", "x<br>y"}).ColumnsID());
  // Trimming covers Unicode white space, here a no-break space and an ideographic space. A lone
  // carriage return first becomes a line feed and is then trimmed away, which leaves an empty
  // cell.
  EXPECT_EQ(Row({"\u00a0a\u3000", "\r"}).ColumnsID(), Row({"a", ""}).ColumnsID());
}

TEST(CommentFormatTest, TableValidationLogsTheFirstReason) {
  NotewrightIssue absent;
  absent.UID = "u";
  absent.From = "s";
  struct Case {
    const char* name;
    std::optional<CommentTable> table;
    bool valid;
    std::vector<std::string> logs;
  };
  // The head line is measured as it is written, with the status column and its line feed: 2 + 8192
  // + 3 + 23 + 2 + 1 = 8223 bytes. A single head can therefore have at most 8161 bytes. In the
  // mismatch case the third record is wrong as well, but only the first mismatch, 3 against 2, is
  // logged.
  const Case cases[] = {
      {"absent table", std::nullopt, false, {"WARNING: Empty table records of issue u from s"}},
      {"no heads", Table("", {}, {Row({"a"})}), false, {"WARNING: Empty table records of issue u from s"}},
      {"no records", Table("", {"A"}, {}), false, {"WARNING: Empty table records of issue u from s"}},
      {"first mismatching record only",
       Table("", {"A", "B"}, {Row({"a", "b"}), Row({"a", "b", "c"}), Row({"a"})}),
       false,
       {"WARNING: The record column count does not match the head count of issue u from s: 3 vs 2"}},
      {"heads too long for a comment",
       Table("", {std::string(kMaxHeadLineSize, 'h')}, {Row({"a"})}),
       false,
       {"WARNING: The heads of issue u from s take 8223 bytes, more than the 8192 a table comment can give them"}},
      {"valid", Table("", {"A", "B"}, {Row({"a", "b"}), Row({"", ""})}), true, {}},
  };
  for (const Case& c : cases) {
    // Created inside the loop and before the call, so that the lines compared below belong to this
    // case alone. The whole list is compared, so a valid table must log nothing.
    LogCapture logs;
    NotewrightIssue issue = absent;
    issue.CommentTable = c.table;
    EXPECT_EQ(isIssueTableValid(issue), c.valid) << c.name;
    EXPECT_EQ(logs.Lines(), c.logs) << c.name;
  }
}

// Whatever the reporter and UID hold, the header reads back as exactly them
// (as GitHub holds them), from its own three lines, and nothing in them or in
// the body that follows can move or forge those lines.
TEST(CommentFormatTest, HeaderReadsBackAsWrittenForEveryText) {
  testing::HostileTexts gen(10);
  for (int i = 0; i < 20000; ++i) {
    const std::string from = gen.Next();
    const std::string uid = gen.Next();
    const std::string header = commentHeader(from, uid);
    // One line feed for each header line and no more, so none from the reporter or the UID got
    // through unescaped.
    ASSERT_EQ(std::count(header.begin(), header.end(), '\n'), 3) << ::testing::PrintToString(header);
    const size_t uidLine = header.find('\n') + 1;
    // Cuts the UID out of its line by skipping the 5 bytes of "<!-- " and leaving off the 4 of "
    // -->", 9 in all. For "<!-- u1 -->", 11 bytes long, that leaves the 2 bytes "u1".
    const std::string_view inner =
        std::string_view(header).substr(uidLine + 5, header.find('\n', uidLine) - uidLine - 9);
    EXPECT_EQ(inner.find("-->"), std::string_view::npos) << ::testing::PrintToString(header);
    EXPECT_EQ(header.substr(0, uidLine).find("<!--"), std::string::npos) << ::testing::PrintToString(header);
    // Puts generated text right after the header, to show that the content of a comment does not
    // change how its header is read.
    const std::string body = header + gen.Next(6);
    std::optional<UIDAndFrom> got = readCommentHeader(body);
    ASSERT_TRUE(got.has_value()) << ::testing::PrintToString(body);
    EXPECT_EQ(got->UID, sanitizeUTF8(uid)) << ::testing::PrintToString(body);
    // This holds only while the generated reporters, once escaped, stay within kMaxHeaderFromSize.
    // A longer one would be cut and come back ending in "…".
    EXPECT_EQ(got->From, sanitizeUTF8(from)) << ::testing::PrintToString(body);
    EXPECT_EQ(commentHeader(got->From, got->UID), sanitizeUTF8(header));
  }
}

// A rendered table parses back as its canonical form, and rendering what was
// parsed gives the same text: an unchanged table is never rewritten.
TEST(CommentFormatTest, TableRoundTripsForEveryText) {
  testing::HostileTexts gen(11);
  for (int i = 0; i < 3000; ++i) {
    CommentTable t;
    t.Description = gen.Below(4) == 0 ? "" : gen.Next(6);
    // At least one head, and below exactly as many cells in each row as there are heads, so that
    // every generated table has the regular shape the round trip is promised for.
    const size_t width = 1 + gen.Below(4);
    for (size_t h = 0; h < width; ++h) t.Heads.push_back(gen.Next(2));
    const size_t rows = gen.Below(12);
    for (size_t r = 0; r < rows; ++r) {
      Record row;
      for (size_t c = 0; c < width; ++c) row.Columns.push_back(gen.Below(3) == 0 ? "" : gen.Next(3));
      row.resolved = gen.Below(2) == 0;
      t.Records.push_back(row);
    }
    const std::string header = commentHeader(gen.Next(), gen.Next());
    // Uses the plain rendering and not renderTableComment, so no row or description is cut for
    // size and the full table can be compared.
    const std::string body = header + t.ToMarkdownTable();
    // The comparison is against the canonical form because the generated cells may hold outer
    // blanks, line breaks or invalid UTF-8, and equal rows are written only once.
    const CommentTable want = canonicalTable(t);
    std::optional<CommentTable> got = parseTableFromComment(body);
    ASSERT_TRUE(got.has_value()) << ::testing::PrintToString(body);
    EXPECT_EQ(got->Description, want.Description) << ::testing::PrintToString(body);
    EXPECT_EQ(got->Heads, want.Heads) << ::testing::PrintToString(body);
    // Must stop the test on a difference: the loop below uses the row numbers of the parsed table
    // to index the expected one.
    ASSERT_EQ(RowsOf(*got), RowsOf(want)) << ::testing::PrintToString(body);
    for (size_t r = 0; r < got->Records.size(); ++r) {
      EXPECT_FALSE(got->Records[r].resolved);
      // The status is not read back, so it is restored from the expected row. Without this,
      // resolved rows would be rendered as open and the bodies would differ.
      got->Records[r].resolved = want.Records[r].resolved;
    }
    EXPECT_EQ(header + got->ToMarkdownTable(), body);
  }
}

// Bodies the previous version wrote, byte for byte: they read back as the
// same reporter, UID and texts, and render again into the same bytes.
TEST(CommentFormatTest, BodiesOfThePreviousVersionAreReadAndRenderedUnchanged) {
  const std::string table =
      "#### Automated PR Comment From license-check\n"
      "<!-- licenses -->\n"
      "<!-- Comment managed by Git Notewright, do not modify! -->\n"
      "Packages with unapproved licenses\n"
      "| Package | License | Resolved / Filtered Out |\n"
      "|---------|---------|-------------------------|\n"
      "| left-pad | WTFPL | :grey_exclamation: |\n"
      "| C:\\vendor\\new | GPL-3.0 & co -> x | :white_check_mark: |\n"
      "| Größe | <b>x</b> | :grey_exclamation: |\n";
  UIDAndFrom header = parseUIDAndFrom(table);
  EXPECT_EQ(header.UID, "licenses");
  EXPECT_EQ(header.From, "license-check");
  auto parsed = parseTableFromComment(table);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Description, "Packages with unapproved licenses");
  EXPECT_THAT(parsed->Heads, ElementsAre("Package", "License"));
  EXPECT_THAT(RowsOf(*parsed),
              ElementsAre(ElementsAre("left-pad", "WTFPL"), ElementsAre("C:\\vendor\\new", "GPL-3.0 & co -> x"),
                          ElementsAre("Größe", "<b>x</b>")));
  // Restores the status of the "GPL-3.0" row, which parsing left unresolved, so that the rendering
  // can match byte for byte.
  parsed->Records[1].resolved = true;
  EXPECT_EQ(commentHeader(header.From, header.UID) + parsed->ToMarkdownTable(), table);

  const std::string review =
      "#### Automated PR Comment From semgrep\n"
      "<!-- sql-injection:src/db.c:88 -->\n"
      "<!-- Comment managed by Git Notewright, do not modify! -->\n"
      "Query built from user input.";
  header = parseUIDAndFrom(review);
  EXPECT_EQ(header.UID, "sql-injection:src/db.c:88");
  EXPECT_EQ(header.From, "semgrep");
  EXPECT_EQ(commentHeader(header.From, header.UID) + "Query built from user input.", review);
}

// Each cell starts with the row's number and is filled with "x" to cellBytes, which keeps the rows
// distinct; equal rows would be merged and spoil the counts. cellBytes must be at least as long as
// the largest number, since a shorter size would cut digits off. With 40 bytes a row takes 2 + 40
// + 3 + 1 + 3 + 18 + 3 = 70 bytes, and both status texts are 18 bytes long, so open and resolved
// rows weigh the same.
CommentTable RowsTable(size_t open, size_t resolved, size_t cellBytes) {
  CommentTable t = Table("Findings", {"Rule", "File"}, {});
  for (size_t i = 0; i < resolved + open; ++i) {
    std::string cell = std::to_string(i);
    cell.resize(cellBytes, 'x');
    // The resolved rows come first: they are the oldest.
    t.Records.push_back(Row({cell, "f"}, i < resolved));
  }
  return t;
}

TEST(CommentFormatTest, TableCommentIsTrimmedToGitHubsLimit) {
  const std::string header = commentHeader("scanner", "t1");
  // Only hidden open rows call for the note, so the two trimmed cases differ in what fits. With
  // resolved rows left out, 933 rows fit (203 + 933 * 70 = 65,513 bytes), while with the note's
  // 100 bytes set aside only 931 do.
  struct Case {
    const char* name;
    CommentTable table;
    size_t shownOpen;
    size_t shownResolved;
    size_t hidden;
  };
  // Header, description, head and separator lines take 203 bytes, a row of
  // a 40-byte cell 70, the note at most 100.
  const Case cases[] = {
      {"fits", RowsTable(100, 100, 40), 100, 100, 0},
      // 1500 rows need 105,203 bytes: 567 rows too many.
      {"oldest resolved rows left out", RowsTable(500, 1000, 40), 500, 433, 0},
      // (65,536 - 203 - 100) / 70 = 931 rows fit.
      {"open rows alone do not fit", RowsTable(1500, 10, 40), 931, 0, 569},
      {"a row too long for any comment is not shown, the next still is",
       Table("d", {"A"}, {Row({std::string(70000, 'x')}), Row({"small"})}), 1, 0, 1},
  };
  for (const Case& c : cases) {
    std::optional<TableComment> got = renderTableComment(header, c.table);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_LE(sizeOnGitHub(got->body), kMaxCommentSize) << c.name;
    EXPECT_EQ(got->hiddenRows, c.hidden) << c.name;
    // Matching up to the end of the row counts one status cell per row shown.
    const size_t shownOpen = CountOf(got->body, ":grey_exclamation: |\n");
    const size_t shownResolved = CountOf(got->body, ":white_check_mark: |\n");
    EXPECT_EQ(shownOpen, c.shownOpen) << c.name;
    EXPECT_EQ(shownResolved, c.shownResolved) << c.name;
    if (c.hidden > 0) {
      const std::string count = c.hidden == 1 ? "1 open row is" : Sprintf("%d open rows are", c.hidden);
      // The expected ending starts with the last row's "|" and an empty line, which keeps the note
      // apart from the table.
      EXPECT_THAT(got->body, ::testing::EndsWith(Sprintf("|\n\n%s not shown: the comment would be longer than the "
                                                         "65536 characters GitHub allows.\n",
                                                         count)))
          << c.name;
    }
    // The trimmed comment still reads back as a table; the resolved rows
    // shown are the newest, the open rows shown the first.
    auto parsed = parseTableFromComment(got->body);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    if (!c.table.Records.empty() && c.shownOpen + c.shownResolved == parsed->Records.size() &&
        c.table.Records.size() > 100) {
      // Works out how many resolved rows the table had, which is also the number of its first open
      // row. With 1000 resolved rows of which 433 are shown, the first row of the comment must be
      // row 567. With 10 resolved rows and none shown, it must be row 10, the first open one.
      const size_t resolved = c.table.Records.size() - c.shownOpen - c.hidden;
      EXPECT_EQ(parsed->Records.front().Columns, canonicalTable(c.table).Records[resolved - c.shownResolved].Columns)
          << c.name;
    }
  }
  // Header, description and heads too long to leave room for any row.
  CommentTable wide = Table(std::string(100000, 'd'), {std::string(60000, 'h')}, {Row({"x"})});
  EXPECT_FALSE(renderTableComment(header, wide).has_value());
}

TEST(CommentFormatTest, LongDescriptionIsCutOnce) {
  const std::string header = commentHeader("scanner", "t1");
  // The line "|a|" lies beyond the cut, so it is lost together with the end of the description.
  CommentTable t = Table(std::string(20000, 'd') + "\n|a|\n", {"A"}, {Row({"x"})});
  std::optional<TableComment> got = renderTableComment(header, t);
  ASSERT_TRUE(got.has_value());
  auto parsed = parseTableFromComment(got->body);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_LE(parsed->Description.size(), kMaxDescriptionSize);
  EXPECT_THAT(parsed->Description, ::testing::EndsWith("\u2026"));
  // Rendering what was read must not cut the shortened description again, or the comment would
  // change on each run. The only row is open, so losing the status in parsing makes no difference
  // here.
  EXPECT_EQ(renderTableComment(header, *parsed)->body, got->body);
}

TEST(CommentFormatTest, LongReviewCommentIsCutWithANote) {
  const std::string header = commentHeader("lint", "s1");
  EXPECT_EQ(renderReviewComment(header, "short"), header + "short");
  const std::string note =
      "\n\n(The rest of this comment is not shown: it would be longer than the 65536 characters GitHub allows.)";
  struct Case {
    const char* name;
    std::string comment;
  };
  // The second comment has only 30,000 bytes but takes 90,000 once sent, so measuring its raw
  // length would wrongly leave it whole. In the third, the leading "a" shifts the three-byte
  // characters by one byte.
  const Case cases[] = {
      {"ASCII", std::string(100000, 'c')},
      // Each byte that is not UTF-8 becomes three on the way.
      {"invalid UTF-8", std::string(30000, '\xff')},
      {"multi-byte characters are not split", "a" +
                                                  [] {
                                                    std::string s;
                                                    // Built in a loop because the repeating constructor
                                                    // of std::string takes a single byte and this
                                                    // character has three.
                                                    for (int i = 0; i < 30000; ++i) s += "日";
                                                    return s;
                                                  }()},
  };
  for (const Case& c : cases) {
    const std::string body = renderReviewComment(header, c.comment);
    EXPECT_LE(sizeOnGitHub(body), kMaxCommentSize) << c.name;
    // The room must be nearly used up. A character of three bytes that no longer fits may leave a
    // small gap, so an exact size is not required.
    EXPECT_GT(sizeOnGitHub(body), kMaxCommentSize - 8) << c.name;
    EXPECT_THAT(body, ::testing::StartsWith(header)) << c.name;
    EXPECT_THAT(body, ::testing::EndsWith(note)) << c.name;
    // The body is already valid UTF-8, so no character was split at the cut and the invalid bytes
    // were replaced before sending.
    EXPECT_EQ(sanitizeUTF8(body), body) << c.name;
  }
}

}  // namespace
}  // namespace nw::notewright
