#pragma once
// Posting review comments: one at a time, or the findings on the diff as
// reviews of bounded size. A review that GitHub refuses is posted again one
// comment at a time; one whose outcome is unclear (a 5xx, a lost connection,
// no answer in time: GitHub may have created it) is first read back, and
// only its findings that GitHub does not hold are posted one at a time, so
// that no finding is posted twice.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "notewright/plan.h"
#include "notewright/state.h"
#include "notewright/writes.h"

namespace nw::notewright {

// The commit review comments go on: the one the findings were made on, when
// the run names one, until GitHub refuses it as not part of the pull
// request; from then on, for the rest of the run, the pull request's head.
class TargetCommit {
 public:
  // `scanned` empty: always the head.
  TargetCommit(std::string head, std::string scanned);

  [[nodiscard]] const std::string& Current() const { return fellBack_ || scanned_.empty() ? head_ : scanned_; }
  [[nodiscard]] bool OnHead() const { return Current() == head_; }
  // Whether a write that GitHub refused with `err` is to be made again on
  // the head: the first refusal that names the scanned commit, which one
  // warning line reports. False for every other failure.
  [[nodiscard]] bool FallBack(const Error& err);

 private:
  std::string head_;
  std::string scanned_;
  bool fellBack_ = false;
};

// Posts one review comment on `commit`, trying `places` in order while GitHub
// refuses a place as outside the diff or its hunk, and logs the outcome
// ("Created review comment ...", or the last refusal: a 422 as a warning,
// anything else as an error). Returns only GitHub's secondary rate limit;
// every other failure is logged.
[[nodiscard]] Status postReviewComment(Writer& w, const NotewrightIssue& issue, const std::string& body,
                                       const std::vector<Placement>& places, TargetCommit& commit);

// Reads back the UIDs of the program's own open, current review threads, as
// GitHub holds them now (openThreadUIDs over a new listing). A function
// passed in, so that the posting does not depend on how the threads are
// listed.
using ThreadReadBack = std::function<Result<std::set<std::string>>()>;

// Whether a failed write may still have taken effect on GitHub: no answer
// came (a transport error, the deadline), the answer was a server error, or
// a success that could not be read. A 4xx answer is a clear refusal.
[[nodiscard]] bool OutcomeUnclear(const Error& err);

// Posts `batched`, in order, as reviews (SplitIntoReviews) on `commit` (made
// again on the head when GitHub refuses that commit), each finding logged as
// created. A refused review's findings are posted one by
// one. After a review whose outcome is unclear, `readBack` tells which of its
// findings GitHub holds (logged as created) and the others are posted one by
// one; when the read-back fails, none of them is posted (each is logged as an
// error and left to the next run, which finds its thread or posts it). Only
// GitHub's secondary rate limit ends the posting, with that error.
[[nodiscard]] Status postReviews(Writer& w, const std::vector<Batched>& batched, TargetCommit& commit,
                                 const ThreadReadBack& readBack);

}  // namespace nw::notewright
