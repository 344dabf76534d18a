#pragma once
// The texts of one SARIF result as its finding shows them: the message as
// Markdown with its links resolved, the rule's title and help, its fixes,
// and the line a region without line numbers starts on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "importer/fix_suggestion.h"
#include "importer/message_markdown.h"
#include "importer/sarif.h"
#include "importer/source_text.h"

namespace nw::importer {

// "https://github.com/OWNER/REPO/blob/SHA", under which the scanned
// commit's files are shown; empty when the repository or the commit is not
// known, and then no location is linked.
std::string BlobBase(std::string_view serverUrl, std::string_view owner, std::string_view name, std::string_view sha);

// A message's texts, arguments filled in: the plain text, and the Markdown
// form when the tool gave one.
struct MessageTexts {
  std::string plain;
  std::optional<std::string> markdown;
};

// What the texts of a run's results need.
struct ResultTextContext {
  const sarif::Run* run = nullptr;
  std::string blobBase;  // see BlobBase
  std::string scanRoot;  // where the scanner saw the repository
  SourceTexts* sources = nullptr;
};

// The line at which `region` of the file `path` starts: its start line, or
// else the line that holds its byte or character offset in the checkout.
std::optional<int64_t> RegionStartLine(const sarif::Region& region, const std::string& path,
                                       const ResultTextContext& context);

// Links to the result's related locations by their ids: the file and line
// on the scanned commit.
LocationLink RelatedLocationLinks(const sarif::Result& result, const ResultTextContext& context);

// The message for a review comment (kBlock) or a table cell: the Markdown
// form made safe when there is one (in a cell only when it fits there),
// else the plain text escaped.
std::string MessageMarkdown(const MessageTexts& texts, const LocationLink& link, MarkdownPlace place);

// What the fixes of a run's results need to place them.
FixContext FixContextOf(const ResultTextContext& context);

// The rule's title (short description, else name) and its help as Markdown.
std::string RuleTitle(const sarif::ReportingDescriptor* rule);
std::string RuleHelp(const sarif::ReportingDescriptor* rule);

}  // namespace nw::importer
