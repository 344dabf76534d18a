#pragma once
// Every write a run makes to GitHub goes through one Writer: creating review
// comments, reviews and table comments, updating table comments, resolving
// review threads. The live writer pauses one second and sends the request;
// the dry-run writer sends nothing, prints what the write would be and counts
// it for the closing summary line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "github/github.h"
#include "github/review_operations.h"
#include "notewright/run_report.h"
#include "notewright/state.h"

namespace nw::notewright {

// Abstract so that a dry run can stand in for the real writes. A failed
// write's error carries the status code of GitHub's answer (Error::Code()).
class Writer {
 public:
  virtual ~Writer() = default;

  // One review comment on `line` of `path` at `commit`, for finding `uid`;
  // over lines startLine..line when startLine is not 0.
  [[nodiscard]] virtual Status CreateReviewComment(std::string_view uid, const std::string& body,
                                                   const std::string& commit, const std::string& path, int64_t line,
                                                   int64_t startLine) = 0;
  // One review holding `comments`, the i-th for finding uids[i].
  [[nodiscard]] virtual Status CreateReview(const std::string& commit, const std::string& body,
                                            const std::vector<::nw::github::ReviewCommentDraft>& comments,
                                            const std::vector<std::string>& uids) = 0;
  // One issue comment holding the table of finding `uid`.
  [[nodiscard]] virtual Status CreateIssueComment(std::string_view uid, const std::string& body) = 0;
  // Replaces the text of issue comment `id` (of finding `uid`).
  [[nodiscard]] virtual Status UpdateIssueComment(std::string_view uid, int64_t id, const std::string& body) = 0;
  // Resolves review thread `threadID` (of finding `uid`).
  [[nodiscard]] virtual Status ResolveThread(std::string_view uid, const std::string& threadID) = 0;
  // Resolves the review threads `threadIDs` (the i-th of finding uids[i]) in
  // one request. Fails as a whole, or gives each thread's outcome in order.
  [[nodiscard]] virtual Result<std::vector<Status>> ResolveThreads(const std::vector<std::string>& uids,
                                                                   const std::vector<std::string>& threadIDs) = 0;
  // Hides issue comment `id` (node ID `nodeID`, of finding `uid`) as a
  // duplicate.
  [[nodiscard]] virtual Status MinimizeComment(std::string_view uid, int64_t id, const std::string& nodeID) = 0;

  // Whether the writes are only printed: callers then leave out the lines
  // that report a write as done.
  [[nodiscard]] virtual bool DryRun() const = 0;
  // The dry run's closing line with the counts of planned writes; nothing
  // for a live run.
  virtual void Summarize() const {}

  // Where the outcome of each finding's write is recorded; none by default.
  // The report must outlive the writer.
  void ReportTo(RunReport* report) { report_ = report; }
  [[nodiscard]] RunReport* Report() const { return report_; }

 private:
  RunReport* report_ = nullptr;
};

// Whether a failed write ends the run: GitHub's secondary rate limit, or the
// run's writes were stopped at a read-only refusal (RunReport).
[[nodiscard]] bool EndsTheRun(const Error& err);

// How a log line names the lines of a review comment: "L7", or "L5-L7" for
// one over lines 5 to 7.
[[nodiscard]] std::string LinesLabel(int64_t line, int64_t startLine);

// Whether a write failed under GitHub's secondary rate limit: a 403 or 429
// answer whose text names the limit (the wording varies). Going on writing
// would only prolong the block, so such a failure ends the run.
[[nodiscard]] bool IsSecondaryRateLimit(const Error& err);

// Waits before a request that writes to GitHub. A function passed in, so that
// tests run the live writer without sleeping.
using Pause = std::function<void()>;

// The pause of a real run: one second.
void pauseBeforeWrite();

// Sends each write through `client` to the pull request of `data`, after
// `pause`. `client` and `data` must outlive the writer.
[[nodiscard]] std::unique_ptr<Writer> NewLiveWriter(apiclient::APIClientImpl& client,
                                                    const ::nw::github::GraphQLEndpoint& endpoint, const State& data,
                                                    Pause pause = pauseBeforeWrite);

// Prints each write at info level instead of making it, pauses for none, and
// answers every one as done.
[[nodiscard]] std::unique_ptr<Writer> NewDryRunWriter();

}  // namespace nw::notewright
