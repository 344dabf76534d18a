#pragma once
// Test support: an in-process stand-in for the API client that answers the
// GitHub operations with canned JSON and records every request. Answers are
// decoded into the operation's records the way the real client does (2xx into
// the result, other statuses into GitHub's error body with the client's status
// error), so the operations under the workflow run unchanged.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apiclient/api.h"
#include "notewright/state.h"

namespace nw::notewright::testing {

// The GitHub calls the workflow makes, told apart by method, path and query.
enum class Route {
  kGetPullRequest,
  kCreateReviewComment,
  kCreateIssueComment,
  kUpdateIssueComment,
  kListReviewThreads,
  kListIssueComments,
  kResolveThread,
  kListPullFiles,
  kCreateReview,
  kUnknown,
};

struct Answer {
  int status = 200;  // 0: no response at all (transport failure)
  std::string body;
};

struct Call {
  Route route = Route::kUnknown;
  std::string method;
  std::string path;
  std::string body;   // the "body" member of a REST write
  std::string query;  // the GraphQL document
  // GraphQL variables, or the members of a REST body; texts and numbers,
  // nested objects and lists flattened ("input.threadId", "comments.0.line").
  std::map<std::string, std::string> variables;
};

class FakeGitHubClient final : public apiclient::APIClientImpl {
 public:
  // The answers for a route, given in order; the last one repeats. A request
  // to a route without answers fails the running test and gets a 404.
  void On(Route route, std::vector<Answer> answers);

  apiclient::Outcome DoReq(apiclient::RequestMeta reqMeta, apiclient::Receiver result,
                           apiclient::Receiver failure) override;

  const std::vector<Call>& calls() const { return calls_; }
  // The recorded calls to one route, in order.
  std::vector<Call> CallsTo(Route route) const;
  // How many writes (creates, reviews, updates, resolves) were sent.
  size_t Writes() const;

 private:
  std::map<Route, std::vector<Answer>> answers_;
  std::map<Route, size_t> next_;
  std::vector<Call> calls_;
};

// A state record for a run on pull request o/r#7 (branch main) of the GitHub
// Enterprise Server at https://ghe.example.com/api/v3, token "t", with every
// required input set and no findings.
State PullRequestState();

// JSON of GitHub's pull-request answer with head commit `sha`.
std::string PullRequestJSON(std::string_view sha);

struct ThreadSpec {
  std::string id;
  std::vector<std::string> bodies;
  bool viewerDidAuthor = true;
  bool outdated = false;
  bool resolved = false;
};
// One GraphQL page of review threads.
std::string ThreadsPageJSON(const std::vector<ThreadSpec>& threads, bool hasNextPage = false,
                            std::string_view endCursor = "");

struct CommentSpec {
  int64_t id = 0;
  std::string body;
  bool viewerDidAuthor = true;
};
// One GraphQL page of pull-request comments.
std::string CommentsPageJSON(const std::vector<CommentSpec>& comments, bool hasNextPage = false,
                             std::string_view endCursor = "");

// GitHub's answer to listing a pull request's files: one entry per path,
// with "patch" when its value is given.
std::string FilesJSON(const std::vector<std::pair<std::string, std::optional<std::string>>>& files);

// GitHub's error body with `message` and, when given, one error entry.
std::string ErrorJSON(std::string_view message, std::string_view firstErrorMessage = "");

}  // namespace nw::notewright::testing
