#pragma once
// What a run did with each finding, as a value for a caller that runs the
// workflow in its own process (the SARIF importer): posted, already present,
// outside the diff or refused (and why), which threads it resolved and which
// duplicate table comments it hid. It
// is filled where each write's outcome is known, beside the log line that
// says it, so the two never disagree.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "notewright/plan.h"
#include "notewright/state.h"

namespace nw::notewright {

// Why GitHub did not take a finding's comment.
enum class RefusalKind {
  kReadOnlyToken,  // the token may only read (a pull request from a fork)
  kOutsideDiff,    // its lines are not in the pull request's diff
  kOther,
};

struct FindingOutcome {
  enum class Kind { kPosted, kAlreadyPresent, kOutsideDiff, kRefused };
  Kind kind = Kind::kAlreadyPresent;
  RefusalKind refusal = RefusalKind::kOther;  // for kRefused
  std::string reason;                         // GitHub's answer, for kOutsideDiff and kRefused
};

// GitHub's answer to a write with a token that may only read.
inline constexpr std::string_view kReadOnlyTokenAnswer = "Resource not accessible by integration";

// Whether `err` is GitHub refusing a write because the token may only read.
[[nodiscard]] bool ReadOnlyTokenRefused(const Error& err);

class RunReport {
 public:
  // With `stopAtReadOnly`, the first refusal of a read-only token stops
  // the run's writes: every later one would be refused too, each after a
  // pause of a second.
  explicit RunReport(bool stopAtReadOnly = false) : stopAtReadOnly_(stopAtReadOnly) {}

  // The findings of the run and the writes planned for them: a finding
  // without a posting step is already present (or has nothing to post).
  void Planned(const std::vector<NotewrightIssue>& issues, const Plan& plan);

  void Posted(std::string_view uid);
  void OutsideDiff(std::string_view uid, std::string reason);
  // A refused write of `uid`'s comment, its kind read from GitHub's answer.
  void Refused(std::string_view uid, const Error& err);
  // A refusal the run gives itself, without a request.
  void Refused(std::string_view uid, RefusalKind kind, std::string reason);
  void Resolved(std::string_view uid);
  // A table comment of `uid` hidden as a duplicate of the one that keeps it.
  void Hidden(std::string_view uid);
  // A refused write that posts no finding (a resolution, a table update):
  // stops the writes when it was refused for the token.
  void WriteRefused(const Error& err);

  // The run wrote nothing: the pull request has moved on to commit `head`,
  // whose run posts.
  void Superseded(std::string head) { supersededBy_ = std::move(head); }
  // The head the pull request moved on to; empty unless Superseded.
  [[nodiscard]] const std::string& SupersededBy() const { return supersededBy_; }

  // Whether the run got as far as planning its writes: the outcomes are
  // known only then.
  [[nodiscard]] bool HasPlan() const { return planned_; }

  // Whether the run's writes were stopped at a read-only refusal.
  [[nodiscard]] bool Stopped() const { return stopped_; }
  // The error every write gets once the run is stopped; Is() tells it.
  [[nodiscard]] static const Error& StoppedError();

  // Settles the findings whose posting the run did not reach (it ended or
  // was stopped first): refused, for the token when stopped.
  void Finish();

  // Per finding UID, in the order of the state file.
  [[nodiscard]] const std::vector<std::pair<std::string, FindingOutcome>>& Findings() const { return findings_; }
  // The UID of each resolved thread (a UID once per thread).
  [[nodiscard]] const std::vector<std::string>& ResolvedThreads() const { return resolved_; }
  // The UID of each table comment hidden as a duplicate (a UID once per
  // comment).
  [[nodiscard]] const std::vector<std::string>& HiddenComments() const { return hidden_; }
  [[nodiscard]] int Count(FindingOutcome::Kind kind) const;
  [[nodiscard]] int Count(RefusalKind kind) const;

 private:
  FindingOutcome* Find(std::string_view uid);

  bool stopAtReadOnly_;
  bool stopped_ = false;
  bool planned_ = false;
  std::vector<std::pair<std::string, FindingOutcome>> findings_;
  std::map<std::string, size_t, std::less<>> index_;
  std::set<std::string, std::less<>> pending_;  // UIDs with a posting step and no outcome yet
  std::vector<std::string> resolved_;
  std::vector<std::string> hidden_;
  std::string supersededBy_;
};

}  // namespace nw::notewright
