#pragma once
// Posting review comments: one at a time, or the findings on the diff as
// reviews of bounded size. A review that GitHub refuses is posted again one
// comment at a time; one whose outcome is unclear (a 5xx, a lost connection,
// no answer in time: GitHub may have created it) is first read back, and
// only its findings that GitHub does not hold are posted one at a time, so
// that no finding is posted twice.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "notewright/state.h"
#include "notewright/writes.h"

namespace nw::notewright {

// Posts one review comment and logs its outcome ("Created review comment
// ...", or the refusal: a 422 as a warning, anything else as an error).
// Returns only GitHub's secondary rate limit; every other failure is logged.
[[nodiscard]] Status postReviewComment(Writer& w, const NotewrightIssue& issue, const std::string& body,
                                       const std::string& commit);

// A review-comment finding on a line of the diff, waiting for its review.
// `issue` must outlive the posting.
struct Batched {
  const NotewrightIssue* issue;
  std::string body;
};

// Reads back the UIDs of the program's own open, current review threads, as
// GitHub holds them now (openThreadUIDs). A function passed in, so that the
// posting does not depend on how the threads are listed.
using ThreadReadBack = std::function<Result<std::set<std::string>>()>;

// Whether a failed write may still have taken effect on GitHub: no answer
// came (a transport error, the deadline), the answer was a server error, or
// a success that could not be read. A 4xx answer is a clear refusal.
[[nodiscard]] bool OutcomeUnclear(const Error& err);

// Posts `batched`, in order, as reviews (SplitIntoReviews) on `commit`, each
// finding logged as created. A refused review's findings are posted one by
// one. After a review whose outcome is unclear, `readBack` tells which of its
// findings GitHub holds (logged as created) and the others are posted one by
// one; when the read-back fails, none of them is posted (each is logged as an
// error and left to the next run, which finds its thread or posts it). Only
// GitHub's secondary rate limit ends the posting, with that error.
[[nodiscard]] Status postReviews(Writer& w, const std::vector<Batched>& batched, const std::string& commit,
                                 const ThreadReadBack& readBack);

}  // namespace nw::notewright
