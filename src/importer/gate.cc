/*
 * Counts the findings that should fail a run and phrases the outcome, with no side effects.
 */
#include "importer/gate.h"

#include <algorithm>

#include "base/format.h"
#include "importer/plural.h"

namespace nw::importer {

GateOutcome WeighFindings(Level failLevel, const std::vector<FindingRecord>& findings,
                          const std::set<std::string>& outside) {
  GateOutcome out;
  // Without a gate the outcome stays at its defaults: count 0, open, and an empty line.
  if (failLevel == Level::kNone) return out;
  out.count = static_cast<int>(std::ranges::count_if(findings, [&](const FindingRecord& f) {
    // Relies on Level's values rising with severity. A finding without a UID is not counted
    // either.
    return f.level >= failLevel && f.line > 0 && !f.uid.empty() && !outside.contains(f.uid);
  }));
  out.closed = out.count > 0;
  const std::string_view name = LevelName(failLevel);
  out.line = out.closed ? Sprintf("%s at or above level %s %s in the pull request's diff (--fail-level %s)",
                                  Counted(out.count, "finding", "findings"), name, out.count == 1 ? "is" : "are", name)
                        : Sprintf("no finding at or above level %s is in the pull request's diff", name);
  return out;
}

}  // namespace nw::importer
