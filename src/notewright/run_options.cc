/*
 * Reads a run's options from the runtime's handle and lists the switches to register; both use the
 * same name constants, so the name registered is also the name asked for.
 */
#include "notewright/run_options.h"

#include <string>

namespace nw::notewright {

RunOptions RunOptions::From(const sdk::SDKState& sdk) {
  return RunOptions{
      .DryRun = sdk.DryRun(),
      .BatchReview = sdk.Switch(kBatchReviewSwitch),
      .ScopeFrom = sdk.Switch(kScopeFromSwitch),
  };
}

std::vector<sdk::AdapterSwitch> notewrightSwitches() {
  return {
      {std::string(kBatchReviewSwitch),
       "Post the review comments that fit the diff as a few reviews instead of one request each."},
      {std::string(kScopeFromSwitch),
       "Resolve and rewrite only earlier comments from the reporters of this run's findings."},
  };
}

}  // namespace nw::notewright
