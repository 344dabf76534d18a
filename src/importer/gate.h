#pragma once
// The gate: whether findings at or above a level remain in the pull
// request's diff after the run, so that the job can fail on them.

#include <set>
#include <string>
#include <vector>

#include "importer/finding_record.h"

namespace nw::importer {

// The exit code of a run whose gate closed.
inline constexpr int kGateClosed = 1;

struct GateOutcome {
  int count = 0;        // review-comment findings at or above the level in the diff
  bool closed = false;  // count > 0: the run fails
  std::string line;     // what the run says about it
};

// Weighs the review-comment findings at or above `failLevel` (kNone: no
// gate) that are not in `outside`. A finding without a line (a row of its
// tool's table) lies in no diff and never counts.
GateOutcome WeighFindings(Level failLevel, const std::vector<FindingRecord>& findings,
                          const std::set<std::string>& outside);

}  // namespace nw::importer
