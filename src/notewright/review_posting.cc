#include "notewright/review_posting.h"

#include <span>
#include <utility>

#include "base/format.h"
#include "base/utf8.h"
#include "github/refusals.h"
#include "github/review_operations.h"
#include "log/exported.h"
#include "notewright/review_batches.h"
#include "notewright/suggestions.h"

namespace nw::notewright {

namespace gh = ::nw::github;

namespace {

void logCreated(const Writer& w, const NotewrightIssue& issue, const Placement& place) {
  log::Infof("Created review comment for Issue Id %s on %s:%s", issue.UID, issue.File,
             LinesLabel(place.line, place.startLine));
  if (RunReport* r = w.Report()) r->Posted(issue.UID);
}

// One review comment at `place`, made again on the head when GitHub refuses
// the scanned commit.
Status createAt(Writer& w, const NotewrightIssue& issue, const std::string& body, const Placement& place,
                TargetCommit& commit) {
  const std::string placed = place.partial ? WithoutSuggestions(body) : body;
  auto create = [&] {
    return w.CreateReviewComment(issue.UID, placed, commit.Current(), issue.File, place.line, place.startLine);
  };
  Status res = create();
  if (!res && commit.FallBack(res.error())) res = create();
  return res;
}

// After a review whose outcome is unclear: the findings of `group` that
// GitHub holds are logged as created, the others posted one by one. When
// GitHub cannot be asked, nothing is posted: posting blindly could double
// every finding of the review, while the next run finds what is there.
Status settleUnclearReview(Writer& w, std::span<const Batched> group, TargetCommit& commit, const Error& why,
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
      if (RunReport* r = w.Report()) {
        r->Refused(b.issue->UID, RefusalKind::kOther, "its review got no clear answer and could not be read back");
      }
    }
    return {};
  }
  for (const Batched& b : group) {
    // Headers read back with invalid UTF-8 replaced, as GitHub holds them.
    if (held->contains(utf8::Repair(b.issue->UID))) {
      logCreated(w, *b.issue, b.place);
      continue;
    }
    if (auto s = postReviewComment(w, *b.issue, b.body, b.places, commit); !s) return s;
  }
  return {};
}

}  // namespace

TargetCommit::TargetCommit(std::string head, std::string scanned)
    : head_(std::move(head)), scanned_(std::move(scanned)) {}

bool TargetCommit::FallBack(const Error& err) {
  if (fellBack_ || OnHead() || !gh::CommitRefused(err)) return false;
  fellBack_ = true;
  log::Warnf(
      "GitHub refused commit %s as not part of the pull request, posting review comments on its head %s "
      "instead: %v",
      scanned_, head_, err);
  return true;
}

Status postReviewComment(Writer& w, const NotewrightIssue& issue, const std::string& body,
                         const std::vector<Placement>& places, TargetCommit& commit) {
  Status res;
  for (size_t i = 0; i < places.size(); ++i) {
    res = createAt(w, issue, body, places[i], commit);
    if (res) {
      if (!w.DryRun()) logCreated(w, issue, places[i]);
      return {};
    }
    if (EndsTheRun(res.error())) {
      if (RunReport* r = w.Report()) r->Refused(issue.UID, res.error());
      return res;
    }
    // A place GitHub does not take there: the next one may fit.
    if (!gh::PlacementRefused(res.error())) break;
  }
  if (res) return {};
  if (RunReport* r = w.Report()) {
    r->Refused(issue.UID, res.error());
    // Stopped for the token: the caller says it once for the run.
    if (r->Stopped()) return Fail(RunReport::StoppedError());
  }
  if (res.error().Code() == 422) {
    log::Warnf("Error while creating PR review comment for Issue Id %s: %v", issue.UID, res.error());
  } else {
    log::Errorf("Error while creating PR review comment for Issue Id %s: %v", issue.UID, res.error());
  }
  return {};
}

bool OutcomeUnclear(const Error& err) {
  const int status = err.Code();
  return status < 400 || status >= 500;
}

Status postReviews(Writer& w, const std::vector<Batched>& batched, TargetCommit& commit,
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
      drafts.push_back({.Path = b.issue->File,
                        .Line = b.place.line,
                        .Body = b.place.partial ? WithoutSuggestions(b.body) : b.body,
                        .StartLine = b.place.startLine});
      uids.push_back(b.issue->UID);
    }
    auto create = [&] {
      // GitHub requires a text for a review with the event COMMENT.
      return w.CreateReview(commit.Current(), Sprintf("Automated findings on the changed lines: %d.", n), drafts, uids);
    };
    Status res = create();
    if (!res && commit.FallBack(res.error())) res = create();
    if (res) {
      if (w.DryRun()) continue;
      for (const Batched& b : group) logCreated(w, *b.issue, b.place);
      continue;
    }
    if (EndsTheRun(res.error())) return res;
    if (RunReport* r = w.Report(); r != nullptr && ReadOnlyTokenRefused(res.error())) {
      // Each comment alone would be refused the same way.
      for (const Batched& b : group) r->Refused(b.issue->UID, res.error());
      // The caller says it once for the run.
      if (r->Stopped()) return Fail(RunReport::StoppedError());
    }
    if (OutcomeUnclear(res.error())) {
      if (auto s = settleUnclearReview(w, group, commit, res.error(), readBack); !s) return s;
      continue;
    }
    log::Warnf("a review of %d review comments was refused, posting them one by one: %v", n, res.error());
    for (const Batched& b : group) {
      if (auto s = postReviewComment(w, *b.issue, b.body, b.places, commit); !s) return s;
    }
  }
  return {};
}

}  // namespace nw::notewright
