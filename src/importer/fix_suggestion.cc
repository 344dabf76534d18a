/*
 * Turns a result's fixes into Markdown for its review comment. FixesMarkdown hands a lone fix to
 * FixedLines, which maps the replacements to byte ranges of the checkout's text, checks them
 * against the commented lines and splices them in. The lines that come back go to SuggestionBlock;
 * std::nullopt sends the fix to InWords instead, which names the files and, where they can be
 * worked out, the lines. Several fixes skip FixedLines and go straight to words.
 */
#include "importer/fix_suggestion.h"

#include <algorithm>

#include "base/format.h"
#include "importer/markdown_escape.h"
#include "importer/message.h"

namespace nw::importer {

namespace {

// A replacement as the half-open byte range [begin, end) of the source text; begin == end is a
// pure insertion.
struct Edit {
  size_t begin;
  size_t end;
  std::string text;
  size_t order;  // two insertions at one place keep the fix's order
};

// The file a change is for, as a path of the repository.
std::optional<std::string> ChangePath(const sarif::ArtifactChange& change, const FixContext& context) {
  // With no resolver set, a change counts as outside the repository.
  return context.repoPath ? context.repoPath(change.ArtifactLocation) : std::nullopt;
}

std::string Description(const sarif::Fix& fix) {
  if (!fix.Description || !fix.Description->Text) return "";
  return EscapeMarkdown(SingleLine(*fix.Description->Text), MarkdownPlace::kBlock);
}

// "line 4" or "lines 4–6" of the lines a change's replacements touch.
std::string LinesOf(const sarif::ArtifactChange& change, const SourceText* source, ColumnUnit unit) {
  // The result starts with a space because it is appended to the path; an empty one leaves the
  // path to stand alone. A single region that can't be placed drops the line numbers of the whole
  // change.
  if (source == nullptr || change.Replacements.empty()) return "";
  int64_t first = INT64_MAX, last = 0;
  for (const sarif::Replacement& r : change.Replacements) {
    auto bytes = RegionBytes(*source, r.DeletedRegion, unit);
    if (!bytes) return "";
    first = std::min(first, source->LineOf(bytes->begin));
    last = std::max(last, source->LineOf(bytes->end > bytes->begin ? bytes->end - 1 : bytes->begin));
  }
  return first == last ? Sprintf(" line %d", first) : Sprintf(" lines %d\xE2\x80\x93%d", first, last);
}

// What a fix changes, in words: "`src/a.c` line 4, `src/b.c`".
std::string WhatChanges(const sarif::Fix& fix, const FixContext& context) {
  std::string out;
  for (const sarif::ArtifactChange& change : fix.ArtifactChanges) {
    if (!out.empty()) out += ", ";
    std::optional<std::string> path = ChangePath(change, context);
    if (!path) {
      out += "a file outside this repository";
      continue;
    }
    const SourceText* source = context.sources != nullptr ? context.sources->Get(*path) : nullptr;
    out += CodeSpan(*path) + LinesOf(change, source, context.unit);
  }
  return out.empty() ? "nothing it names" : out;
}

std::string InWords(const sarif::Fix& fix, const FixContext& context) {
  std::string out = WhatChanges(fix, context);
  if (std::string d = Description(fix); !d.empty()) out += ": " + d;
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> FixedLines(const sarif::Fix& fix, const CommentSpan& span,
                                                   const FixContext& context) {
  if (fix.ArtifactChanges.size() != 1 || context.sources == nullptr) return std::nullopt;
  const sarif::ArtifactChange& change = fix.ArtifactChanges.front();
  // An unresolved path is std::nullopt, which differs from any span.path, so it is refused here as
  // well.
  if (change.Replacements.empty() || ChangePath(change, context) != span.path) return std::nullopt;
  const SourceText* source = context.sources->Get(span.path);
  // The span must lie within the file before its line numbers are turned into offsets below.
  if (source == nullptr || span.startLine < 1 || span.line < span.startLine ||
      span.line > static_cast<int64_t>(source->LineCount())) {
    return std::nullopt;
  }
  // The covered lines with the line end of the last: a change may delete
  // up to there, an insertion stands before it.
  const size_t begin = source->LineBegin(span.startLine);
  const size_t contentEnd = source->LineEnd(span.line);
  const size_t end = source->LineNext(span.line);
  std::vector<Edit> edits;
  for (const sarif::Replacement& r : change.Replacements) {
    auto bytes = RegionBytes(*source, r.DeletedRegion, context.unit);
    if (!bytes || bytes->begin < begin || bytes->end > end) return std::nullopt;
    if (bytes->begin == bytes->end && bytes->begin > contentEnd) return std::nullopt;
    edits.push_back(Edit{bytes->begin, bytes->end, r.InsertedContent ? r.InsertedContent->Text : "", edits.size()});
  }
  // std::sort is not stable, so the order field has to break ties between edits that begin at the
  // same byte.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.begin != b.begin ? a.begin < b.begin : a.order < b.order; });
  const std::string& text = source->Text();
  std::string fixed;
  // Source bytes before `at` are already copied or replaced. An edit may begin exactly at `at`, so
  // replacements that merely touch are accepted.
  size_t at = begin;
  for (const Edit& e : edits) {
    if (e.begin < at) return std::nullopt;  // overlapping replacements
    fixed.append(text, at, e.begin - at);
    fixed += e.text;
    at = e.end;
  }
  fixed.append(text, at, end - at);
  // The covered lines must still end where they ended, or the fix would
  // join them to the next line.
  std::vector<std::string> lines;
  // No lines at all differs from one empty line: deleting only the text of "last\n" leaves "\n",
  // which yields a single "" below.
  if (fixed.empty()) return lines;  // the fix deletes the lines, line end and all
  const std::string_view lineEnd = std::string_view(text).substr(contentEnd, end - contentEnd);
  if (!lineEnd.empty()) {
    if (!fixed.ends_with(lineEnd)) return std::nullopt;
    fixed.resize(fixed.size() - lineEnd.size());
  }
  // Splits at each "\n" and keeps what follows the last one, so an empty text still gives one
  // line.
  size_t start = 0;
  for (;;) {
    size_t nl = fixed.find('\n', start);
    std::string line = fixed.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string SuggestionBlock(const std::vector<std::string>& lines) {
  size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, LongestBacktickRun(l));
  // The fence must be longer than any backtick run inside, or that run could close it: a run of 4
  // gives 5 backticks, no run gives the minimum of 3.
  const std::string fence(std::max<size_t>(3, longest + 1), '`');
  std::string out = fence + "suggestion\n";
  for (const std::string& l : lines) out += l + "\n";
  return out + fence;
}

std::string FixesMarkdown(const std::vector<sarif::Fix>& fixes, const CommentSpan& span, const FixContext& context) {
  if (fixes.empty()) return "";
  if (fixes.size() == 1) {
    // Tests the optional, not the vector: an empty vector means the lines are deleted and still
    // becomes a block.
    if (auto lines = FixedLines(fixes.front(), span, context)) {
      std::string d = Description(fixes.front());
      return (d.empty() ? "" : "Suggested fix: " + d + "\n\n") + SuggestionBlock(*lines);
    }
    std::string words = "A fix is offered that changes " + InWords(fixes.front(), context);
    // A description often brings its own closing punctuation; a full stop is added only when there
    // is none.
    return words.ends_with('.') || words.ends_with('!') || words.ends_with('?') ? words : words + ".";
  }
  std::string out = Sprintf("%d fixes are offered, each a choice:", fixes.size());
  for (const sarif::Fix& f : fixes) out += "\n- one that changes " + InWords(f, context);
  return out;
}

}  // namespace nw::importer
