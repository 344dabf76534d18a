/*
 * Puts a run's GitHub writes behind two interchangeable writers: one sends requests, the other
 * logs and counts them. In the live writer a write first passes through Go(), which looks at the
 * shared run report and then waits, and after that makes one call into the GitHub client with the
 * repository data taken from the state. The dry-run writer answers with success, so its caller
 * goes on as after a real write, and Summarize() turns its counters into the closing line. The
 * free functions below tell callers which failures end the run and how log lines name a range of
 * lines.
 */
#include "notewright/writes.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/format.h"
#include "base/strings.h"
#include "log/exported.h"

namespace nw::notewright {

namespace gh = ::nw::github;

namespace {

// Holds references, not copies, to the client, the endpoint and the strings inside the state, so
// all of them must outlive the writer. The pull request number is copied when the writer is built;
// a later change to the state's owner, name or token string would show in the next request, a
// changed number would not.
class liveWriter final : public Writer {
 public:
  liveWriter(apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint, const State& data, Pause pause)
      : pause_(std::move(pause)),
        client_(client),
        endpoint_(endpoint),
        owner_(data.Github.Repository.Owner.Name),
        repo_(data.Github.Repository.Name),
        token_(data.Github.User.Token),
        number_(data.Github.Repository.Pull.Number) {}

  Status CreateReviewComment(std::string_view, const std::string& body, const std::string& commit,
                             const std::string& path, int64_t line, int64_t startLine) override {
    if (Status stop = Go(); !stop) return stop;
    return gh::GitHubCreatePRReviewComment(client_, owner_, repo_, token_, number_, body, commit, path, line,
                                           startLine);
  }
  Status CreateReview(const std::string& commit, const std::string& body,
                      const std::vector<gh::ReviewCommentDraft>& comments, const std::vector<std::string>&) override {
    if (Status stop = Go(); !stop) return stop;
    return gh::GitHubCreatePRReview(client_, owner_, repo_, token_, number_, commit, body, comments);
  }
  Status CreateIssueComment(std::string_view, const std::string& body) override {
    if (Status stop = Go(); !stop) return stop;
    return gh::GitHubCreateIssueComment(client_, owner_, repo_, token_, number_, body);
  }
  Status UpdateIssueComment(std::string_view, int64_t id, const std::string& body) override {
    if (Status stop = Go(); !stop) return stop;
    // An issue comment is addressed by its own id within the repository, so the pull request
    // number is not passed here, unlike when one is created.
    return gh::GitHubUpdateIssueComment(client_, owner_, repo_, token_, id, body);
  }
  Status ResolveThread(std::string_view, const std::string& threadID) override {
    if (Status stop = Go(); !stop) return stop;
    // The thread ID names its thread by itself, so this call takes the GraphQL endpoint and
    // neither owner nor repository.
    return gh::GitHubResolveReviewCommentThread(client_, endpoint_, token_, threadID);
  }
  Result<std::vector<Status>> ResolveThreads(const std::vector<std::string>&,
                                             const std::vector<std::string>& threadIDs) override {
    // The result type differs from Go()'s Status, so the error is wrapped again. One call to Go()
    // covers the batch: 20 threads cost one pause, where 20 calls of ResolveThread cost 20.
    if (Status stop = Go(); !stop) return Fail(stop.error());
    return gh::GitHubResolveReviewThreads(client_, endpoint_, token_, threadIDs);
  }
  Status MinimizeComment(std::string_view, int64_t, const std::string& nodeID) override {
    if (Status stop = Go(); !stop) return stop;
    return gh::GitHubMinimizeComment(client_, endpoint_, token_, nodeID);
  }
  bool DryRun() const override { return false; }

 private:
  // Pauses before a write; once the run's report has stopped the writes,
  // fails at once instead: no pause, no request.
  Status Go() {
    // The report is optional, hence the null test. It is asked again at each write, so a stop set
    // during the run takes hold at the next one.
    if (Report() != nullptr && Report()->Stopped()) return Fail(RunReport::StoppedError());
    pause_();
    return {};
  }

