#pragma once
// The commits of a pull request, which tell whether a commit a run scanned is
// an earlier commit of the pull request than its head (the pull request has
// moved on) or not part of it at all.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "base/descriptor.h"
#include "base/error.h"

namespace nw::github {

// One commit of a pull request's listing; other members are ignored.
struct GithubPullRequestCommit {
  std::string SHA;  // "sha"
  static const RecordDescriptor& Descriptor();
};

// GitHub lists at most 250 commits of a pull request, 100 to a page.
inline constexpr int kMaxCommitPages = 3;

// Lists the commits of pull request `prNumber` in GitHub's order, oldest
// first (GET /repos/{owner}/{repo}/pulls/{n}/commits), 100 per page,
// following GitHub's Link header while it names a next page and for at most
// kMaxCommitPages pages. Any failed page fails the listing (no partial
// list); errors are composed like the other REST operations'.
[[nodiscard]] Result<std::vector<std::string>> GitHubListPullRequestCommits(apiclient::APIClientImpl& client,
                                                                            std::string_view owner,
                                                                            std::string_view repo,
                                                                            std::string_view accessToken,
                                                                            int64_t prNumber);

}  // namespace nw::github
