#pragma once
// The operations behind batched posting: list the files a pull request
// changes (with their patches, which tell where review comments fit) and
// create one review that carries many review comments at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "base/descriptor.h"
#include "base/error.h"
#include "github/github.h"

namespace nw::github {

// One changed file of a pull request (GitHub's "diff entry"); other members
// are ignored.
struct GithubPullRequestFile {
  std::string Filename;              // "filename": the path on the head side
  std::string Status;                // "status": added, removed, modified, renamed, ...
  std::optional<std::string> Patch;  // "patch": absent for binary files and diffs GitHub will not show
  static const RecordDescriptor& Descriptor();
};

// The answer to creating a review.
struct GithubPullRequestReview {
  int64_t ID = 0;     // "id"
  std::string State;  // "state": COMMENTED for a review with event COMMENT
  static const RecordDescriptor& Descriptor();
};

// The changed files of a pull request in GitHub's order. Complete is false
// when the listing reached GitHub's limit (kMaxListedFiles: it lists no
// more, and its last page then has no next link) or had more pages than one
// listing reads, so that a file missing from Files may still be changed.
struct PullRequestFiles {
  std::vector<GithubPullRequestFile> Files;
  bool Complete = true;
};

// The number of pages of 100 files that GitHub serves at most.
inline constexpr int kMaxFilePages = 30;
// The files GitHub's listing holds at most ("Responses include a maximum of
// 3000 files"): a listing of that many may have left files out.
inline constexpr size_t kMaxListedFiles = 3000;

// Lists the changed files of pull request `prNumber` (GET
// /repos/{owner}/{repo}/pulls/{n}/files), 100 per page, following GitHub's
// Link header for as long as it names a next page and for at most
// kMaxFilePages pages. Any failed page fails the listing (no partial list);
// errors are composed like the other REST operations'.
[[nodiscard]] Result<PullRequestFiles> GitHubListPullRequestFiles(apiclient::APIClientImpl& client,
                                                                  std::string_view owner, std::string_view repo,
                                                                  std::string_view accessToken, int64_t prNumber);

// One comment of a review to create: on head-side line `Line` of `Path`, or
// over head-side lines StartLine..Line when StartLine is set.
struct ReviewCommentDraft {
  std::string Path;
  int64_t Line = 0;
  std::string Body;
  int64_t StartLine = 0;  // 0: the comment is on one line
};

// Creates a submitted review (event COMMENT) on commit `commit` with text
// `body` and one review comment per draft, each on the head side ("RIGHT")
// of its line (POST /repos/{owner}/{repo}/pulls/{n}/reviews). GitHub creates
// all the comments or, when it refuses one, none. The error is GitHub's
// "message", then its error texts (the 422 of this endpoint lists them as
// plain strings), then the client's error.
[[nodiscard]] Status GitHubCreatePRReview(apiclient::APIClientImpl& client, std::string_view owner,
                                          std::string_view repo, std::string_view accessToken, int64_t prNumber,
                                          std::string_view commit, std::string_view body,
                                          const std::vector<ReviewCommentDraft>& comments);

// Whether a Link header value names a page with the relation "next".
[[nodiscard]] bool LinkHasNext(std::string_view link);

}  // namespace nw::github
