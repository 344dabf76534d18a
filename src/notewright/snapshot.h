#pragma once
// Everything one run reads from GitHub before it writes anything: the pull
// request, its review threads and issue comments (every page), and, when the
// run batches review comments, its changed files. A listing that fails ends
// the run before the first write.

#include <functional>
#include <optional>
#include <vector>

#include "apiclient/api.h"
#include "base/error.h"
#include "github/github.h"
#include "github/review_operations.h"
#include "notewright/state.h"

namespace nw::notewright {

struct Snapshot {
  ::nw::github::GithubPullRequest pullRequest;
  std::vector<::nw::github::GithubReviewCommentThread> threads;
  std::vector<::nw::github::GithubIssueComment> comments;
  // The changed files, or why they could not be listed (the run then posts
  // one by one); none when they were not asked for.
  std::optional<Result<::nw::github::PullRequestFiles>> files;
};

// Reads the pull request of `data`. A 401 or 403 answer becomes an error
// that wraps authenticationFailErr or authorizationFailErr (for Is()), any
// other failure "Get Pull Request '%d' of '%s/%s' error: %s".
[[nodiscard]] Result<::nw::github::GithubPullRequest> readPullRequest(apiclient::APIClientImpl& client,
                                                                      const State& data);

// Whether the pull request of `data` has moved on from commit `scanned`: it is
// one of the pull request's commits but not its head `head`, so a later
// commit's run will post. No request when `scanned` is empty or the head;
// otherwise the commits are listed (every page GitHub gives), and a commit
// not among them (not part of the pull request) is not one it moved on from.
// A failed listing is an error.
[[nodiscard]] Result<bool> movedOnFrom(apiclient::APIClientImpl& client, const State& data, const std::string& scanned,
                                       const std::string& head);

// Tells from what was read so far whether the run needs the changed files.
using FilesWanted = std::function<bool(const Snapshot&)>;

// Lists the review threads, then the issue comments of the pull request
// `pullRequest` of `data`, then its changed files when `wantFiles` says so.
// Fails with the error of a failed thread or comment listing; a failed file
// listing is kept in Snapshot::files.
[[nodiscard]] Result<Snapshot> readSnapshot(apiclient::APIClientImpl& client,
                                            const ::nw::github::GraphQLEndpoint& endpoint, const State& data,
                                            ::nw::github::GithubPullRequest pullRequest, const FilesWanted& wantFiles);

// Lists the review threads of the pull request of `data` as they are now.
[[nodiscard]] Result<std::vector<::nw::github::GithubReviewCommentThread>> readThreads(
    apiclient::APIClientImpl& client, const ::nw::github::GraphQLEndpoint& endpoint, const State& data);

}  // namespace nw::notewright
