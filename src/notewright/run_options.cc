/*
 * Registers the adapter's switches and turns their parsed values into one run's options, with the
 * same name constants on both sides so that a switch is read under the name it was registered
 * with.
 */
#include "notewright/run_options.h"

#include <string>

#include "notewright/state.h"

namespace nw::notewright {

// An empty Commit means the pull request's head. The initializers must follow the order in which
// RunOptions declares its fields.
RunOptions RunOptions::From(const sdk::SDKState& sdk) {
  return RunOptions{
      .DryRun = sdk.DryRun(),
      .BatchReview = sdk.Switch(kBatchReviewSwitch),
      .ScopeFrom = sdk.Switch(kScopeFromSwitch),
      .Commit = sdk.Text(kCommitSwitch),
      .MultiLine = sdk.Switch(kMultiLineSwitch),
  };
}

// An entry with takesText is read through Text in From, the others through Switch. The multi-line
// entry also hands over EnableLineSpans, so its effect does not rest on RunOptions alone.
std::vector<sdk::AdapterSwitch> notewrightSwitches() {
  return {
      {std::string(kBatchReviewSwitch),
       "Post the review comments that fit the diff as a few reviews instead of one request each."},
      {std::string(kScopeFromSwitch),
       "Resolve and rewrite only earlier comments from the reporters of this run's findings."},
      {.name = std::string(kCommitSwitch),
       .usage = "Put review comments on this commit (the scanned one) instead of the pull request's head; "
                "the head when GitHub refuses it.",
       .takesText = true},
      {.name = std::string(kMultiLineSwitch),
       .usage = "Read endLineNumber and comment over all lines of a finding where GitHub allows it.",
       .onParsed = EnableLineSpans},
  };
}

}  // namespace nw::notewright
