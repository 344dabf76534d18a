/*
 * Pins the table format from both directions: built tables must render to exact bytes, handwritten
 * bodies must parse to given heads and rows, and a rendered table must survive parsing. A body is
 * joined from commentHeader and ToMarkdownTable because parseTableFromComment passes over three
 * header lines before it looks for a description. Parsing drops the status marks and yields
 * canonical texts, so a comparison that renders again first puts the marks back, and generated
 * tables are compared with their canonicalTable form.
 */
#include "notewright/comment_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "notewright/comment_header.h"
#include "notewright/hostile_texts.h"
#include "notewright/test_findings.h"

namespace nw::notewright {
namespace {

using ::testing::ElementsAre;
using testing::Row;
using testing::RowsOf;
using testing::Table;

// The dash counts follow from the head sizes plus two blanks: "Rule" gives 4 + 2 = 6, "Count" 5 +
// 2 = 7 and the status head 23 + 2 = 25. Matching whole bodies also fixes the blanks around cells
// and the line feed after the last row.
TEST(CommentTableTest, TableCommentOfTheWorkedExampleIsByteExact) {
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

TEST(CommentTableTest, MarkdownTableWritesCellsUnchangedAndCountsDashesInBytes) {
  struct Case {
    const char* name;
    CommentTable table;
    std::string want;
  };
  // The backslash case traced: " 1\|2 \t" is trimmed to "1\|2", the one backslash before the pipe
  // is doubled, and the pipe brings its own, so three stand before it. Dashes are counted after
  // escaping: "a|b" becomes the four bytes "a\|b" and gets 4 + 2 = 6. In the last case "| d" stays
  // as it is because it does not end with a pipe.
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

TEST(CommentTableTest, WrittenTableParsesBackWithItsDescriptionHeadsAndRows) {
  // A description's own final line feed must survive. "line one\nline two\n" is followed by the
  // renderer's line feed, which leaves an empty line before the table; the parser joins the three
  // lines with line feeds and so restores the ending. An empty description likewise leaves one
  // empty line, read back as "".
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
    for (const Record& r : parsed->Records) EXPECT_FALSE(r.resolved);
  }
}

TEST(CommentTableTest, ParseTableFromCommentEdgeCases) {
  const std::string header = commentHeader("s", "u");
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> heads;
    std::vector<std::vector<std::string>> rows;
  };
  // These bodies include shapes the renderer does not write. Row width is not checked against the
  // heads, so a row may have more cells than there are heads. "|" splits into two pieces with
  // nothing between them and is dropped, while "||" splits into three and keeps the empty middle
  // one. The status cell is removed only from rows of at least two cells, which is why "only"
  // survives.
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
    ASSERT_TRUE(t.has_value()) << c.name;
    EXPECT_EQ(t->Heads, c.heads) << c.name;
    EXPECT_EQ(RowsOf(*t), c.rows) << c.name;
  }
}

TEST(CommentTableTest, BodyWithoutTableLinesHasNoTable) {
  const std::string header = commentHeader("s", "u");
  EXPECT_FALSE(parseTableFromComment(header + "just text\n").has_value());
  // An empty body still splits into one empty line, which must be rejected as a table line before
  // its first and last characters are read.
  EXPECT_FALSE(parseTableFromComment("").has_value());
  // Edited on a system that ends lines with CR LF: no line ends in "|".
  EXPECT_FALSE(parseTableFromComment(header + "d\r\n| A |\r\n|---|\r\n| a |\r\n").has_value());
}

TEST(CommentTableTest, DifferentRowsNeverShareAnIdentity) {
  // The lists are picked so that plain joining, or a length prefix without care for the content,
  // could confuse them. {"1:a"} gives "3:1:a" but {"1", "a"} gives "1:11:a"; {}, {""} and {"", ""}
  // give "", "0:" and "0:0:".
  const std::vector<std::vector<std::string>> distinct = {
      {"ab", "c"}, {"a", "bc"}, {"abc"}, {}, {""}, {"", ""}, {"1:a"}, {"1", "a"}, {"3:abc"},
  };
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
  // The white space here is outside ASCII and several bytes long, so trimming has to work by
  // character. The lone carriage return first becomes a line feed and is then trimmed away; both
  // rows end up as "1:a0:".
  EXPECT_EQ(Row({"\u00a0a\u3000", "\r"}).ColumnsID(), Row({"a", ""}).ColumnsID());
}

// A rendered table parses back as its canonical form, and rendering what was
// parsed gives the same text: an unchanged table is never rewritten.
TEST(CommentTableTest, TableRoundTripsForEveryText) {
  testing::HostileTexts gen(11);
  for (int i = 0; i < 3000; ++i) {
    CommentTable t;
    t.Description = gen.Below(4) == 0 ? "" : gen.Next(6);
    // At least one column is needed for a round trip: with none, the status head would be the sole
    // head and the parser would keep it as an ordinary one.
    const size_t width = 1 + gen.Below(4);
    for (size_t h = 0; h < width; ++h) t.Heads.push_back(gen.Next(2));
    const size_t rows = gen.Below(12);
    for (size_t r = 0; r < rows; ++r) {
      Record row;
      for (size_t c = 0; c < width; ++c) row.Columns.push_back(gen.Below(3) == 0 ? "" : gen.Next(3));
      row.resolved = gen.Below(2) == 0;
      t.Records.push_back(row);
    }
    // The header texts are generated too, so the description is found only if commentHeader still
    // fills exactly three lines.
    const std::string header = commentHeader(gen.Next(), gen.Next());
    const std::string body = header + t.ToMarkdownTable();
    // The input itself would be the wrong yardstick: rendering trims cells, repairs bytes and
    // drops rows that repeat an earlier one.
    const CommentTable want = canonicalTable(t);
    std::optional<CommentTable> got = parseTableFromComment(body);
    ASSERT_TRUE(got.has_value()) << ::testing::PrintToString(body);
    EXPECT_EQ(got->Description, want.Description) << ::testing::PrintToString(body);
    EXPECT_EQ(got->Heads, want.Heads) << ::testing::PrintToString(body);
    // Stops on a mismatch, since the loop below indexes the expected records by the parsed count.
    ASSERT_EQ(RowsOf(*got), RowsOf(want)) << ::testing::PrintToString(body);
    for (size_t r = 0; r < got->Records.size(); ++r) {
      EXPECT_FALSE(got->Records[r].resolved);
      // The parser leaves rows unresolved, so the marks are copied over before the bytes are
      // compared.
      got->Records[r].resolved = want.Records[r].resolved;
    }
    EXPECT_EQ(header + got->ToMarkdownTable(), body);
  }
}

// Bodies the previous version wrote, byte for byte: they read back as the
// same reporter, UID and texts, and render again into the same bytes.
TEST(CommentTableTest, BodiesOfThePreviousVersionAreReadAndRenderedUnchanged) {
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
  // Only the second row carried the check mark. Its backslashes do not stand before a pipe, so
  // they are read and written singly.
  parsed->Records[1].resolved = true;
  EXPECT_EQ(commentHeader(header.From, header.UID) + parsed->ToMarkdownTable(), table);

  // A body without a table: the text after the header has no final line feed, and the UID holds
  // colons and a slash that must come back whole.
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

}  // namespace
}  // namespace nw::notewright
