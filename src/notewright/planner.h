#pragma once
// The planner: from what a run has read (Snapshot) and its checked findings,
// the plan of the run, computed without a request, a pause or a log line.
// The plan resolves the program's own threads of gone or outdated findings,
// rewrites its table comments, posts each finding that still needs a
// comment (as a review comment, one of a few reviews, or a table comment)
// and says, where the run says it, why a finding is skipped.

#include <cstdint>

#include "notewright/finding_check.h"
#include "notewright/plan.h"
#include "notewright/resolve.h"
#include "notewright/run_options.h"
#include "notewright/snapshot.h"
#include "notewright/state.h"

namespace nw::notewright {

struct PlanOptions {
  // Post the review comments that the diff holds as reviews.
  bool batchReview = false;
  // Comment over a finding's lines where GitHub allows it (placementsOf).
  bool multiLine = false;
  // Whether review comments go on the head commit, whose diff the changed
  // files show (no other commit named, or the head itself).
  bool onHead = true;
  // The pull request's number, as the state names it.
  int64_t pullNumber = 0;
  ResolveScope scope{};

  // The options of a run asked for with `options` on the state `data`,
  // whose pull request has head commit `head`.
  [[nodiscard]] static PlanOptions For(const RunOptions& options, const State& data, const std::string& head);
};

// Whether the plan needs the changed files: when batching, and some review
// comment is left to post once the threads of `snapshot` (the files not yet
// read) have claimed their findings.
[[nodiscard]] bool wantsChangedFiles(const Snapshot& snapshot, const CheckedFindings& findings,
                                     const PlanOptions& options);

// The plan of the run. Findings are taken in input order; those in the diff
// (when the files were listed) are posted as reviews at the end, and those
// outside it only get the warning GitHub's refusal would give. When
// batching, the threads to resolve are resolved in groups of up to
// github::kMaxThreadsPerResolve, one request each.
[[nodiscard]] Plan planRun(const Snapshot& snapshot, const CheckedFindings& findings, const PlanOptions& options);

}  // namespace nw::notewright
