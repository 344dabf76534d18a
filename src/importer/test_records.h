#pragma once
// Test support: findings as the importer reports them, built in one place.

#include <cstdint>
#include <string>

#include "importer/finding_record.h"

namespace nw::importer::testing {

// An ESLint no-undef finding at `file`:`line` (0: none) with `message`.
inline FindingRecord Finding(Level level, std::string file, int64_t line, std::string message, std::string uid = "") {
  return {.uid = std::move(uid),
          .tool = "ESLint",
          .ruleId = "no-undef",
          .ruleTitle = "",
          .level = level,
          .file = std::move(file),
          .line = line,
          .endLine = 0,
          .message = std::move(message)};
}

}  // namespace nw::importer::testing
