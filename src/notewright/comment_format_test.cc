#include "notewright/comment_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using sdk::testing::LogCapture;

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

std::vector<std::vector<std::string>> RowsOf(const CommentTable& t) {
  std::vector<std::vector<std::string>> out;
  for (const Record& r : t.Records) out.push_back(r.Columns);
  return out;
}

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
  const Case cases[] = {
      {"empty description starts with a line feed", Table("", {"A"}, {Row({"x"})}),
       "\n| A | Resolved / Filtered Out |\n|---|-------------------------|\n| x | :grey_exclamation: |\n"},
      // "Größe" is 5 characters but 7 bytes.
      {"non-ASCII head", Table("d", {"Größe"}, {}),
       "d\n| Größe | Resolved / Filtered Out |\n|---------|-------------------------|\n"},
      {"nothing escaped", Table("<b>", {"a|b"}, {Row({" x "})}),
       "<b>\n| a|b | Resolved / Filtered Out |\n|-----|-------------------------|\n"
       "|  x  | :grey_exclamation: |\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table.ToMarkdownTable(), c.want) << c.name;
}

TEST(CommentFormatTest, WrittenTableParsesBackWithItsDescriptionHeadsAndRows) {
  for (std::string description : {"", "Findings", "line one\nline two\n"}) {
    CommentTable t = Table(description, {"Rule", "Count"},
                           {Row({"R1", "3"}, true), Row({"R2", ""}), Row({" padded ", "x"})});
    auto parsed = parseTableFromComment(commentHeader("scanner", "u1") + t.ToMarkdownTable());
    ASSERT_TRUE(parsed.has_value()) << description;
    EXPECT_EQ(parsed->Description, description);
    EXPECT_THAT(parsed->Heads, ElementsAre("Rule", "Count"));
    // Cells come back trimmed and every row unresolved.
    EXPECT_THAT(RowsOf(*parsed), ElementsAre(ElementsAre("R1", "3"), ElementsAre("R2", ""),
                                             ElementsAre("padded", "x")));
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
  const Case cases[] = {
      {"one head is kept even when it is the status head",
       header + "| Resolved / Filtered Out |\n|---|\n| a | b |\n", {"Resolved / Filtered Out"}, {{"a", "b"}}},
      {"a last head \"Resolved\" is the status column",
       header + "| A | Resolved |\n|---|---|\n| a | :white_check_mark: |\n", {"A"}, {{"a"}}},
      {"with the status column removed a one-column row keeps it",
       header + "| A | Resolved / Filtered Out |\n|-|-|\n| only |\n", {"A"}, {{"only"}}},
      {"row \"|\" is skipped, row \"||\" is one empty column",
       header + "| A |\n|-|\n|\n||\n", {"A"}, {{""}}},
      {"a blank head is dropped, a blank row cell is kept empty",
       header + "|   | B |\n|-|-|\n|   | b |\n", {"B"}, {{"", "b"}}},
      {"a cell holding | splits", header + "| A |\n|-|\n| x|y |\n", {"A"}, {{"x", "y"}}},
      {"table lines need not be adjacent, and the second one is never a row",
       header + "| A |\n| not a separator |\ntext\n| r |\n", {"A"}, {{"r"}}},
  };
  for (const Case& c : cases) {
    auto t = parseTableFromComment(c.body);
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

TEST(CommentFormatTest, ParseUIDAndFromReadsTheLeftmostMatchOnAnyLine) {
  struct Case {
    const char* name;
    std::string body;
    std::string uid;
    std::string from;
  };
  const Case cases[] = {
      {"own header", commentHeader("trivy", "CVE-1") + "text", "CVE-1", "trivy"},
      {"two HTML comments on one line", "x <!-- a --> mid <!-- b --> y\n", "a --> mid <!-- b", ""},
      {"carriage return stays", "#### Automated PR Comment From s\r\n<!-- u -->\r\n", "u", "s\r"},
      {"carriage return inside the marker stays", "<!-- u\r -->", "u\r", ""},
      {"empty reporter", "#### Automated PR Comment From \n<!-- u -->\n", "u", ""},
      {"a UID with a line feed is not read back", commentHeader("s", "a\nb"),
       "Comment managed by Git Notewright, do not modify!", "s"},
      {"nothing", "plain comment", "", ""},
      {"invalid UTF-8 is read like any byte", "<!-- \xff\xfe -->", "\xff\xfe", ""},
  };
  for (const Case& c : cases) {
    UIDAndFrom got = parseUIDAndFrom(c.body);
    EXPECT_EQ(got.UID, c.uid) << c.name;
    EXPECT_EQ(got.From, c.from) << c.name;
  }
}

TEST(CommentFormatTest, ManagedMarkerMustBeAWholeLine) {
  EXPECT_TRUE(holdsManagedMarker(commentHeader("s", "u")));
  EXPECT_TRUE(holdsManagedMarker("a\r\n<!-- Comment managed by Git Notewright, do not modify! -->\r\nb"));
  EXPECT_FALSE(holdsManagedMarker("<!-- u -->\nhello"));
  EXPECT_FALSE(holdsManagedMarker("quote: <!-- Comment managed by Git Notewright, do not modify! -->"));
}

TEST(CommentFormatTest, DifferentRowsNeverShareAnIdentity) {
  const std::vector<std::vector<std::string>> distinct = {
      {"ab", "c"}, {"a", "bc"}, {"abc"}, {}, {""}, {"", ""}, {"1:a"}, {"1", "a"}, {"3:abc"},
  };
  for (size_t i = 0; i < distinct.size(); ++i) {
    for (size_t j = i + 1; j < distinct.size(); ++j) {
      EXPECT_NE(Row(distinct[i]).ColumnsID(), Row(distinct[j]).ColumnsID())
          << ::testing::PrintToString(distinct[i]) << " vs " << ::testing::PrintToString(distinct[j]);
    }
  }
  // The status is not part of the identity.
  EXPECT_EQ(Row({"a", "b"}, true).ColumnsID(), Row({"a", "b"}, false).ColumnsID());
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
  const Case cases[] = {
      {"absent table", std::nullopt, false, {"WARNING: Empty table records of issue u from s"}},
      {"no heads", Table("", {}, {Row({"a"})}), false, {"WARNING: Empty table records of issue u from s"}},
      {"no records", Table("", {"A"}, {}), false, {"WARNING: Empty table records of issue u from s"}},
      {"first mismatching record only", Table("", {"A", "B"}, {Row({"a", "b"}), Row({"a", "b", "c"}), Row({"a"})}),
       false,
       {"WARNING: The record column count does not match the head count of issue u from s: 3 vs 2"}},
      {"valid", Table("", {"A", "B"}, {Row({"a", "b"}), Row({"", ""})}), true, {}},
  };
  for (const Case& c : cases) {
    LogCapture logs;
    NotewrightIssue issue = absent;
    issue.CommentTable = c.table;
    EXPECT_EQ(isIssueTableValid(issue), c.valid) << c.name;
    EXPECT_EQ(logs.Lines(), c.logs) << c.name;
  }
}

}  // namespace
}  // namespace nw::notewright
