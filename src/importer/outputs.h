#pragma once
// The step's outputs, for later steps of the job: the run's counts in the
// file GitHub Actions names in GITHUB_OUTPUT, one "name=value" line each.

#include <string>

#include "importer/summary.h"

namespace nw::importer {

// "findings=N", "posted=N", "already-present=N" (empty when unknown),
// "resolved=N", "outside-diff=N" and "failed=N", each on a line of its own.
std::string StepOutputs(const RunCounts& c);

}  // namespace nw::importer
