// The REST operations: read a pull request, create a review comment, create
// and update an issue comment.

#include <string>
#include <utility>

#include "base/format.h"
#include "github/github.h"
#include "github/request_parts.h"

namespace nw::github {
namespace {

using apiclient::Receiver;
using apiclient::RequestMeta;
using apiclient::Value;

constexpr std::string_view kOutsideDiffField = "pull_request_review_thread.line";

// Whether a failed review comment was refused because its line lies outside
// the diff. Only the first entry counts; GitHub names the line either in the
// entry's field (with a message such as "could not be resolved") or in its
// message.
bool outsideDiff(int status, const githubErrorResp& failure) {
  if (status != 422 || failure.Errors.empty()) return false;
  const githubErrors& first = failure.Errors.front();
  return first.Message.find(kOutsideDiffField) != std::string::npos ||
         first.Field.find(kOutsideDiffField) != std::string::npos;
}

// The result of a request that could not be described, so was never sent.
Status notSent(std::string_view description, const Error& err) { return Fail(Error::Wrap(description, err)); }

// Sends a request whose decoded answer is not passed on.
template <class R>
Status sendForStatus(apiclient::APIClientImpl& client, RequestMeta meta) {
  R result;
  githubErrorResp failure;
  apiclient::ResponseResult out = client.DoReq(std::move(meta), Receiver::Into(result), Receiver::Into(failure));
  if (!out) return Fail(internal::ComposeError(failure, out.error()));
  return {};
}

}  // namespace

Result<GithubPullRequest> GitHubGetPullRequest(apiclient::APIClientImpl& client, std::string_view owner,
                                               std::string_view repo, std::string_view accessToken, int64_t prNumber) {
  static constexpr std::string_view kDesc = "Get the details of a pull request";
  auto base = internal::RepoPath(owner, repo);
  if (!base) return Fail(Error::Wrap(kDesc, base.error()));

  GithubPullRequest pr;
  githubErrorResp failure;
  apiclient::ResponseResult out = client.DoReq(
      internal::RestRequest(kDesc, "GET", Sprintf("%s/pulls/%d", *base, prNumber), accessToken, std::nullopt),
      Receiver::Into(pr), Receiver::Into(failure));
  if (!out) return Fail(internal::ComposeError(failure, out.error()));
  return pr;
}

Status GitHubCreatePRReviewComment(apiclient::APIClientImpl& client, std::string_view owner, std::string_view repo,
                                   std::string_view accessToken, int64_t prNumber, std::string_view body,
                                   std::string_view commit, std::string_view filePath, int64_t lineNumber,
                                   int64_t startLine) {
  static constexpr std::string_view kDesc = "Create a review comment for a pull request";
  auto base = internal::RepoPath(owner, repo);
  if (!base) return notSent(kDesc, base.error());

  Value::Object payload{{"body", std::string(body)},
                        {"commit_id", std::string(commit)},
                        {"path", std::string(filePath)},
                        {"line", lineNumber}};
  if (startLine > 0) {
    // Both ends on the head side, as the findings are lines of the new file.
    payload.emplace("start_line", startLine);
    payload.emplace("start_side", "RIGHT");
    payload.emplace("side", "RIGHT");
  }
  GithubPRReviewComment created;
  githubErrorResp failure;
  apiclient::ResponseResult out =
      client.DoReq(internal::RestRequest(kDesc, "POST", Sprintf("%s/pulls/%d/comments", *base, prNumber), accessToken,
                                         std::move(payload)),
                   Receiver::Into(created), Receiver::Into(failure));
  if (out) return {};
  const int status = out.error().Code();
  if (outsideDiff(status, failure)) return Fail(Error::WithCode(Error(std::string(kOutsideDiffError)), status));
  return Fail(internal::ComposeError(failure, out.error()));
}

Status GitHubCreateIssueComment(apiclient::APIClientImpl& client, std::string_view owner, std::string_view repo,
                                std::string_view accessToken, int64_t prOrIssueNumber, std::string_view body) {
  static constexpr std::string_view kDesc = "Create an issue comment on a pull request or issue";
  auto base = internal::RepoPath(owner, repo);
  if (!base) return notSent(kDesc, base.error());
  return sendForStatus<GithubIssueComment>(
      client, internal::RestRequest(kDesc, "POST", Sprintf("%s/issues/%d/comments", *base, prOrIssueNumber),
                                    accessToken, Value::Object{{"body", std::string(body)}}));
}

Status GitHubUpdateIssueComment(apiclient::APIClientImpl& client, std::string_view owner, std::string_view repo,
                                std::string_view accessToken, int64_t commentId, std::string_view body) {
  static constexpr std::string_view kDesc = "Update the issue comment body";
  auto base = internal::RepoPath(owner, repo);
  if (!base) return notSent(kDesc, base.error());
  // GitHub documents PATCH for this endpoint; POST is not a documented route.
  return sendForStatus<GithubIssueComment>(
      client, internal::RestRequest(kDesc, "PATCH", Sprintf("%s/issues/comments/%d", *base, commentId), accessToken,
                                    Value::Object{{"body", std::string(body)}}));
}

}  // namespace nw::github
