#pragma once
// A result's level, as SARIF names them.

#include <optional>
#include <string_view>

namespace nw::importer {

enum class Level { kNone, kNote, kWarning, kError };

// "none", "note", "warning" or "error"; std::nullopt for anything else.
std::optional<Level> ParseLevel(std::string_view text);

// The name ParseLevel reads.
std::string_view LevelName(Level level);

}  // namespace nw::importer
