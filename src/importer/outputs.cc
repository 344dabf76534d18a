/*
 * Turns a run's counts into text; an unset already-present count gives an empty value, not a
 * misleading 0.
 */
#include "importer/outputs.h"

#include "base/format.h"

namespace nw::importer {

std::string StepOutputs(const RunCounts& c) {
  return Sprintf("findings=%d\nposted=%d\nalready-present=%s\nresolved=%d\noutside-diff=%d\nfailed=%d\n", c.findings,
                 c.posted, c.alreadyPresent ? std::to_string(*c.alreadyPresent) : "", c.resolved, c.outside, c.failed);
}

}  // namespace nw::importer
