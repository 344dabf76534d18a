#pragma once
// A SARIF message as the Markdown a comment shows: plain text escaped so it
// reads as written, Markdown kept as Markdown but made safe to post, and in
// both the embedded links "[text](N)" pointed at related location N.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "importer/markdown_escape.h"

namespace nw::importer {

// The web address of the related location with id `id` (a link to its file
// and line in the repository), or std::nullopt when there is none.
using LocationLink = std::function<std::optional<std::string>(int64_t id)>;

// A plain-text message as Markdown. "[text](N)" links to related location N
// and "[text](URI)" to an http(s) URI; other targets, and ids that `link`
// cannot resolve, leave the text alone. "\[" and "\]" stand for brackets; a
// bracket that starts no link is shown as it is written.
std::string PlainMessageMarkdown(std::string_view text, const LocationLink& link, MarkdownPlace place);

// A Markdown message made safe to post inside a comment. Read as GitHub
// reads it; raw HTML is shown as the text it is (the format asks consumers
// to turn it off), links to related locations are resolved, other links and
// images are kept only when they are web links (else their text stays), and
// every block is closed, so nothing in it can swallow or hide what follows.
std::string SafeMarkdown(std::string_view markdown, const LocationLink& link);

// Whether `markdown` begins with a paragraph, which can follow a comment's
// "**Warning**: " on its line; anything else (a heading, a list, a code
// block) needs a line of its own.
bool OpensWithParagraph(std::string_view markdown);

// SafeMarkdown for a table cell: std::nullopt unless it fits on one line and
// reads the same once the adapter has escaped the cell's pipes.
std::optional<std::string> SafeMarkdownCell(std::string_view markdown, const LocationLink& link);

}  // namespace nw::importer
