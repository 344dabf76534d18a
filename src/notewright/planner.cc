#include "notewright/planner.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "notewright/comment_body.h"
#include "notewright/comment_header.h"
#include "notewright/review_batches.h"

namespace nw::notewright {

namespace gh = ::nw::github;

namespace {

// Whether `f` would become a review comment.
bool IsReviewComment(const CheckedFinding& f) {
  const NotewrightIssue& i = *f.issue;
  return !f.table && !i.UID.empty() && !i.File.empty() && i.LineNumber != 0;
}

// The number of changed files the pull request record gives, if it gives
// a plain one.
std::optional<size_t> ChangedFileCount(const gh::GithubPullRequest& pr) {
  const std::string& text = pr.ChangedFiles.text;
  size_t n = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

// Where the findings lie in the pull request's diff; none when the changed
// files could not be listed, and then every finding is posted on its own.
std::optional<DiffIndex> DiffOf(const Result<gh::PullRequestFiles>& listed, const gh::GithubPullRequest& pr,
                                int64_t number, Plan& plan) {
  if (!listed) {
    plan.Say(log::WarnLevel,
             Sprintf("cannot list the changed files of pull request %d, posting review comments one by one: %s", number,
                     listed.error().Text()));
    return std::nullopt;
  }
  DiffIndex diff(*listed);
  // The pull request may count files the listing left out.
  if (std::optional<size_t> changed = ChangedFileCount(pr); changed && *changed > diff.FileCount()) {
    diff.MarkIncomplete();
  }
  if (!diff.Complete()) {
    plan.Say(log::WarnLevel,
             Sprintf("the changed files of pull request %d are listed only in part (%d listed, GitHub lists at most "
                     "%d): review comments on files not listed are posted one by one",
                     number, diff.FileCount(), gh::kMaxListedFiles));
  }
  return diff;
}

// Where batched posting puts a review-comment finding: the first of its
// places that the diff shows (into a review), or none of them (outside the
// diff), or unknown (posted alone: GitHub decides).
struct Fit {
  DiffPlace where = DiffPlace::kOutsideDiff;
  Placement place;
};

Fit FitInDiff(const DiffIndex& diff, const std::string& file, const std::vector<Placement>& places) {
  for (const Placement& p : places) {
    if (p.startLine > 0) {
      if (diff.InOneHunk(file, p.startLine, p.line)) return {DiffPlace::kInDiff, p};
      continue;
    }
    if (DiffPlace where = diff.Where(file, p.line); where != DiffPlace::kOutsideDiff) return {where, p};
  }
  return {};
}

void WarnWithoutReporter(const NotewrightIssue& issue, Plan& plan) {
  if (issue.From.empty()) plan.Say(log::WarnLevel, Sprintf("an issue with empty reporter found for uid %s", issue.UID));
}

void PlanTable(const NotewrightIssue& issue, const std::string& header, Plan& plan) {
  std::optional<TableComment> table = renderTableComment(header, *issue.CommentTable);
  if (!table) {
    plan.steps.emplace_back(Note{log::WarnLevel,
                                 Sprintf("the table of issue %s from %s does not fit a comment", issue.UID, issue.From),
                                 issue.UID, false});
    return;
  }
  WarnWithoutReporter(issue, plan);
  if (table->hiddenRows > 0) {
    plan.Say(log::WarnLevel,
             Sprintf("%d open rows of issue %s are not shown: its table comment would be too long for GitHub",
                     table->hiddenRows, issue.UID));
  }
  plan.steps.emplace_back(CreateTable{issue.UID, std::move(table->body)});
}

void PlanReviewComment(const NotewrightIssue& issue, const std::string& header, const std::optional<DiffIndex>& diff,
                       const PlanOptions& options, Plan& plan, std::vector<Batched>& batched) {
  WarnWithoutReporter(issue, plan);
  // Cut with a note when GitHub would refuse it for its length.
  std::string body = renderReviewComment(header, issue.Comment);
  std::vector<Placement> places = placementsOf(issue, options.multiLine);
  bool outsideHeadDiff = false;
  if (diff) {
    const Fit fit = FitInDiff(*diff, issue.File, places);
    switch (fit.where) {
      case DiffPlace::kInDiff: batched.push_back({&issue, std::move(body), fit.place, std::move(places)}); return;
      case DiffPlace::kOutsideDiff:
        // The listing shows the head's diff; on another commit only GitHub
        // can tell what lies outside its diff.
        if (!options.onHead) {
          outsideHeadDiff = true;
          break;
        }
        // GitHub would refuse it: the line its refusal gives, without the
        // request (and its pause).
        plan.steps.emplace_back(Note{
            log::WarnLevel,
            Sprintf("Error while creating PR review comment for Issue Id %s: %v", issue.UID, gh::kOutsideDiffError),
            issue.UID, true});
        return;
      case DiffPlace::kUnknown: break;
    }
  }
  plan.steps.emplace_back(PostReviewComment{&issue, std::move(body), std::move(places), outsideHeadDiff});
}

// Replaces each run of consecutive ResolveThread steps by groups of up to
// kMaxThreadsPerResolve threads; a group of one stays a ResolveThread.
void BatchResolutions(Plan& plan) {
  std::vector<Step> steps;
  std::vector<ResolveThread> run;
  auto flush = [&] {
    for (size_t at = 0; at < run.size(); at += gh::kMaxThreadsPerResolve) {
      const size_t n = std::min(gh::kMaxThreadsPerResolve, run.size() - at);
      if (n == 1) {
        steps.emplace_back(run[at]);
      } else {
        steps.emplace_back(ResolveThreads{
            {run.begin() + static_cast<std::ptrdiff_t>(at), run.begin() + static_cast<std::ptrdiff_t>(at + n)}});
      }
    }
    run.clear();
  };
  for (Step& step : plan.steps) {
    if (auto* r = std::get_if<ResolveThread>(&step)) {
      run.push_back(std::move(*r));
      continue;
    }
    flush();
    steps.push_back(std::move(step));
  }
  flush();
  plan.steps = std::move(steps);
}

}  // namespace

PlanOptions PlanOptions::For(const RunOptions& options, const State& data, const std::string& head) {
  PlanOptions out;
  out.batchReview = options.BatchReview;
  out.multiLine = options.MultiLine;
  out.onHead = options.Commit.empty() || options.Commit == head;
  out.pullNumber = data.Github.Repository.Pull.Number;
  if (options.ScopeFrom) out.scope.reporters = reportersOf(data.Notewright.Issues);
  return out;
}

bool wantsChangedFiles(const Snapshot& snapshot, const CheckedFindings& findings, const PlanOptions& options) {
  if (!options.batchReview) return false;
  IssueMap issuesByUID;
  for (const CheckedFinding& f : findings.findings) {
    if (IsReviewComment(f) && f.first) issuesByUID.emplace(f.key, &f);
  }
  if (issuesByUID.empty()) return false;
  Plan scratch;
  resolveGithubReviewThreads(snapshot.threads, issuesByUID, options.scope, scratch);
  return !issuesByUID.empty();
}

Plan planRun(const Snapshot& snapshot, const CheckedFindings& findings, const PlanOptions& options) {
  Plan plan;
  const std::vector<const CheckedFinding*> toPost =
      resolveGithubReviewComments(snapshot.threads, snapshot.comments, findings, options.scope, plan);
  // A second apart each, 100 gone threads would cost 100 s.
  if (options.batchReview) BatchResolutions(plan);

  std::optional<DiffIndex> diff;
  if (snapshot.files) diff = DiffOf(*snapshot.files, snapshot.pullRequest, options.pullNumber, plan);

  std::vector<Batched> batched;
  for (const CheckedFinding* f : toPost) {
    if (f->skip) {
      plan.steps.emplace_back(*f->skip);
      continue;
    }
    const std::string header = commentHeader(f->issue->From, f->issue->UID);
    if (f->table) {
      PlanTable(*f->issue, header, plan);
    } else {
      PlanReviewComment(*f->issue, header, diff, options, plan, batched);
    }
  }
  if (!batched.empty()) plan.steps.emplace_back(PostReviews{std::move(batched)});
  return plan;
}

}  // namespace nw::notewright
