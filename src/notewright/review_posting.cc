#include "notewright/review_posting.h"

#include <span>
#include <utility>

#include "base/format.h"
#include "github/review_operations.h"
#include "log/exported.h"
#include "notewright/comment_format.h"
#include "notewright/resolve.h"
#include "notewright/review_batches.h"

namespace nw::notewright {

namespace gh = ::nw::github;

namespace {

void logCreated(const NotewrightIssue& issue) {
  log::Infof("Created review comment for Issue Id %s on %s:L%d", issue.UID, issue.File, issue.LineNumber);
}

// After a review whose outcome is unclear: the findings of `group` that
// GitHub holds are logged as created, the others posted one by one. When
// GitHub cannot be asked, nothing is posted: posting blindly could double
// every finding of the review, while the next run finds what is there.
Status settleUnclearReview(Writer& w, std::span<const Batched> group, const std::string& commit, const Error& why,
                           const ThreadReadBack& readBack) {
  log::Warnf("a review of %d review comments got no clear answer, reading back which of them GitHub holds: %v",
             group.size(), why);
  Result<std::set<std::string>> held = readBack();
  if (!held) {
    log::Errorf(
        "the review threads cannot be read back, the %d review comments of that review are left to the next "
        "run: %v",
        group.size(), held.error());
    for (const Batched& b : group) {
      log::Errorf("Error while creating PR review comment for Issue Id %s: %s", b.issue->UID,
                  "its review got no clear answer and could not be read back");
    }
    return {};
  }
  for (const Batched& b : group) {
    // Headers read back with invalid UTF-8 replaced, as GitHub holds them.
    if (held->contains(sanitizeUTF8(b.issue->UID))) {
      logCreated(*b.issue);
      continue;
    }
    if (auto s = postReviewComment(w, *b.issue, b.body, commit); !s) return s;
  }
  return {};
}

}  // namespace

Status postReviewComment(Writer& w, const NotewrightIssue& issue, const std::string& body, const std::string& commit) {
  Status res = w.CreateReviewComment(issue.UID, body, commit, issue.File, issue.LineNumber);
  if (!res) {
    if (IsSecondaryRateLimit(res.error())) return res;
    if (res.error().Code() == 422) {
      log::Warnf("Error while creating PR review comment for Issue Id %s: %v", issue.UID, res.error());
    } else {
      log::Errorf("Error while creating PR review comment for Issue Id %s: %v", issue.UID, res.error());
    }
    return {};
  }
  if (!w.DryRun()) logCreated(issue);
  return {};
}

bool OutcomeUnclear(const Error& err) {
  const int status = err.Code();
  return status < 400 || status >= 500;
}

Status postReviews(Writer& w, const std::vector<Batched>& batched, const std::string& commit,
                   const ThreadReadBack& readBack) {
  std::vector<size_t> sizes;
  sizes.reserve(batched.size());
  for (const Batched& b : batched) sizes.push_back(b.body.size());
  size_t at = 0;
  for (size_t n : SplitIntoReviews(sizes)) {
    const std::span<const Batched> group(batched.data() + at, n);
    at += n;
    std::vector<gh::ReviewCommentDraft> drafts;
    std::vector<std::string> uids;
    for (const Batched& b : group) {
      drafts.push_back({.Path = b.issue->File, .Line = b.issue->LineNumber, .Body = b.body});
      uids.push_back(b.issue->UID);
    }
    // GitHub requires a text for a review with the event COMMENT.
    Status res = w.CreateReview(commit, Sprintf("Automated findings on the changed lines: %d.", n), drafts, uids);
    if (res) {
      if (w.DryRun()) continue;
      for (const Batched& b : group) logCreated(*b.issue);
      continue;
    }
    if (IsSecondaryRateLimit(res.error())) return res;
    if (OutcomeUnclear(res.error())) {
      if (auto s = settleUnclearReview(w, group, commit, res.error(), readBack); !s) return s;
      continue;
    }
    log::Warnf("a review of %d review comments was refused, posting them one by one: %v", n, res.error());
    for (const Batched& b : group) {
      if (auto s = postReviewComment(w, *b.issue, b.body, commit); !s) return s;
    }
  }
  return {};
}

}  // namespace nw::notewright
