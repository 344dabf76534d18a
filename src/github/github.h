#pragma once
// The GitHub operations: one function per GitHub API call the workflow makes,
// with the records GitHub's answers are read into. Every operation is a free
// function without state; it describes its requests, sends them through the
// client it is given, and turns GitHub's error body into one error text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "base/descriptor.h"
#include "base/error.h"

namespace nw::github {

// ---------------------------------------------------------------------------
// Records (read from GitHub's JSON answers; members they do not name are
// ignored).

// The head branch of a pull request.
struct GithubHead {
  std::string Label;  // "label"
  std::string Ref;    // "ref"
  std::string SHA;    // "sha": the head commit
  static const RecordDescriptor& Descriptor();
};

// One pull request.
struct GithubPullRequest {
  int64_t ID = 0;      // "id"
  int64_t Number = 0;  // "number"
  std::string State;   // "state"
  std::string Title;   // "title"
  GithubHead Head;     // "head"
  // "changed_files": the number of files the pull request changes, kept as
  // GitHub sent it, so that an odd value never fails the lookup.
  RawJSON ChangedFiles;
  static const RecordDescriptor& Descriptor();
};

// The answer to creating a review comment.
struct GithubPRReviewComment {
  int64_t PullRequestReviewId = 0;  // "pull_request_review_id"
  static const RecordDescriptor& Descriptor();
};

// One issue comment of a pull request. ViewerDidAuthor tells whether the
// account of the access token wrote it; IsMinimized whether it is hidden on
// GitHub (by anyone, for any reason).
struct GithubIssueComment {
  int64_t ID = 0;                // "id"
  std::string Body;              // "body"
  bool ViewerDidAuthor = false;  // "viewerDidAuthor"
  std::string NodeID{};          // "node_id": the global node ID, the input of the minimize operation
  bool IsMinimized = false;      // "isMinimized"
  static const RecordDescriptor& Descriptor();
};

// One entry of GitHub's error list (REST validation errors name the field
// they concern; GraphQL errors carry only the message).
struct githubErrors {
  std::string Message;  // "message"
  std::string Field;    // "field"
  static const RecordDescriptor& Descriptor();
};

// GitHub's error body; the failure record of every operation.
struct githubErrorResp {
  std::string Message;               // "message"
  std::vector<githubErrors> Errors;  // "errors"
  static const RecordDescriptor& Descriptor();
};

// One comment of a review thread. ViewerDidAuthor tells whether the account of
// the access token wrote it.
struct GithubReviewCommentNode {
  std::string Body;              // "body"
  bool ViewerDidAuthor = false;  // "viewerDidAuthor"
  static const RecordDescriptor& Descriptor();
};

// The comments of a review thread (the first ten).
struct GithubReviewComments {
  std::vector<GithubReviewCommentNode> Nodes;  // "nodes"
  static const RecordDescriptor& Descriptor();
};

// One review thread of a pull request.
struct GithubReviewCommentThread {
  std::string ID;                 // "id": global node ID, the input of the resolve operation
  std::string Path;               // "path"
  GithubReviewComments Comments;  // "comments"
  int64_t StartLine = 0;          // "startLine"; null leaves 0
  bool IsResolved = false;        // "isResolved"
  bool IsOutdated = false;        // "isOutdated"
  static const RecordDescriptor& Descriptor();
};

// Where a GraphQL connection continues.
struct GithubPageInfo {
  bool HasNextPage = false;  // "hasNextPage"
  std::string EndCursor;     // "endCursor"; null leaves it empty
  static const RecordDescriptor& Descriptor();
};

// One page of a pull request's review threads. GitHub's schema lets both
// the list and its entries be null: an absent list is no answer at all, a
// null entry is skipped.
struct GithubReviewThreads {
  std::optional<std::vector<std::optional<GithubReviewCommentThread>>> Nodes;  // "nodes"
  GithubPageInfo PageInfo;                                                     // "pageInfo"
  static const RecordDescriptor& Descriptor();
};

// data.repository.pullRequest of the review-thread answer.
struct GithubReviewThreadPullRequest {
  std::optional<GithubReviewThreads> ReviewThreads;  // "reviewThreads"
  static const RecordDescriptor& Descriptor();
};

// data.repository of the review-thread answer.
struct GithubReviewThreadRepository {
  std::optional<GithubReviewThreadPullRequest> PullRequest;  // "pullRequest"
  static const RecordDescriptor& Descriptor();
};

// The "data" object of the review-thread answer.
struct GithubReviewThreadResponse {
  std::optional<GithubReviewThreadRepository> Repository;  // "repository"
  static const RecordDescriptor& Descriptor();
};

// The payload of the resolve mutation.
struct GithubMutationResponse {
  std::string ClientMutationId;  // "clientMutationId"
  static const RecordDescriptor& Descriptor();
};

// ---------------------------------------------------------------------------
// Endpoint of the GraphQL API.

// The request path (relative to the client's base URL) of GitHub's GraphQL
// API. GitHub Enterprise Server serves REST under .../api/v3 but GraphQL at
// .../api/graphql, so the path depends on the base URL the client was made with.
struct GraphQLEndpoint {
  std::string Path = "/graphql";
};

// The endpoint for a client created with `baseURL`: when the URL's path ends
// in /api/v3 (with or without a trailing slash) the GraphQL requests go to the
// same host with that suffix replaced by /api/graphql; otherwise "/graphql" is
// joined to the base path as written (https://api.github.com -> /graphql).
[[nodiscard]] GraphQLEndpoint GraphQLEndpointFor(std::string_view baseURL);

// ---------------------------------------------------------------------------
// Operations. owner and repo are inserted into REST paths as single escaped
// path segments and sent to GraphQL as variables, so no input changes a
// request's shape. Errors: GitHub's "message" and the client's error joined by
// ": " when the message is not empty, else the client's error unchanged; an
// error after a response was received carries its status code (Code()).

// Reads pull request `prNumber` (GET /repos/{owner}/{repo}/pulls/{n}).
[[nodiscard]] Result<GithubPullRequest> GitHubGetPullRequest(apiclient::APIClientImpl& client, std::string_view owner,
                                                             std::string_view repo, std::string_view accessToken,
                                                             int64_t prNumber);

// The error text of a review comment that GitHub refused because its line
// lies outside the pull request's diff.
inline constexpr std::string_view kOutsideDiffError = "the issue was discovered outside the diff for this Pull Request";

// Creates a review comment on line `lineNumber` of `filePath` at `commit`.
// A 422 whose first error entry names "pull_request_review_thread.line" (in
// its field or its message) yields "the issue was discovered outside the diff
// for this Pull Request". With `startLine` (0: none) the comment spans lines
// startLine..lineNumber, both on the head side.
[[nodiscard]] Status GitHubCreatePRReviewComment(apiclient::APIClientImpl& client, std::string_view owner,
                                                 std::string_view repo, std::string_view accessToken, int64_t prNumber,
                                                 std::string_view body, std::string_view commit,
                                                 std::string_view filePath, int64_t lineNumber, int64_t startLine = 0);

// Creates an issue comment with `body` on a pull request or issue.
[[nodiscard]] Status GitHubCreateIssueComment(apiclient::APIClientImpl& client, std::string_view owner,
                                              std::string_view repo, std::string_view accessToken,
                                              int64_t prOrIssueNumber, std::string_view body);

// Replaces the text of issue comment `commentId` with `body` (PATCH).
[[nodiscard]] Status GitHubUpdateIssueComment(apiclient::APIClientImpl& client, std::string_view owner,
                                              std::string_view repo, std::string_view accessToken, int64_t commentId,
                                              std::string_view body);

// The most pages a listing reads (100 entries each, so 10,000 threads or
// comments; real pull requests hold hundreds, rarely thousands). A listing
// that goes on past it fails rather than growing without end.
inline constexpr int kMaxListPages = 100;

// Lists every issue comment of pull request `prOrIssueNumber` in GitHub's
// order, reading all pages of GraphQL's pullRequest.comments (a repeated
// cursor ends the paging; more than `maxPages` pages fail). Null entries are
// skipped; the account's own comments need a usable fullDatabaseId (the
// listing fails without one), other accounts' comments without one are left
// out. A GraphQL answer without data, without the comments list or with
// "errors" fails; no partial list is returned. The queries may be repeated
// by the client after a transient failure.
[[nodiscard]] Result<std::vector<GithubIssueComment>> GitHubListIssueComments(
    apiclient::APIClientImpl& client, const GraphQLEndpoint& endpoint, std::string_view owner, std::string_view repo,
    std::string_view accessToken, int64_t prOrIssueNumber, int maxPages = kMaxListPages);

// Lists every review thread of pull request `prNumber` (with the first ten
// comments of each), reading all pages (a repeated cursor ends the paging;
// more than `maxPages` pages fail). Null entries are skipped. A GraphQL
// answer without data, without the thread list or with "errors" fails; no
// partial list. The queries may be repeated after a transient failure.
[[nodiscard]] Result<std::vector<GithubReviewCommentThread>> GitHubListReviewCommentThreads(
    apiclient::APIClientImpl& client, const GraphQLEndpoint& endpoint, std::string_view owner, std::string_view repo,
    std::string_view accessToken, int64_t prNumber, int maxPages = kMaxListPages);

// Resolves review thread `threadId`. A 2xx answer carrying GraphQL "errors"
// (or no data) fails with the response's status code.
[[nodiscard]] Status GitHubResolveReviewCommentThread(apiclient::APIClientImpl& client, const GraphQLEndpoint& endpoint,
                                                      std::string_view accessToken, std::string_view threadId);

// The most review threads GitHubResolveReviewThreads resolves in one request.
inline constexpr size_t kMaxThreadsPerResolve = 50;

// Resolves the review threads `threadIds` (1 to kMaxThreadsPerResolve of them;
// others fail without a request) in one GraphQL request, one aliased
// resolveReviewThread field each. Fails as a whole when the request fails or
// GitHub's answer carries no data; otherwise gives one outcome per thread, in
// order: a field that GitHub answered with null, or that an error names by
// its path, fails with the error's message (the response's status code), the
// others succeeded.
[[nodiscard]] Result<std::vector<Status>> GitHubResolveReviewThreads(apiclient::APIClientImpl& client,
                                                                     const GraphQLEndpoint& endpoint,
                                                                     std::string_view accessToken,
                                                                     const std::vector<std::string>& threadIds);

// Hides the comment with node ID `subjectId` as a duplicate (GraphQL
// minimizeComment, classifier DUPLICATE). Fails like the resolve operation.
[[nodiscard]] Status GitHubMinimizeComment(apiclient::APIClientImpl& client, const GraphQLEndpoint& endpoint,
                                           std::string_view accessToken, std::string_view subjectId);

}  // namespace nw::github
