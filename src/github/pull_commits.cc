/*
 * Collects a pull request's commit SHAs into one list, requesting the listing page by page. Each
 * page is decoded through the descriptor defined here, and its SHAs are moved onto the end of the
 * result, so page order is kept. An error at any step returns at once and drops what was gathered.
 */
#include "github/pull_commits.h"

#include <utility>

#include "base/format.h"
#include "github/github.h"
#include "github/request_parts.h"
#include "github/review_operations.h"

namespace nw::github {
namespace {

constexpr std::string_view kListCommitsDesc = "List the commits of a pull request";
// Tied to kMaxCommitPages: 3 pages of 100 reach 300 commits, but at 50 per page the loop would end
// after 150.
constexpr int kCommitsPerPage = 100;

}  // namespace

const RecordDescriptor& GithubPullRequestCommit::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubPullRequestCommit>("GithubPullRequestCommit")
                                        .Field("SHA", &GithubPullRequestCommit::SHA, "sha")
                                        .Build();
  return d;
}

Result<std::vector<std::string>> GitHubListPullRequestCommits(apiclient::APIClientImpl& client, std::string_view owner,
                                                              std::string_view repo, std::string_view accessToken,
                                                              int64_t prNumber) {
  auto base = internal::RepoPath(owner, repo);
  if (!base) return Fail(Error::Wrap(kListCommitsDesc, base.error()));
  const std::string path = Sprintf("%s/pulls/%d/commits", *base, prNumber);

  std::vector<std::string> shas;
  // The page number is counted here rather than taken from the Link URL, so
  // that a next link can never send the token to another host or path.
  for (int page = 1;; ++page) {
    // Built anew for each page, since DoReq is handed the previous one by move.
    apiclient::RequestMeta meta = internal::RestRequest(kListCommitsDesc, "GET", path, accessToken, std::nullopt);
    meta.QueryParams = {{"per_page", apiclient::Value(Sprint(kCommitsPerPage))},
                        {"page", apiclient::Value(Sprint(page))}};
    std::vector<GithubPullRequestCommit> commits;
    githubErrorResp failure;
    apiclient::ResponseResult res =
        client.DoReq(std::move(meta), apiclient::Receiver::Into(commits), apiclient::Receiver::Into(failure));
    if (!res) return Fail(internal::ComposeError(failure, res.error()));
    for (GithubPullRequestCommit& c : commits) shas.push_back(std::move(c.SHA));
    // A null response counts as having no next page, which ends the listing successfully.
    const bool next = *res && LinkHasNext((*res)->HeaderValue("Link"));
    if (!next || page == kMaxCommitPages) return shas;
  }
}

}  // namespace nw::github
