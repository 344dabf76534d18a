/*
 * Prepares what a finding shows of a result: links into the scanned commit, start lines, and the
 * texts of message, rule and fixes. Link and fix locations pass through RepoPath, which resolves
 * them against the run and yields nothing outside the repository. A region without a line number
 * is placed through the checkout's text. The context's run is read without a null test, so it must
 * be set before these functions use it.
 */
#include "importer/result_text.h"

#include "base/format.h"
#include "base/percent.h"
#include "importer/message.h"
#include "importer/uri.h"

namespace nw::importer {

namespace {

// The repository path of an artifact location; std::nullopt outside it.
std::optional<std::string> RepoPath(const sarif::ArtifactLocation& location, const ResultTextContext& context) {
  auto uri = JoinedURI(location, *context.run);
  if (!uri) return std::nullopt;
  return RepoRelativePath(*uri, context.scanRoot);
}

// Each segment percent-escaped, the slashes kept.
std::string EscapedPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  // For "src/a.js" the first pass appends "src/" and moves start to 4; the second finds no slash,
  // appends "a.js" and returns. Empty segments keep their slashes.
  for (;;) {
    size_t slash = path.find('/', start);
    out += PercentEncode(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

}  // namespace

std::string BlobBase(std::string_view serverUrl, std::string_view owner, std::string_view name, std::string_view sha) {
  // The empty result is a signal: RelatedLocationLinks then returns no link function at all.
  if (owner.empty() || name.empty() || sha.empty()) return "";
  std::string server(serverUrl.empty() ? "https://github.com" : serverUrl);
  while (server.ends_with('/')) server.pop_back();
  return Sprintf("%s/%s/%s/blob/%s", server, PercentEncode(owner), PercentEncode(name), PercentEncode(sha));
}

std::optional<int64_t> RegionStartLine(const sarif::Region& region, const std::string& path,
                                       const ResultTextContext& context) {
  // A given line wins and needs no checkout. Otherwise a negative offset counts as absent, and an
  // unreadable source or an unplaceable region gives no line.
  if (region.StartLine) return region.StartLine;
  if (region.CharOffset < 0 && region.ByteOffset < 0) return std::nullopt;
  const SourceText* source = context.sources != nullptr ? context.sources->Get(path) : nullptr;
  if (source == nullptr) return std::nullopt;
  auto bytes = RegionBytes(*source, region, ColumnUnitOf(context.run->ColumnKind));
  if (!bytes) return std::nullopt;
  return source->LineOf(bytes->begin);
}

LocationLink RelatedLocationLinks(const sarif::Result& result, const ResultTextContext& context) {
  if (context.blobBase.empty()) return nullptr;
  // The function keeps references to the result and the context, so both must outlive it.
  return [&result, &context](int64_t id) -> std::optional<std::string> {
    for (const sarif::Location& l : result.RelatedLocations) {
      // An entry with the right id but no artifact location is passed over, so a later one with
      // the same id can still serve. The first that has a location decides, even if it lies
      // outside the repository.
      if (l.Id != id || !l.PhysicalLocation || !l.PhysicalLocation->ArtifactLocation) continue;
      std::optional<std::string> path = RepoPath(*l.PhysicalLocation->ArtifactLocation, context);
      if (!path) return std::nullopt;
      std::string url = context.blobBase + "/" + EscapedPath(*path);
      if (l.PhysicalLocation->Region) {
        // Without a known line the link still leads to the file.
        if (auto line = RegionStartLine(*l.PhysicalLocation->Region, *path, context)) url += Sprintf("#L%d", *line);
      }
      return url;
    }
    return std::nullopt;
  };
}

std::string MessageMarkdown(const MessageTexts& texts, const LocationLink& link, MarkdownPlace place) {
  if (texts.markdown) {
    if (place == MarkdownPlace::kBlock) return SafeMarkdown(*texts.markdown, link);
    // Markdown that doesn't fit a cell falls through to the plain text below.
    if (auto cell = SafeMarkdownCell(*texts.markdown, link)) return *cell;
  }
  return PlainMessageMarkdown(texts.plain, link, place);
}

FixContext FixContextOf(const ResultTextContext& context) {
  FixContext out;
  // The context is captured by reference and must outlive the returned FixContext.
  out.repoPath = [&context](const sarif::ArtifactLocation& l) { return RepoPath(l, context); };
  out.unit = ColumnUnitOf(context.run->ColumnKind);
  out.sources = context.sources;
  return out;
}

// The title is returned as the tool wrote it, unescaped, unlike the help.
std::string RuleTitle(const sarif::ReportingDescriptor* rule) {
  if (rule == nullptr) return "";
  if (rule->ShortDescription && !rule->ShortDescription->Text.empty()) return rule->ShortDescription->Text;
  return rule->Name;
}

std::string RuleHelp(const sarif::ReportingDescriptor* rule) {
  if (rule == nullptr || !rule->Help) return "";
  // Rule help belongs to no single result, so there are no related locations to resolve links
  // against.
  if (rule->Help->Markdown) return SafeMarkdown(*rule->Help->Markdown, nullptr);
  return EscapeMarkdown(rule->Help->Text, MarkdownPlace::kBlock);
}

}  // namespace nw::importer
