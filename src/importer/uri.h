#pragma once
// Where a SARIF result points: an artifact location (a URI, perhaps relative
// to a named base) turned into a path relative to the repository's root, the
// form a pull request's diff uses.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "importer/sarif.h"

namespace nw::importer {

// A '/'-separated relative path with "." and empty segments removed and ".."
// applied; std::nullopt when ".." climbs above the start or nothing is left.
// Backslashes count as separators (tools on Windows write them).
std::optional<std::string> NormalizeRelativePath(std::string_view path);

// The location's URI joined to its base: the location's own `uri` (or, when
// it has none, that of run.artifacts[index]), prefixed with the base URIs of
// run.originalUriBaseIds along the chain of uriBaseIds, outermost first. A
// base that the run does not define, or defines without a URI, adds nothing:
// the URI is then taken as relative to the repository's root. Fails when the
// artifact index is out of range, when the location has neither a URI nor an
// index, or when the chain of bases loops or is longer than kMaxBaseChain.
inline constexpr size_t kMaxBaseChain = 64;
[[nodiscard]] Result<std::string> JoinedURI(const sarif::ArtifactLocation& location, const sarif::Run& run);

// A joined URI as a path relative to the repository's root: a relative URI is
// percent-decoded and normalised; a file: URI must lie inside `scanRoot` (the
// absolute directory where the scanner saw the repository) and is made
// relative to it. std::nullopt for any other scheme, a file outside
// `scanRoot`, or a path that climbs out of the root.
std::optional<std::string> RepoRelativePath(std::string_view uri, std::string_view scanRoot);

}  // namespace nw::importer
