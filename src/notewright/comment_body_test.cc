/*
 * Checks the size limit from both sides: bodies must stay within it, yet keep as many rows or as
 * much text as the room allows. The table tests build rows of known width, so the expected counts
 * follow from arithmetic, and they parse the rendered body back to see which rows survived. The
 * review tests use texts whose byte count, validity or character width makes a careless cut show.
 */
#include "notewright/comment_body.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/utf8.h"
#include "notewright/comment_header.h"
#include "notewright/comment_size.h"
#include "notewright/comment_table.h"
#include "notewright/test_findings.h"

namespace nw::notewright {
namespace {

using testing::Row;
using testing::Table;

size_t CountOf(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string_view::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Each cell starts with its row number, which keeps the rows distinct; canonicalTable would
// otherwise merge them and the counts would be off. cellBytes must leave room for the whole
// number, as resize also shortens.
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

// A row's 70 bytes are the 40-byte cell, the 1-byte file, an 18-byte mark and 11 bytes of pipes,
// spaces and line feed. Both marks are 18 bytes long, so open and resolved rows cost the same.
TEST(CommentBodyTest, TableCommentIsTrimmedToGitHubsLimit) {
  const std::string header = commentHeader("scanner", "t1");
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
    // The mark is matched together with the closing pipe and line feed, so a row counts once.
    const size_t shownOpen = CountOf(got->body, ":grey_exclamation: |\n");
    const size_t shownResolved = CountOf(got->body, ":white_check_mark: |\n");
    EXPECT_EQ(shownOpen, c.shownOpen) << c.name;
    EXPECT_EQ(shownResolved, c.shownResolved) << c.name;
    if (c.hidden > 0) {
      const std::string count = c.hidden == 1 ? "1 open row is" : Sprintf("%d open rows are", c.hidden);
      EXPECT_THAT(got->body, ::testing::EndsWith(Sprintf("|\n\n%s not shown: the comment would be longer than the "
                                                         "65536 characters GitHub allows.\n",
                                                         count)))
          << c.name;
    }
    // The trimmed comment still reads back as a table; the resolved rows
    // shown are the newest, the open rows shown the first.
    auto parsed = parseTableFromComment(got->body);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    // The size condition leaves out the two-row table: its hidden row comes first, so the index
    // below would point at that row and not at the first one shown.
    if (!c.table.Records.empty() && c.shownOpen + c.shownResolved == parsed->Records.size() &&
        c.table.Records.size() > 100) {
      // The rows that are neither shown open nor hidden are the resolved ones. In the second case
      // that is 1500 - 500 - 0 = 1000, so the first row shown must be 1000 - 433 = 567.
      const size_t resolved = c.table.Records.size() - c.shownOpen - c.hidden;
      EXPECT_EQ(parsed->Records.front().Columns, canonicalTable(c.table).Records[resolved - c.shownResolved].Columns)
          << c.name;
    }
  }
  // Header, description and heads too long to leave room for any row.
  CommentTable wide = Table(std::string(100000, 'd'), {std::string(60000, 'h')}, {Row({"x"})});
  // The description is cut to 16,384 bytes but heads are not cut, so these two alone take over
  // 76,000 bytes.
  EXPECT_FALSE(renderTableComment(header, wide).has_value());
}

TEST(CommentBodyTest, LongDescriptionIsCutOnce) {
  const std::string header = commentHeader("scanner", "t1");
  CommentTable t = Table(std::string(20000, 'd') + "\n|a|\n", {"A"}, {Row({"x"})});
  std::optional<TableComment> got = renderTableComment(header, t);
  ASSERT_TRUE(got.has_value());
  auto parsed = parseTableFromComment(got->body);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_LE(parsed->Description.size(), kMaxDescriptionSize);
  EXPECT_THAT(parsed->Description, ::testing::EndsWith("\u2026"));
  // The cut description, its three-byte ellipsis included, is within the limit, so a second
  // rendering must leave it alone and not cut it again.
  EXPECT_EQ(renderTableComment(header, *parsed)->body, got->body);
}

TEST(CommentBodyTest, LongReviewCommentIsCutWithANote) {
  const std::string header = commentHeader("lint", "s1");
  EXPECT_EQ(renderReviewComment(header, "short"), header + "short");
  const std::string note =
      "\n\n(The rest of this comment is not shown: it would be longer than the 65536 characters GitHub allows.)";
  struct Case {
    const char* name;
    std::string comment;
  };
  const Case cases[] = {
      {"ASCII", std::string(100000, 'c')},
      // Each byte that is not UTF-8 becomes three on the way.
      {"invalid UTF-8", std::string(30000, '\xff')},
      {"multi-byte characters are not split", "a" +
                                                  [] {
                                                    std::string s;
                                                    // Three bytes each, after a one-byte "a", so
                                                    // characters start at offsets 1, 4, 7 and so on.
                                                    for (int i = 0; i < 30000; ++i) s += "日";
                                                    return s;
                                                  }()},
  };
  for (const Case& c : cases) {
    const std::string body = renderReviewComment(header, c.comment);
    EXPECT_LE(sizeOnGitHub(body), kMaxCommentSize) << c.name;
    // Backing up to a character boundary gives up at most two bytes here, so a larger gap means
    // text was cut needlessly.
    EXPECT_GT(sizeOnGitHub(body), kMaxCommentSize - 8) << c.name;
    EXPECT_THAT(body, ::testing::StartsWith(header)) << c.name;
    EXPECT_THAT(body, ::testing::EndsWith(note)) << c.name;
    // Repair changes nothing in valid UTF-8, so a character split by the cut would show here.
    EXPECT_EQ(utf8::Repair(body), body) << c.name;
  }
}

}  // namespace
}  // namespace nw::notewright
