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
  std::string ruleId;            // may be empty
  std::string level;             // "note", "warning" or "error"
  std::string message;           // Markdown, ready to post (see message_markdown.h)
  bool messageOnItsOwn = false;  // it begins with something other than a paragraph
  std::string helpUri;           // the rule's documentation; only http(s) URIs are linked
  // Plain text naming the rule (its short description or name), shown
  // after the id when the id alone says nothing; may be empty.
  std::string ruleTitle;
  // Markdown: the rule's help, shown folded when there is no help link; may
  // be empty.
  std::string help;
  // Markdown under the message: a suggestion block or words about fixes;
  // may be empty.
  std::string fix;
};

// The comment text, for example
//   **Warning**: 'x' is assigned a value but never used.
//
//   Rule: [`no-unused-vars`](https://eslint.org/docs/latest/rules/no-unused-vars)
// with the fix between message and rule, the rule's title after its id,
// and its help in a folded section at the end.
std::string ReviewCommentText(const CommentParts& parts);

// Whether a rule id names nothing a reader can tell (no run of three
// letters, as in "6461", "MD013" or "CA1000"), so that the rule's title is
// worth showing after it.
bool RuleIdSaysNothing(std::string_view ruleId);

// `text` on one line: every run of blanks, tabs and line breaks becomes one
// blank, and none is left at either end, so the text fits a table cell.
std::string SingleLine(std::string_view text);

// `text` as a Markdown code span that no backtick inside it can end early.
std::string CodeSpan(std::string_view text);

}  // namespace nw::importer
