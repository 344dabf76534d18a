#pragma once
// Test support: builders of findings (state-file issues) shared by the unit
// tests of the workflow and the end-to-end tests. Linked into tests only.

#include <cstdint>
#include <string>
#include <vector>

#include "notewright/state.h"

namespace nw::notewright::testing {

// A review-comment finding with the text "Use a constant.".
NotewrightIssue StringIssue(std::string uid, std::string file = "src/a.cc", int64_t line = 3,
                            std::string from = "lint");

// A table with one record per row of columns.
CommentTable MakeTable(std::vector<std::string> heads, std::vector<std::vector<std::string>> rows,
                       std::string description = "Findings");

// A table row with the given status.
Record Row(std::vector<std::string> columns, bool resolved = false);

// A table of the given rows.
CommentTable Table(std::string description, std::vector<std::string> heads, std::vector<Record> rows);

// The columns of each row of `table`, for comparing rows without their status.
std::vector<std::vector<std::string>> RowsOf(const CommentTable& table);

// A table finding of reporter "scanner" described "Findings".
NotewrightIssue TableIssue(std::string uid, std::vector<std::vector<std::string>> rows,
                           std::vector<std::string> heads = {"Rule", "File"}, std::string from = "scanner");

// The finding as one compact JSON object, as it stands in a state file.
std::string IssueJSON(const NotewrightIssue& issue);

}  // namespace nw::notewright::testing
