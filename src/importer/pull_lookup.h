#pragma once
// Finding the pull request of a workflow_run that GitHub did not name (it
// leaves workflow_run.pull_requests empty for a run from a fork): the open
// pull request of the repository whose head is the run's head repository
// and branch, at the commit the run scanned.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "base/error.h"
#include "github/github.h"

namespace nw::importer {

// The most pages of 100 pull requests a lookup reads. One head branch is the
// head of a few pull requests at most (one per base branch); a listing that
// goes on past this fails rather than reading without end.
inline constexpr int kMaxPullPages = 10;

// Lists the open pull requests of owner/repo whose head is
// headOwner:headBranch (GET /repos/{owner}/{repo}/pulls with state=open,
// head=HEADOWNER:BRANCH, 100 per page, following the Link header's next
// page). Any failed page fails the listing; errors are composed like the
// other REST operations'. Entries whose head is another one are left out
// (GitHub ignores a head filter it cannot read).
[[nodiscard]] Result<std::vector<github::GithubPullRequest>> ListOpenPullsByHead(
    apiclient::APIClientImpl& client, std::string_view owner, std::string_view repo, std::string_view accessToken,
    std::string_view headOwner, std::string_view headBranch);

struct PullMatch {
  int64_t number = 0;  // 0: none fits; `note` says why
  std::string note;    // why none fits, or which others fit too
};

// The pull request among `open` (all with the head `head`, "OWNER:BRANCH")
// whose head commit is `scannedSha`; of several, the lowest number. A pull
// request whose head has moved on is not chosen: the findings of an older
// commit would land on the wrong lines (a run for the new commit follows).
PullMatch MatchScannedCommit(const std::vector<github::GithubPullRequest>& open, std::string_view head,
                             std::string_view scannedSha);

}  // namespace nw::importer
