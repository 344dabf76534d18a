/*
 * Turns a Level into its name and back through one shared table.
 */
#include "importer/level.h"

#include <iterator>

namespace nw::importer {

namespace {

// Must keep the enum's order: index 2, "warning", is kWarning in both directions.
constexpr std::string_view kLevelNames[] = {"none", "note", "warning", "error"};

}  // namespace

std::string_view LevelName(Level level) { return kLevelNames[static_cast<int>(level)]; }

std::optional<Level> ParseLevel(std::string_view text) {
  for (size_t i = 0; i < std::size(kLevelNames); ++i) {
    if (text == kLevelNames[i]) return static_cast<Level>(i);
  }
  return std::nullopt;
}

}  // namespace nw::importer
