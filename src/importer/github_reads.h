#pragma once
// The importer's own reads of GitHub, before or after notewright's run: the
// pull request of a workflow_run that GitHub did not name, and, with a
// token that may only read, which findings lie outside the diff.

#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "importer/context.h"
#include "importer/finding_record.h"
#include "importer/pull_lookup.h"

namespace nw::importer {

// Finds the pull request of `ctx.lookUp` (ListOpenPullsByHead, then
// MatchScannedCommit) in the repository of `ctx`, through GitHub's API at
// ctx.apiUrl (empty: GitHub's public API). Fails when GitHub cannot be
// asked or answers with an error.
[[nodiscard]] Result<PullMatch> FindPullOfRun(const PullRequestContext& ctx);

// FindingsOutsideDiff for the pull request of `ctx`.
[[nodiscard]] Result<std::set<std::string>> OutsideDiffOf(const PullRequestContext& ctx,
                                                          const std::vector<FindingRecord>& findings);

}  // namespace nw::importer
