/*
 * Checks the job summary's Markdown in two ways: fixed inputs are compared with the exact text
 * expected, and random texts are rendered by RenderComment and read back cell by cell. The last
 * test follows the same counts through CountsOf into StepOutputs. Findings come from the Finding
 * helper, an ESLint no-undef record whose fields the tests then change as needed.
 */
#include "importer/summary.h"

#include <gtest/gtest.h>

#include <random>

#include "base/utf8.h"
#include "importer/gfm_reader_testing.h"
#include "importer/message.h"
#include "importer/outputs.h"
#include "importer/test_records.h"
#include "notewright/comment_table.h"

namespace nw::importer {
namespace {

using testing::Finding;

TEST(SummaryTest, Cells) {
  const std::pair<std::string, std::string> cases[] = {
      {"'formatTotal' is not defined.", "'formatTotal' is not defined."},
      {"a | b", "a \\| b"},
      {"two\nlines\r\n  indented", "two lines indented"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(MarkdownCell(text), want) << text;
}

// Whatever a finding's texts hold, GitHub shows each cell of its row as the
// text on one line, and the row keeps its five cells.
TEST(SummaryTest, PropertyCellsShowTheirText) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(20270103);
  // The NUL is added apart because a string built from a literal ends at the first one. The last
  // two bytes of the literal form one character but are drawn singly, so many texts hold broken
  // UTF-8.
  const std::string alphabet = std::string("a Z|\\`*_[]()<>!&#-+~:.hw/\n\r\t\xc3\xa9") + '\0';
  auto text = [&] {
    std::string t;
    // Lengths run from 0 to 23, so empty cells are covered too.
    for (size_t n = rng() % 24; n > 0; --n) t += alphabet[rng() % alphabet.size()];
    return t;
  };
  // Builds the text a reader should see, without using the escaping under test: repaired, put on
  // one line, with U+FFFD for each NUL, then in the form canonicalCell gives.
  auto shown = [](std::string t) {
    t = SingleLine(utf8::Repair(t));
    for (size_t at; (at = t.find('\0')) != std::string::npos;) t.replace(at, 1, "\xEF\xBF\xBD");
    return notewright::canonicalCell(t);
  };
  for (int round = 0; round < 1500; ++round) {
    FindingRecord f = Finding(Level::kWarning, text(), 1 + static_cast<int64_t>(rng() % 9), text());
    // The tool's name is part of FindingTitle, so it gets random text as well.
    f.tool = text();
    const std::string table = FindingsTable({f});
    const std::vector<std::string> cells = testing::TableCells(testing::RenderComment(table));
    // Five heading cells come first, so the finding's own cells are 5 to 9.
    ASSERT_EQ(cells.size(), 10u) << ::testing::PrintToString(table);
    EXPECT_EQ(cells[5], "warning") << table;
    EXPECT_EQ(cells[6], shown(f.file)) << table;
    EXPECT_EQ(cells[7], std::to_string(f.line)) << table;
    EXPECT_EQ(cells[8], shown(FindingTitle(f))) << table;
    EXPECT_EQ(cells[9], shown(f.message)) << table;
  }
}

TEST(SummaryTest, TheFindingsAreListedWhereThePullRequestDoesNotShowThem) {
  FindingRecord range = Finding(Level::kWarning, "src/a|b.js", 3, "x");
  range.endLine = 5;
  FindingRecord wide = Finding(Level::kNote, "", 0, "`https://x.test/lib`: old");
  wide.ruleId = "";
  EXPECT_EQ(FindingsTable({Finding(Level::kError, "src/app.js", 19, "'formatTotal' is not defined."), range, wide}),
            "| level | file | line | rule | message |\n|---|---|---:|---|---|\n"
            "| error | src/app.js | 19 | ESLint no-undef | 'formatTotal' is not defined. |\n"
            "| warning | src/a\\|b.js | 3–5 | ESLint no-undef | x |\n"
            "| note |  |  | ESLint | \\`https\\://x.test/lib\\`: old |\n");

  // pullRequest keeps its default of true, so this takes the full form, where the gate's line
  // comes before the listed findings.
  RunSummary s;
  s.findings = 1;
  s.files = 1;
  s.tally.readOnlyToken = true;
  s.tally.failed = 1;
  s.gate = "no finding at or above level error is in the pull request's diff";
  s.listed = {Finding(Level::kError, "a.js", 1, "m")};
  const std::string readOnly = MarkdownSummary(s);
  EXPECT_NE(readOnly.find("\n> " + ReadOnlyTokenMessage() + "\n"), std::string::npos) << readOnly;
  EXPECT_TRUE(
      readOnly.ends_with("\nno finding at or above level error is in the pull request's diff\n\n"
                         "| level | file | line | rule | message |\n|---|---|---:|---|---|\n"
                         "| error | a.js | 1 | ESLint no-undef | m |\n"))
      << readOnly;

  RunSummary none;
  none.findings = 1;
  none.files = 1;
  // Without a pull request there is no table of counts, but the listed findings still follow.
  none.pullRequest = false;
  none.noPullReason = "the event \"push\" (GITHUB_EVENT_NAME) belongs to no pull request";
  none.listed = {Finding(Level::kNote, "a.js", 2, "m")};
  EXPECT_EQ(MarkdownSummary(none),
            "### Notewright\n\n1 finding from 1 SARIF file; the event \"push\" (GITHUB_EVENT_NAME) "
            "belongs to no pull request, so nothing was posted.\n\n"
            "| level | file | line | rule | message |\n|---|---|---:|---|---|\n"
            "| note | a.js | 2 | ESLint no-undef | m |\n");
}

TEST(SummaryTest, StepOutputsGiveTheSummarysCounts) {
  RunSummary s;
  s.findings = 10;
  s.files = 2;
  s.tally.known = true;
  s.tally.posted = 3;
  s.tally.alreadyPresent = 4;
  s.tally.resolved = 1;
  s.tally.outside = 2;
  s.tally.failed = 1;
  EXPECT_EQ(StepOutputs(CountsOf(s)),
            "findings=10\nposted=3\nalready-present=4\nresolved=1\noutside-diff=2\nfailed=1\n");
  // Only already-present turns empty; the other tallies are passed on as they stand.
  s.tally.known = false;  // the run ended before it had planned its writes
  EXPECT_EQ(StepOutputs(CountsOf(s)),
            "findings=10\nposted=3\nalready-present=\nresolved=1\noutside-diff=2\nfailed=1\n");
  RunSummary none;
  none.findings = 4;
  // No pull request is enough to leave already-present empty, while the untouched tallies are
  // written as 0.
  none.pullRequest = false;
  EXPECT_EQ(StepOutputs(CountsOf(none)),
            "findings=4\nposted=0\nalready-present=\nresolved=0\noutside-diff=0\nfailed=0\n");
}

}  // namespace
}  // namespace nw::importer
