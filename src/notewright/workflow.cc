#include "notewright/workflow.h"

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "apiclient/client.h"
#include "base/format.h"
#include "log/exported.h"
#include "notewright/execute.h"
#include "notewright/finding_check.h"
#include "notewright/planner.h"
#include "notewright/resolve.h"
#include "notewright/review_posting.h"
#include "notewright/snapshot.h"

namespace nw::notewright {

namespace gh = ::nw::github;

// A variable, so it can be replaced; a run reads it when it needs its client, and a replacement
// holds until it is put back.
ClientConstructor newClient = [](std::string_view serviceName,
                                 std::string_view baseURL) -> Result<std::shared_ptr<apiclient::APIClientImpl>> {
  return apiclient::New(serviceName, baseURL);
};

namespace {

constexpr std::string_view kServiceName = "GitHub API";

}  // namespace

Status createGithubReviewComments(apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint,
                                  const State& data, const RunOptions& options, Writer& writer) {
  // Read.
  Result<gh::GithubPullRequest> pr = readPullRequest(client, data);
  if (!pr) return Fail(pr.error());
  // Checked before the listings, so that findings of an unknown type cost
  // no more than the pull request.
  Result<CheckedFindings> findings = checkFindings(data.Notewright.Issues);
  if (!findings) return Fail(findings.error());
  // A run that finishes after the run of a later commit would resolve the
  // threads that run posted and post findings that commit no longer has.
  Result<bool> moved = movedOnFrom(client, data, options.Commit, pr->Head.SHA);
  if (!moved) return Fail(moved.error());
  if (*moved) {
    log::Infof(
        "pull request %d has moved on from commit %s to %s, whose run posts the findings: this run writes nothing",
        data.Github.Repository.Pull.Number, options.Commit, pr->Head.SHA);
    if (RunReport* report = writer.Report()) report->Superseded(pr->Head.SHA);
    return {};
  }
  const PlanOptions planOptions = PlanOptions::For(options, data, pr->Head.SHA);
  Result<Snapshot> snapshot = readSnapshot(client, endpoint, data, *std::move(pr), [&](const Snapshot& read) {
    return wantsChangedFiles(read, *findings, planOptions);
  });
  if (!snapshot) return Fail(snapshot.error());

  // Plan.
  const Plan plan = planRun(*snapshot, *findings, planOptions);
  if (RunReport* report = writer.Report()) report->Planned(data.Notewright.Issues, plan);

  // Write. After a review whose answer was lost the threads are read again,
  // after the writes by design: they tell which of its comments GitHub holds.
  TargetCommit commit(snapshot->pullRequest.Head.SHA, options.Commit);
  const ThreadReadBack readBack = [&]() -> Result<std::set<std::string>> {
    auto threads = readThreads(client, endpoint, data);
    if (!threads) return Fail(threads.error());
    return openThreadUIDs(*threads, planOptions.scope);
  };
  return executePlan(plan, writer, commit, readBack);
}

int64_t notewrightWorkflow(sdk::SDKState& sdk, State& data) { return notewrightWorkflowWith(sdk, data, RunSeams{}); }

int64_t notewrightWorkflowWith(sdk::SDKState& sdk, State& data, const RunSeams& seams) {
  return runWorkflow(data, RunOptions::From(sdk), seams, nullptr);
}

int64_t runWorkflow(State& data, const RunOptions& options, const RunSeams& seams, RunReport* report) {
  if (!data.Environment.Scan.Pull) {
    log::Info("The pipeline is not triggerd by MR/PR, skipping provide review comments");
    return 0;
  }
  if (int64_t code = verifyRequiredResources(data); code > 0) return code;

  std::string baseURL = data.Github.API.URL;
  if (baseURL.empty()) {
    log::Infof("will use default GitHub API URL %q, as \"github.api.url\" is not configured", kDefaultGitHubAPIURL);
    if (data.Network.AirGap) {
      log::Warnf("Veltrane Orvane is running in air-gapped mode, public %s APIs may not be accessible", "Github");
    }
    baseURL = kDefaultGitHubAPIURL;
  }

  auto client = seams.client ? seams.client(kServiceName, baseURL) : newClient(kServiceName, baseURL);
  if (!client) {
    log::Errorf("failed to instantiate API client: %s", client.error().Text());
    return 1;
  }
  const gh::GraphQLEndpoint endpoint = gh::GraphQLEndpointFor(baseURL);
  std::unique_ptr<Writer> writer =
      options.DryRun ? NewDryRunWriter() : NewLiveWriter(**client, endpoint, data, seams.pause);
  writer->ReportTo(report);
  Status done = createGithubReviewComments(**client, endpoint, data, options, *writer);
  if (report != nullptr) report->Finish();
  // Stopped at a read-only refusal, the run did what could be done.
  if (!done && report != nullptr && report->Stopped() && done.error().Is(RunReport::StoppedError())) return 0;
  if (!done) log::Error(done.error().Text());
  writer->Summarize();
  return done ? 0 : 1;
}

}  // namespace nw::notewright
