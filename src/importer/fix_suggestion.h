#pragma once
// A result's fixes in its review comment: a fix that changes only the lines
// the comment covers becomes a GitHub suggestion block, which a reviewer can
// apply with one click; any other fix is described in words, so none is
// dropped without a word.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "importer/sarif.h"
#include "importer/source_text.h"

namespace nw::importer {

// The lines of a file that a review comment covers (both ends included).
struct CommentSpan {
  std::string path;  // relative to the repository's root
  int64_t startLine = 0;
  int64_t line = 0;  // the last line, where GitHub anchors the comment
};

// What a fix needs to know of its run: where a change's file is in the
// repository (std::nullopt: outside it, or not resolvable), how the run
// counts columns, and the checkout's texts.
struct FixContext {
  std::function<std::optional<std::string>(const sarif::ArtifactLocation&)> repoPath;
  ColumnUnit unit = ColumnUnit::kUnknown;
  SourceTexts* sources = nullptr;
};

// The lines [span.startLine, span.line] after the fix's replacements, or
// std::nullopt when the fix changes anything else (another file, other
// lines, or a line end that joins the last line to the next) or cannot be
// placed in the checkout's text.
std::optional<std::vector<std::string>> FixedLines(const sarif::Fix& fix, const CommentSpan& span,
                                                   const FixContext& context);

// A suggestion block replacing the covered lines with `lines`, fenced with
// more backticks than any run inside it.
std::string SuggestionBlock(const std::vector<std::string>& lines);

// The Markdown for all of a result's fixes under its message: one fix that
// FixedLines accepts becomes a suggestion block (after its description, if
// any); every other fix, or each of several, is one line of words naming
// what it changes. Empty when the result has no fixes.
std::string FixesMarkdown(const std::vector<sarif::Fix>& fixes, const CommentSpan& span, const FixContext& context);

}  // namespace nw::importer
