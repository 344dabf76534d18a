/*
 * Keeps the outcome of each finding of one run, by uid. Planned comes first: it gives each uid one
 * entry, settles what the plan's notes already decide and marks the uids whose comment is still to
 * be sent. Posted, OutsideDiff and Refused then settle a uid through Find, and Finish turns
 * whatever is still pending into refusals. A read-only refusal can set stopped_, which decides the
 * reason Finish gives.
 */
#include "notewright/run_report.h"

#include <type_traits>
#include <variant>

namespace nw::notewright {

bool ReadOnlyTokenRefused(const Error& err) {
  // The text alone is not enough. 200 is accepted beside 403 because GraphQL reports a refusal
  // inside a successful answer.
  return err.Text().find(kReadOnlyTokenAnswer) != std::string::npos &&
         (err.Code() == 403 || err.Code() == 0 || err.Code() == 200);
}

const Error& RunReport::StoppedError() {
  static const Error stopped("not sent: GitHub refused an earlier write, the token may only read");
  return stopped;
}

void RunReport::Planned(const std::vector<NotewrightIssue>& issues, const Plan& plan) {
  planned_ = true;
  for (const NotewrightIssue& issue : issues) {
    // Findings that share a uid share the entry of the first.
    if (index_.contains(issue.UID)) continue;
    index_.emplace(issue.UID, findings_.size());
    findings_.push_back({issue.UID, FindingOutcome{}});
  }
  auto pending = [&](std::string_view uid) { pending_.emplace(uid); };
  for (const Step& step : plan.steps) {
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, Note>) {
            // Known without a request, whether or not the run gets that far.
            if (s.notPosted.empty()) return;
            if (s.outsideDiff) {
              OutsideDiff(s.notPosted, s.text);
            } else {
              Refused(s.notPosted, RefusalKind::kOther, s.text);
            }
          } else if constexpr (std::is_same_v<T, CreateTable>) {
            pending(s.uid);
          } else if constexpr (std::is_same_v<T, PostReviewComment>) {
            pending(s.issue->UID);
          } else if constexpr (std::is_same_v<T, PostReviews>) {
            for (const Batched& b : s.batched) pending(b.issue->UID);
          }
        },
        step);
  }
}

// Looking a uid up also settles it, by taking it off pending_. An unknown uid gets a new entry, so
// use the pointer before the next call, which may append.
FindingOutcome* RunReport::Find(std::string_view uid) {
  if (auto it = pending_.find(uid); it != pending_.end()) pending_.erase(it);
  auto it = index_.find(uid);
  if (it == index_.end()) {
    index_.emplace(std::string(uid), findings_.size());
    findings_.push_back({std::string(uid), FindingOutcome{}});
    return &findings_.back().second;
  }
  return &findings_[it->second].second;
}

void RunReport::Posted(std::string_view uid) { Find(uid)->kind = FindingOutcome::Kind::kPosted; }

void RunReport::OutsideDiff(std::string_view uid, std::string reason) {
  FindingOutcome* f = Find(uid);
  f->kind = FindingOutcome::Kind::kOutsideDiff;
  f->refusal = RefusalKind::kOutsideDiff;
  f->reason = std::move(reason);
}

void RunReport::Refused(std::string_view uid, const Error& err) {
  // The read-only check comes first; any other 422 counts as outside the diff.
  RefusalKind kind = err.Is(StoppedError()) || ReadOnlyTokenRefused(err) ? RefusalKind::kReadOnlyToken
                     : err.Code() == 422                                 ? RefusalKind::kOutsideDiff
                                                                         : RefusalKind::kOther;
  if (kind == RefusalKind::kOutsideDiff) {
    OutsideDiff(uid, err.Text());
    return;
  }
  Refused(uid, kind, err.Text());
}

void RunReport::Refused(std::string_view uid, RefusalKind kind, std::string reason) {
  FindingOutcome* f = Find(uid);
  f->kind = FindingOutcome::Kind::kRefused;
  f->refusal = kind;
  f->reason = std::move(reason);
  if (kind == RefusalKind::kReadOnlyToken && stopAtReadOnly_) stopped_ = true;
}

void RunReport::Resolved(std::string_view uid) { resolved_.emplace_back(uid); }

void RunReport::Hidden(std::string_view uid) { hidden_.emplace_back(uid); }

void RunReport::WriteRefused(const Error& err) {
  if (stopAtReadOnly_ && ReadOnlyTokenRefused(err)) stopped_ = true;
}

void RunReport::Finish() {
  // Refused erases from pending_ through Find, so the loop must run over a set of its own.
  auto left = std::move(pending_);
  pending_.clear();
  for (const std::string& uid : left) {
    if (stopped_) {
      Refused(uid, RefusalKind::kReadOnlyToken, StoppedError().Text());
    } else {
      Refused(uid, RefusalKind::kOther, "the run ended before its comment was posted");
    }
  }
}

int RunReport::Count(FindingOutcome::Kind kind) const {
  int n = 0;
  for (const auto& [uid, f] : findings_) n += f.kind == kind ? 1 : 0;
  return n;
}

int RunReport::Count(RefusalKind kind) const {
  int n = 0;
  // Entries made by OutsideDiff carry a refusal kind too, but not kRefused, so they are left out
  // here.
  for (const auto& [uid, f] : findings_) n += f.kind == FindingOutcome::Kind::kRefused && f.refusal == kind ? 1 : 0;
  return n;
}

}  // namespace nw::notewright
