/*
 * Pins down which findings the check refuses, which it marks as duplicates, and the exact wording
 * of each reason. Table validation is tested through the lines it logs. The check of a whole list
 * is tested through its result: each finding is flattened to one verdict string, so a single
 * matcher compares keys, duplicate marks and skip reasons in input order. The last test covers the
 * failure that yields no list at all.
 */
#include "notewright/finding_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "notewright/comment_body.h"
#include "notewright/test_findings.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using sdk::testing::LogCapture;
using testing::Row;
using testing::StringIssue;
using testing::Table;
using testing::TableIssue;

// A finding's verdict in one line: its key, "dup" when not the first of its
// type and UID, and the reason it is skipped.
std::string Verdict(const CheckedFinding& f) {
  std::string out = f.key;
  if (!f.first) out += " dup";
  // Any level other than debug reads as "warning" here, so a verdict cannot tell an info or error
  // note from a warning.
  if (f.skip) out += (f.skip->level == log::DebugLevel ? " debug: " : " warning: ") + f.skip->text;
  return out;
}

TEST(FindingCheckTest, TableValidationLogsTheFirstReason) {
  NotewrightIssue absent;
  absent.UID = "u";
  absent.From = "s";
  struct Case {
    const char* name;
    std::optional<CommentTable> table;
    bool valid;
    std::vector<std::string> logs;
  };
  // The length that is limited counts more than the heads' own text: a single head of exactly 8192
  // bytes already comes to 8223 and is refused.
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
    // A new capture for each case keeps its lines apart from the previous one's; for the valid
    // table the empty list also checks that nothing is logged.
    LogCapture logs;
    NotewrightIssue issue = absent;
    issue.CommentTable = c.table;
    EXPECT_EQ(isIssueTableValid(issue), c.valid) << c.name;
    EXPECT_EQ(logs.Lines(), c.logs) << c.name;
  }
}

TEST(FindingCheckTest, EachFindingIsCheckedOnceWithTheReasonTheLogGives) {
  NotewrightIssue noFile = StringIssue("nofile", "", 0);
  NotewrightIssue noLine = StringIssue("noline", "src/b.cc", 0);
  NotewrightIssue invalid = TableIssue("bad", {{"one column"}});
  // The reasons come in the order the posting checks them: a table finding
  // without a UID is refused for the UID, not for its table.
  NotewrightIssue noUID = TableIssue("", {{"one column"}});
  // Order matters: entries 3 and 7 are read by index below. "s1" comes as string, table and string
  // again, and only the third is a duplicate, because the type is part of the match. The two
  // findings with an empty UID do not count as duplicates of each other.
  const std::vector<NotewrightIssue> issues = {StringIssue("s1"),
                                               TableIssue("s1", {{"a", "b"}}),
                                               StringIssue("s1"),
                                               noUID,
                                               noUID,
                                               noFile,
                                               noLine,
                                               invalid,
                                               StringIssue("x\xff"),
                                               StringIssue("x\xfe"),
                                               StringIssue(std::string(8193, 'u'))};
  Result<CheckedFindings> got = checkFindings(issues);
  ASSERT_TRUE(got.has_value());
  std::vector<std::string> verdicts;
  for (const CheckedFinding& f : got->findings) verdicts.push_back(Verdict(f));
  EXPECT_THAT(verdicts,
              ::testing::ElementsAre(
                  "s1", "s1", "s1 dup", " warning: an issue with empty uid found from scanner",
                  " warning: an issue with empty uid found from scanner",
                  "nofile debug: The file path of issue lint:nofile is empty, skipping provide review comment",
                  "noline debug: The line number of issue lint:noline is empty, skipping provide review comment",
                  "bad warning: The record column count does not match the head count of issue bad from scanner: 1 "
                  "vs 2",
                  // Both UIDs are held by GitHub as "x" and U+FFFD.
                  "x\uFFFD", "x\uFFFD dup",
                  std::string(8193, 'u') +
                      " warning: an issue with a uid of 8193 bytes found from lint: a comment header carries at most "
                      "8192, skipping it"));
  // A table refused for its own fault has the same text in both fields. Entry 3 keeps its table
  // problem too, although its skip names the empty UID.
  EXPECT_EQ(got->findings[7].tableProblem, got->findings[7].skip->text);
  EXPECT_TRUE(got->findings[3].tableProblem.has_value());
  std::vector<std::string> duplicates;
  // Only the texts are compared, not the levels. They quote the UID with its raw byte, while the
  // key holds the replacement character.
  for (const Note& n : got->duplicates) duplicates.push_back(n.text);
  EXPECT_THAT(duplicates,
              ::testing::ElementsAre(
                  "an issue with duplicate uid s1 found from lint: another string issue has it, only the first is "
                  "posted",
                  "an issue with duplicate uid x\xfe found from lint: another string issue has it, only the first is "
                  "posted"));
}

TEST(FindingCheckTest, AnUnknownTypeFailsTheWholeList) {
  NotewrightIssue odd = StringIssue("x");
  // Types are matched by exact case. The odd finding stands last, so two good ones before it must
  // not come back as a partial result.
  odd.CommentType = "String";
  odd.From = "trivy";
  const std::vector<NotewrightIssue> issues = {StringIssue("s1"), TableIssue("t1", {{"a", "b"}}), odd};
  Result<CheckedFindings> got = checkFindings(issues);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "Unknown comment type String from trivy");
}

}  // namespace
}  // namespace nw::notewright
