/*
 * Connects a PullRequestContext to the GitHub calls: both public functions build their own client
 * from it and pass the first error back to the caller. When the pull request's number is unknown,
 * FindPullOfRun has to run first, since OutsideDiffOf reads ctx.number.
 */
#include "importer/github_reads.h"

#include <memory>

#include "apiclient/client.h"
#include "base/format.h"
#include "importer/diff_places.h"
#include "notewright/workflow.h"

namespace nw::importer {

namespace {

Result<std::shared_ptr<apiclient::APIClientImpl>> Client(const PullRequestContext& ctx) {
  return apiclient::New("GitHub API", ctx.apiUrl.empty() ? notewright::kDefaultGitHubAPIURL : ctx.apiUrl);
}

}  // namespace

Result<PullMatch> FindPullOfRun(const PullRequestContext& ctx) {
  // Without a workflow_run to look up, the answer is a default PullMatch and GitHub is not asked.
  if (!ctx.lookUp) return PullMatch{};
  auto client = Client(ctx);
  if (!client) return Fail(client.error());
  const WorkflowRunFacts& run = *ctx.lookUp;
  auto open = ListOpenPullsByHead(**client, ctx.owner, ctx.name, ctx.token, run.headOwner, run.headBranch);
  if (!open) return Fail(open.error());
  return MatchScannedCommit(*open, Sprint(run.headOwner, ":", run.headBranch), run.headSha);
}

Result<std::set<std::string>> OutsideDiffOf(const PullRequestContext& ctx, const std::vector<FindingRecord>& findings) {
  auto client = Client(ctx);
  if (!client) return Fail(client.error());
  return FindingsOutsideDiff(**client, ctx.owner, ctx.name, ctx.token, ctx.number, findings);
}

}  // namespace nw::importer
