/*
 * Reads from GitHub what a run has to know before it writes, with repository, pull request number
 * and token taken from the State. The pull request comes first: readSnapshot takes it over as an
 * argument, and its head commit is what movedOnFrom compares with the scanned one. Failures come
 * back as Result errors, except that a failed file listing is kept inside the snapshot.
 */
#include "notewright/snapshot.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "github/pull_commits.h"

namespace nw::notewright {

namespace gh = ::nw::github;

Result<gh::GithubPullRequest> readPullRequest(apiclient::APIClientImpl& client, const State& data) {
  const auto& repo = data.Github.Repository;
  Result<gh::GithubPullRequest> pr =
      gh::GitHubGetPullRequest(client, repo.Owner.Name, repo.Name, data.Github.User.Token, repo.Pull.Number);
  if (pr) return pr;
  const std::string& text = pr.error().Text();
  switch (pr.error().Code()) {
    // Only the fixed error is wrapped, for Is(); GitHub's answer is added as plain text.
    case 401: return Fail(Errorf("%w: %s", authenticationFailErr(), text));
    case 403: return Fail(Errorf("%w: %s", authorizationFailErr(), text));
    default:
      return Fail(
          Errorf("Get Pull Request '%d' of '%s/%s' error: %s", repo.Pull.Number, repo.Owner.Name, repo.Name, text));
  }
}

Result<bool> movedOnFrom(apiclient::APIClientImpl& client, const State& data, const std::string& scanned,
                         const std::string& head) {
  if (scanned.empty() || scanned == head) return false;
  const auto& repo = data.Github.Repository;
  Result<std::vector<std::string>> commits =
      gh::GitHubListPullRequestCommits(client, repo.Owner.Name, repo.Name, data.Github.User.Token, repo.Pull.Number);
  if (!commits) {
    // An error and not false, which would tell the caller that the scanned commit has not been
    // overtaken.
    return Fail(Errorf("cannot list the commits of pull request %d to tell whether it has moved on from commit %s: %w",
                       repo.Pull.Number, scanned, commits.error()));
  }
  // The head was ruled out above, so a match is an older commit. With commits a, b, c and head c,
  // scanned b gives true and an unlisted d gives false.
  return std::ranges::find(*commits, scanned) != commits->end();
}

Result<std::vector<gh::GithubReviewCommentThread>> readThreads(apiclient::APIClientImpl& client,
                                                               const gh::GraphQLEndpoint& endpoint, const State& data) {
  const auto& repo = data.Github.Repository;
  return gh::GitHubListReviewCommentThreads(client, endpoint, repo.Owner.Name, repo.Name, data.Github.User.Token,
                                            repo.Pull.Number);
}

Result<Snapshot> readSnapshot(apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint, const State& data,
                              gh::GithubPullRequest pullRequest, const FilesWanted& wantFiles) {
  const auto& repo = data.Github.Repository;
  const std::string& token = data.Github.User.Token;
  Snapshot snapshot;
  snapshot.pullRequest = std::move(pullRequest);
  auto threads = readThreads(client, endpoint, data);
  if (!threads) return Fail(threads.error());
  snapshot.threads = *std::move(threads);
  auto comments = gh::GitHubListIssueComments(client, endpoint, repo.Owner.Name, repo.Name, token, repo.Pull.Number);
  if (!comments) return Fail(comments.error());
  snapshot.comments = *std::move(comments);
  // Asked only now because the predicate looks at the threads and comments read above. An empty
  // function counts as no; calling it would throw.
  if (wantFiles && wantFiles(snapshot)) {
    // Stored with its error, if any, so a failure here does not end the read.
    snapshot.files = gh::GitHubListPullRequestFiles(client, repo.Owner.Name, repo.Name, token, repo.Pull.Number);
  }
  return snapshot;
}

}  // namespace nw::notewright
