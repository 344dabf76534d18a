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
using testing::Table;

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
    LogCapture logs;
    NotewrightIssue issue = absent;
    issue.CommentTable = c.table;
    EXPECT_EQ(isIssueTableValid(issue), c.valid) << c.name;
    EXPECT_EQ(logs.Lines(), c.logs) << c.name;
  }
}

}  // namespace
}  // namespace nw::notewright
