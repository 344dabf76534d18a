#pragma once
// One finding as the importer shows it beside the pull request (workflow
// annotations, the job summary) and weighs it at the gate: where it is, how
// severe it is and what it says.

#include <cstdint>
#include <string>

#include "importer/level.h"

namespace nw::importer {

struct FindingRecord {
  std::string uid;  // the review-comment finding's UID; empty for a row of a tool's table
  std::string tool;
  std::string ruleId;     // may be empty
  std::string ruleTitle;  // the rule's short description or name; may be empty
  Level level = Level::kWarning;
  std::string file;     // relative to the repository; empty when the result names no file in it
  int64_t line = 0;     // 0: no line (the finding is a row of its tool's table)
  int64_t endLine = 0;  // the region's last line; 0 or `line`: one line
  std::string message;  // plain text, arguments filled in
};

// "TOOL RULE: RULE TITLE", of it what is known.
inline std::string FindingTitle(const FindingRecord& f) {
  std::string out = f.tool.empty() || f.ruleId.empty() ? f.tool + f.ruleId : f.tool + " " + f.ruleId;
  if (!f.ruleTitle.empty()) out += out.empty() ? f.ruleTitle : ": " + f.ruleTitle;
  return out;
}

}  // namespace nw::importer
