#pragma once
// Resolution of earlier comments, planned: the comments that earlier runs
// left on the pull request are compared with the current findings. Review
// threads of gone or outdated findings are to be resolved, table comments to
// get the rows of gone findings marked resolved and new rows appended, and
// findings that already have their comment are not posted again. Nothing here
// makes a request: the steps go into a plan.
//
// Only the program's own comments take part: those written by the token's
// account that carry the full managed header. A person's comment never claims
// a finding and is never touched.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "github/github.h"
#include "notewright/finding_check.h"
#include "notewright/plan.h"

namespace nw::notewright {

// Which earlier comments take part.
struct ResolveScope {
  // With a value, only earlier comments whose reporter (as their header reads
  // back) is in the set take part; the others are left alone and claim no
  // finding. An empty set leaves every earlier comment alone.
  std::optional<std::set<std::string>> reporters{};
};

// The reporters of `issues` as the headers of their comments read back, for
// ResolveScope::reporters.
[[nodiscard]] std::set<std::string> reportersOf(const std::vector<NotewrightIssue>& issues);

// Key (CheckedFinding::key) to finding, for the findings of one type that
// may claim an earlier comment; the findings outlive the map.
using IssueMap = std::map<std::string, const CheckedFinding*>;

// Plans the whole resolution against `threads` and `comments` (as listed)
// and returns the findings still to post, in input order: every finding of
// `findings` that is the first of its type and UID and that no earlier
// comment claims, and every finding without a UID (the posting skips those
// with a warning).
[[nodiscard]] std::vector<const CheckedFinding*> resolveGithubReviewComments(
    const std::vector<::nw::github::GithubReviewCommentThread>& threads,
    const std::vector<::nw::github::GithubIssueComment>& comments, const CheckedFindings& findings,
    const ResolveScope& scope, Plan& plan);

// Plans resolving the program's own open threads whose finding is gone or
// outdated, and removes from `issuesByUID` the keys that an open, current
// thread claims. Of several open, current threads with one UID the first
// listed keeps the finding and the others are resolved; the keeper is never
// resolved, also when the listing names it twice, so a present finding
// always keeps one open thread.
void resolveGithubReviewThreads(const std::vector<::nw::github::GithubReviewCommentThread>& threads,
                                IssueMap& issuesByUID, const ResolveScope& scope, Plan& plan);

// Plans rewriting the program's own table comments (rows of gone findings
// resolved, new rows appended, under the finding's heads when they changed,
// trimmed to GitHub's size limit; a byte-identical body is not rewritten) and
// removes from `tableIssues` the keys that a comment claims. What cannot be
// rewritten is left alone with the reason as a Note. Of several visible
// comments with one UID (runs that overlapped each posted one) the first
// listed is the one rewritten and the others are hidden as duplicates;
// hidden comments, by the program or by anyone, take no part.
void resolveGithubIssueComments(const std::vector<::nw::github::GithubIssueComment>& comments, IssueMap& tableIssues,
                                const ResolveScope& scope, Plan& plan);

// The UIDs that the program's own open, current review threads carry (those
// that would claim a finding in the resolution, in the same scope).
[[nodiscard]] std::set<std::string> openThreadUIDs(const std::vector<::nw::github::GithubReviewCommentThread>& threads,
                                                   const ResolveScope& scope);

}  // namespace nw::notewright
