#pragma once
// The adapter's run: the pull-request gate, the required inputs, the base URL,
// the one API client and the one writer of the run (live, or the dry run),
// and the run itself in three steps: read everything, plan, write.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "apiclient/api.h"
#include "base/error.h"
#include "github/github.h"
#include "notewright/run_options.h"
#include "notewright/state.h"
#include "notewright/writes.h"
#include "sdk/sdk.h"

namespace nw::notewright {

// The base URL of GitHub's public REST API, used when github.api.url is empty.
inline constexpr std::string_view kDefaultGitHubAPIURL = "https://api.github.com";

// Creates the API client of a run from a service name and a base URL. The
// workflow calls it only through `newClient`, so tests can hand in a fake.
using ClientConstructor = std::function<Result<std::shared_ptr<apiclient::APIClientImpl>>(std::string_view serviceName,
                                                                                          std::string_view baseURL)>;
extern ClientConstructor newClient;

// The collaborators of a run that reach outside the process, passed in so
// that tests run the real workflow over fakes.
struct RunSeams {
  // Creates the API client; none: newClient.
  ClientConstructor client{};
  // The wait before each write; none: pauseBeforeWrite.
  Pause pause{};
};

// The workflow the runtime calls once with the loaded state record. Returns 0
// (also when the run does not concern a pull request) or 1 after a failure
// that ended the run; logs the reason. Never changes the record, never queues
// anything on `sdk`, never ends the process. Takes its options from `sdk`; in
// a dry run it makes every read, no write, and ends with the summary line.
[[nodiscard]] int64_t notewrightWorkflow(sdk::SDKState& sdk, State& data);
// The same over the given collaborators.
[[nodiscard]] int64_t notewrightWorkflowWith(sdk::SDKState& sdk, State& data, const RunSeams& seams);

// The same run with `options` given, for a caller that runs the workflow in
// its own process: each finding's outcome is recorded in `report` (none:
// as notewrightWorkflowWith). A run whose writes `report` stopped at a
// read-only refusal returns 0.
[[nodiscard]] int64_t runWorkflow(State& data, const RunOptions& options, const RunSeams& seams, RunReport* report);

// One run in three steps. Reads everything the run needs (snapshot.h): the
// pull request, its review threads and issue comments, and with
// options.BatchReview its changed files when a review comment is left to
// post; a failed pull-request lookup (token failures wrapped for Is()),
// findings of an unknown type and a failed listing end the run before
// anything is written. Then plans (planner.h) what to resolve, rewrite, post
// and skip, and hands the plan to `writer` (executePlan). Single failures are
// logged and skipped; GitHub's secondary rate limit and a failed table
// comment update end the run with that error.
//
// With options.BatchReview review-comment findings on lines of the diff are
// posted as reviews of at most kMaxReviewComments comments (a refused
// review's findings one by one; after a review without a clear answer, only
// those the review threads, read again, do not hold), those outside the diff
// only get the warning GitHub's refusal would give, and those in files
// without a usable patch or not listed are posted one by one. With
// options.ScopeFrom only earlier comments of this run's reporters take part
// in the resolution. With options.Commit review comments and reviews go on
// that commit, and on the head once GitHub refuses it (one warning); when
// that commit is an earlier commit of the pull request than its head (the
// pull request's commits are then listed, before any other listing), the
// run says so in one line and writes nothing. With
// options.MultiLine a finding with an EndLineNumber is commented over its
// lines where GitHub allows it, else on one of its ends (placementsOf).
[[nodiscard]] Status createGithubReviewComments(apiclient::APIClientImpl& client,
                                                const ::nw::github::GraphQLEndpoint& endpoint, const State& data,
                                                const RunOptions& options, Writer& writer);

}  // namespace nw::notewright
