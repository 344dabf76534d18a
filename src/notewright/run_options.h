#pragma once
// How a run was asked for: the program's own command-line switches (which it
// registers with the runtime) and the runtime's dry-run flag, read once from
// the runtime's handle and passed to the steps that act on them.

#include <string>
#include <string_view>
#include <vector>

#include "sdk/sdk.h"

namespace nw::notewright {

inline constexpr std::string_view kBatchReviewSwitch = "batch-review";
inline constexpr std::string_view kScopeFromSwitch = "scope-from";
inline constexpr std::string_view kCommitSwitch = "commit";
inline constexpr std::string_view kMultiLineSwitch = "multi-line";

struct RunOptions {
  // Make no write of any kind; print each planned write and a summary.
  bool DryRun = false;
  // Post review comments on diff lines as a few reviews.
  bool BatchReview = false;
  // Resolve and rewrite only earlier comments of this run's reporters.
  bool ScopeFrom = false;
  // The commit to put review comments and reviews on (the one the findings
  // were made on) instead of the pull request's head; empty: the head.
  std::string Commit{};
  // Read endLineNumber and comment over a finding's lines where GitHub
  // allows it.
  bool MultiLine = false;

  // The options as the runtime's handle reports them.
  [[nodiscard]] static RunOptions From(const sdk::SDKState& sdk);
};

// The program's switches with their help texts, for the runtime to register.
[[nodiscard]] std::vector<sdk::AdapterSwitch> notewrightSwitches();

}  // namespace nw::notewright
