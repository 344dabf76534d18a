#pragma once
// Test support: GitHub scripted under the real API client. Requests go
// through a fake transport that answers each kind of GitHub call from a
// script and records it, so the workflow and the resolution run the real
// request building, decoding and error texts. Linked into tests only.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apiclient/api.h"
#include "apiclient/fake_transport.h"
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
  kMinimizeComment,
  kListPullCommits,
  kUnknown,
};

using apiclient::testing::Answer;
using apiclient::testing::Unreachable;

struct Call {
  Route route = Route::kUnknown;
  std::string method;
  std::string path;   // relative to the API's base URL, without the query
  std::string body;   // the "body" member of a REST write
  std::string query;  // the GraphQL document
  // GraphQL variables, or the members of a REST body; texts and numbers,
  // nested objects and lists flattened ("input.threadId", "comments.0.line").
  std::map<std::string, std::string> variables;
};

// The base URL of the scripted client, the one PullRequestState() names.
inline constexpr std::string_view kScriptedBaseURL = "https://ghe.example.com/api/v3";

// The real client for "GitHub API" at kScriptedBaseURL over a fake transport
// (waits between attempts return at once). Copies share one transport.
class ScriptedGitHub {
 public:
  ScriptedGitHub();

  // The answers for a route, given in order; the last one repeats. A request
  // to a route without answers fails the running test and gets a 404.
  void On(Route route, std::vector<Answer> answers);

  apiclient::APIClientImpl& client() const { return *client_; }
  const std::shared_ptr<apiclient::APIClientImpl>& shared() const { return client_; }

  // Every request sent (retries included), in order.
  std::vector<Call> calls() const;
  // The recorded calls to one route, in order.
  std::vector<Call> CallsTo(Route route) const;
  // How many writes (creates, reviews, updates, resolves, hides) were sent.
  size_t Writes() const;

 private:
  std::shared_ptr<apiclient::testing::FakeTransport> transport_;
  std::shared_ptr<apiclient::APIClientImpl> client_;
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
  bool minimized = false;
};
// The node ID CommentsPageJSON gives comment `id`: "IC_" and the id.
std::string CommentNodeID(int64_t id);
// One GraphQL page of pull-request comments.
std::string CommentsPageJSON(const std::vector<CommentSpec>& comments, bool hasNextPage = false,
                             std::string_view endCursor = "");

// GitHub's answer to listing a pull request's files: one entry per path,
// with "patch" when its value is given.
std::string FilesJSON(const std::vector<std::pair<std::string, std::optional<std::string>>>& files);

// GitHub's error body with `message` and, when given, one error entry.
std::string ErrorJSON(std::string_view message, std::string_view firstErrorMessage = "");

}  // namespace nw::notewright::testing
