#pragma once
// What GitHub shows of a comment, for tests: the body rendered with
// cmark-gfm (GitHub's own Markdown dialect, with the extensions and the hard
// line breaks of comments), then reduced to the text a reader sees.

#include <string>
#include <string_view>
#include <vector>

namespace nw::importer::testing {

// The HTML GitHub renders of a comment body (raw HTML passed through, as
// GitHub does before its sanitizer).
std::string RenderComment(std::string_view markdown);

// The text of rendered HTML: HTML comments and tags removed, character
// references decoded. A line break stays a line feed, and paragraphs and
// other blocks are separated by one empty line; nothing at either end.
std::string ReaderText(std::string_view html);

// The content of each ```suggestion block of rendered HTML, decoded.
std::vector<std::string> SuggestionBlocks(std::string_view html);

// The text of each table cell (th and td) of rendered HTML, decoded.
std::vector<std::string> TableCells(std::string_view html);

// The destinations (href) of the links of rendered HTML, decoded.
std::vector<std::string> LinkTargets(std::string_view html);

}  // namespace nw::importer::testing
