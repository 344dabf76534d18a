/*
 * Builds findings and tables field by field for tests, leaving what is not set at the defaults of
 * the types. TableIssue goes through MakeTable, whose rows carry no status, while Table takes
 * finished records such as those from Row.
 */
#include "notewright/test_findings.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/json_writer.h"

namespace nw::notewright::testing {

NotewrightIssue StringIssue(std::string uid, std::string file, int64_t line, std::string from) {
  NotewrightIssue i;
  i.UID = std::move(uid);
  i.From = std::move(from);
  i.CommentType = "string";
  i.File = std::move(file);
  i.LineNumber = line;
  i.Comment = "Use a constant.";
  return i;
}

CommentTable MakeTable(std::vector<std::string> heads, std::vector<std::vector<std::string>> rows,
                       std::string description) {
  CommentTable t;
  t.Description = std::move(description);
  t.Heads = std::move(heads);
  // The column count is not compared with the heads, so a test can build a malformed table: one
  // column under the two default heads of TableIssue.
  for (auto& cols : rows) t.Records.push_back(Record{.Columns = std::move(cols)});
  return t;
}

Record Row(std::vector<std::string> columns, bool resolved) {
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

std::vector<std::vector<std::string>> RowsOf(const CommentTable& table) {
  std::vector<std::vector<std::string>> out;
  for (const Record& r : table.Records) out.push_back(r.Columns);
  return out;
}

NotewrightIssue TableIssue(std::string uid, std::vector<std::vector<std::string>> rows, std::vector<std::string> heads,
                           std::string from) {
  NotewrightIssue i;
  i.UID = std::move(uid);
  i.From = std::move(from);
  i.CommentType = "table";
  i.CommentTable = MakeTable(std::move(heads), std::move(rows));
  return i;
}

std::string IssueJSON(const NotewrightIssue& issue) {
  Result<std::string> json = EncodeJSON(issue, JsonStyle::kCompact);
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A failed
  // encoding marks the test as failed and the caller goes on with an empty string.
  EXPECT_TRUE(json.has_value()) << json.error().Text();
  return json ? *json : std::string();
}

}  // namespace nw::notewright::testing
