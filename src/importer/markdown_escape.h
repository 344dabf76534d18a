#pragma once
// Plain text written as GitHub Markdown that shows the same characters: a
// scanner's message such as "The <html> element" or "Context: [x]()" must
// not turn into a tag, a link, emphasis, a heading or a list on GitHub.
//
// Only what could mean something is escaped, so an ordinary sentence keeps
// its exact bytes. What a reader cannot see is not kept: white space at the
// ends of a line, and empty lines beyond the one that separates paragraphs.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace nw::importer {

// Where the Markdown goes.
enum class MarkdownPlace {
  kBlock,      // the body of a comment: line breaks are kept
  kTableCell,  // a cell of the adapter's table: one line, and the adapter
               // itself escapes the cell's pipes
};

// A part of the text shown as a link: bytes [begin, end) of the text, on one
// line. `destination` is written as it is (see LinkDestination).
struct MarkdownLink {
  size_t begin = 0;
  size_t end = 0;
  std::string destination;
};

// `text` as Markdown that GitHub renders as exactly its characters, each
// line (CR LF, CR and LF all end one) without white space at either end,
// runs of empty lines as one, none at either end. In a table cell every run
// of white space, line breaks included, becomes one blank. `links` (sorted,
// not overlapping) become Markdown links around their parts of the text.
// A NUL byte becomes U+FFFD, as GitHub shows it.
std::string EscapeMarkdown(std::string_view text, MarkdownPlace place, std::span<const MarkdownLink> links = {});

// Whether `uri` is an http(s) URI that can stand in a Markdown link as it is
// (no blank, control character, quote, angle bracket or backtick).
bool IsWebLink(std::string_view uri);

// The length of the longest run of backticks in `text`, so that a code span
// or fence one longer holds it.
size_t LongestBacktickRun(std::string_view text);

// `uri` as a link destination that nothing inside it can end early:
// parentheses, pipes (a table cell's separator) and backslashes are
// percent-escaped.
std::string LinkDestination(std::string_view uri);

}  // namespace nw::importer
