#pragma once
// The texts a SARIF result becomes: its message with the placeholders filled,
// the review comment around it, and a single-line form for table cells.

#include <string>
#include <string_view>
#include <vector>

namespace nw::importer {

// Replaces each {N} in `text` with arguments[N]; "{{" and "}}" stand for a
// literal brace. A placeholder without an argument stays as it is written.
std::string FillArguments(std::string_view text, const std::vector<std::string>& arguments);

// What a review comment shows of a result.
struct CommentParts {
  std::string ruleId;   // may be empty
  std::string level;    // "note", "warning" or "error"
  std::string message;  // plain text, arguments already filled in
  std::string helpUri;  // the rule's documentation; only http(s) URIs are linked
};

// The comment text, for example
//   **Warning**: 'x' is assigned a value but never used.
//
//   Rule: [`no-unused-vars`](https://eslint.org/docs/latest/rules/no-unused-vars)
std::string ReviewCommentText(const CommentParts& parts);

// `text` on one line: every run of blanks, tabs and line breaks becomes one
// blank, and none is left at either end, so the text fits a table cell.
std::string SingleLine(std::string_view text);

// `text` as a Markdown code span that no backtick inside it can end early.
std::string CodeSpan(std::string_view text);

}  // namespace nw::importer
