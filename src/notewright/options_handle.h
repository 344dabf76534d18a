#pragma once
// Test support: the runtime's handle as a command line with the given run
// options would leave it, for tests that run the workflow without the
// runtime. Linked into tests only.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "notewright/run_options.h"
#include "notewright/scripted_github.h"
#include "notewright/workflow.h"
#include "notewright/writes.h"
#include "sdk/sdk.h"

namespace nw::notewright::testing {

// Answers every switch of the program from `options`; the workflow never
// queues adapters or stages, so doing so fails the test.
struct OptionsHandle final : sdk::SDKState {
  RunOptions options;
  void QueueUpAdapters(std::vector<RawJSON>) override { ADD_FAILURE() << "adapters queued"; }
  void QueueUpStages(std::vector<std::string>) override { ADD_FAILURE() << "stages queued"; }
  bool DryRun() const override { return options.DryRun; }
  bool Switch(std::string_view name) const override {
    return (name == kBatchReviewSwitch && options.BatchReview) || (name == kScopeFromSwitch && options.ScopeFrom) ||
           (name == kMultiLineSwitch && options.MultiLine);
  }
  std::string Text(std::string_view name) const override { return name == kCommitSwitch ? options.Commit : ""; }
};

// Runs the workflow on `state` as a command line with `options` would, with
// `github`'s scripted answers as the API client and `pause` before each write.
inline int64_t RunScripted(const ScriptedGitHub& github, State& state, RunOptions options, Pause pause) {
  OptionsHandle h;
  h.options = std::move(options);
  RunSeams seams{
      .client = [&github](std::string_view, std::string_view) -> Result<std::shared_ptr<apiclient::APIClientImpl>> {
        return github.shared();
      },
      .pause = std::move(pause),
  };
  return notewrightWorkflowWith(h, state, seams);
}

}  // namespace nw::notewright::testing
