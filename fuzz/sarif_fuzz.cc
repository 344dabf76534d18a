// The whole input is a SARIF file, read as the importer reads one and turned
// into findings with every location's uriBaseId resolved. A log that reads
// must be one valid JSON document; every path a location resolves to must be
// a clean relative path inside the repository (no "..", no empty or "."
// segment, not absolute), one that normalising leaves as it is; and the
// findings' UIDs never repeat.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/property.h"
#include "importer/findings.h"
#include "importer/sarif.h"
#include "importer/uri.h"

namespace {

constexpr std::string_view kScanRoot = "/scan/repo";

void CheckPath(const std::string& uri) {
  auto path = nw::importer::RepoRelativePath(uri, kScanRoot);
  if (!path) return;
  if (path->empty() || path->front() == '/') nw::fuzz::Violated("a location resolves to no relative path", *path, uri);
  size_t start = 0;
  while (start <= path->size()) {
    size_t end = path->find('/', start);
    if (end == std::string::npos) end = path->size();
    std::string_view seg = std::string_view(*path).substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") {
      nw::fuzz::Violated("a resolved path has an empty, \".\" or \"..\" segment", *path, uri);
    }
    start = end + 1;
  }
  if (nw::importer::NormalizeRelativePath(*path) != path) {
    nw::fuzz::Violated("a resolved path changes when normalised again", *path, uri);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto log = nw::importer::sarif::ParseLog(input, "fuzz.sarif");
  if (!log) return 0;
  if (auto valid = nw::fuzz::ValidJSONText(input); !valid) {
    nw::fuzz::Violated(nw::Sprintf("a SARIF file that is not valid JSON reads: %s", valid.error().Text()), input);
  }
  for (const auto& run : log->Runs) {
    for (const auto& result : run.Results) {
      for (const auto& location : result.Locations) {
        if (!location.PhysicalLocation || !location.PhysicalLocation->ArtifactLocation) continue;
        auto uri = nw::importer::JoinedURI(*location.PhysicalLocation->ArtifactLocation, run);
        if (uri) CheckPath(*uri);
      }
    }
  }
  // No checkout: the UIDs rest on the results alone.
  nw::importer::FindingCollector collector(
      {nw::importer::Level::kNote, "/nonexistent-checkout", std::string(kScanRoot)});
  if (!collector.Add(*log, "fuzz.sarif")) return 0;
  std::set<std::string> uids;
  for (const auto& finding : collector.Findings()) {
    if (finding.CommentType == "string" && !uids.insert(finding.UID).second) {
      nw::fuzz::Violated("two findings share a UID", finding.UID);
    }
  }
  return 0;
}