  Pause pause_;
  apiclient::APIClientImpl& client_;
  const gh::GraphQLEndpoint& endpoint_;
  const std::string& owner_;
  const std::string& repo_;
  const std::string& token_;
  const int64_t number_;
};

// Does not consult the report, so a stopped run changes neither its log lines nor its counts. The
// counters are plain integers without a lock.
class dryRunWriter final : public Writer {
 public:
  Status CreateReviewComment(std::string_view uid, const std::string&, const std::string&, const std::string& path,
                             int64_t line, int64_t startLine) override {
    log::Infof("dry run: would create review comment for Issue Id %s on %s:%s", uid, path, LinesLabel(line, startLine));
    ++reviewComments_;
    return {};
  }
  Status CreateReview(const std::string& commit, const std::string&,
                      const std::vector<gh::ReviewCommentDraft>& comments,
                      const std::vector<std::string>& uids) override {
    log::Infof("dry run: would create a review on commit %s with %d review comments:", commit, comments.size());
    for (size_t i = 0; i < comments.size(); ++i) {
      // The ids serve the log line alone, so a list shorter than the comments is accepted and
      // leaves the id blank.
      log::Infof("dry run: - review comment for Issue Id %s on %s:%s", i < uids.size() ? uids[i] : "", comments[i].Path,
                 LinesLabel(comments[i].Line, comments[i].StartLine));
    }
    ++reviews_;
    // Comments inside a review are counted apart from single ones, because they travel in the
    // review's one request.
    inReviews_ += comments.size();
    return {};
  }
  Status CreateIssueComment(std::string_view uid, const std::string&) override {
    log::Infof("dry run: would create issue comment table for Issue Id %s", uid);
    ++tables_;
    return {};
  }
  Status UpdateIssueComment(std::string_view uid, int64_t id, const std::string& body) override {
    log::Infof("dry run: would update issue comment %d of Issue Id %s with the body %q", id, uid, body);
    ++updates_;
    return {};
  }
  Status ResolveThread(std::string_view uid, const std::string& threadID) override {
    log::Infof("dry run: would resolve review thread %s of Issue Id %s", threadID, uid);
    ++resolves_;
    ++resolveRequests_;
    return {};
  }
  Result<std::vector<Status>> ResolveThreads(const std::vector<std::string>& uids,
                                             const std::vector<std::string>& threadIDs) override {
    log::Infof("dry run: would resolve %d review threads in one request:", threadIDs.size());
    for (size_t i = 0; i < threadIDs.size(); ++i) {
      log::Infof("dry run: - review thread %s of Issue Id %s", threadIDs[i], i < uids.size() ? uids[i] : "");
    }
    resolves_ += threadIDs.size();
    ++resolveRequests_;
    // A default Status means success, so this gives one success per thread, in the order of the
    // ids.
    return std::vector<Status>(threadIDs.size());
  }
  Status MinimizeComment(std::string_view uid, int64_t id, const std::string&) override {
    log::Infof("dry run: would hide issue comment %d of Issue Id %s as a duplicate", id, uid);
    ++hides_;
    return {};
  }
  bool DryRun() const override { return true; }

  void Summarize() const override {
    // The total counts requests, not items. With 2 single comments, 1 review holding 3 comments
    // and 4 threads resolved in one batch it is 2 + 1 + 1 = 4, while the line also names the 3
    // comments and the 4 threads.
    const std::string line = Sprintf(
        "dry run: %d writes planned: %d review comments, %d reviews with %d review comments, %d table comments, "
        "%d table comment updates, %d thread resolutions",
        reviewComments_ + reviews_ + tables_ + updates_ + resolveRequests_ + hides_, reviewComments_, reviews_,
        inReviews_, tables_, updates_, resolves_);
    // Named only when there are some, so the line of a run without copies
    // stays as it was.
    if (hides_ == 0) {
      log::Info(line);
    } else {
      log::Infof("%s, %d duplicate comments hidden", line, hides_);
    }
  }

 private:
  size_t reviewComments_ = 0, reviews_ = 0, inReviews_ = 0, tables_ = 0, updates_ = 0, hides_ = 0;
  // Threads, and the requests that resolve them (several in one, batched).
  size_t resolves_ = 0, resolveRequests_ = 0;
};

}  // namespace

// Both parts must hold: a 403 for a missing permission lacks the phrase and gives false, as does
// the phrase under a status such as 500.
bool IsSecondaryRateLimit(const Error& err) {
  const int status = err.Code();
  return (status == 403 || status == 429) && ContainsFold(err.Text(), "secondary rate limit");
}

// The second test matches the error Go() returns once the writes are stopped, so a caller can
// treat a held-back write like a rate-limited one.
bool EndsTheRun(const Error& err) { return IsSecondaryRateLimit(err) || err.Is(RunReport::StoppedError()); }

// The last line comes first in the arguments but second in the text: (7, 5) gives "L5-L7". A start
// of 0 or below means a single line.
std::string LinesLabel(int64_t line, int64_t startLine) {
  return startLine > 0 ? Sprintf("L%d-L%d", startLine, line) : Sprintf("L%d", line);
}

void pauseBeforeWrite() {
  // GitHub asks integrators to space out content-creating requests; one
  // second keeps the program clear of its secondary rate limit.
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::unique_ptr<Writer> NewLiveWriter(apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint,
                                      const State& data, Pause pause) {
  // Calling an empty std::function throws, so an empty pause is replaced by the one-second
  // default. A caller that wants no wait must pass a function that does nothing.
  return std::make_unique<liveWriter>(client, endpoint, data, pause ? std::move(pause) : Pause(pauseBeforeWrite));
}

std::unique_ptr<Writer> NewDryRunWriter() { return std::make_unique<dryRunWriter>(); }

}  // namespace nw::notewright
