// The GraphQL operations: list a pull request's review threads and issue
// comments (every page), and resolve a review thread.

#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apiclient/scrub.h"
#include "base/format.h"
#include "base/json_reader.h"
#include "github/github.h"
#include "github/graphql_documents.h"
#include "github/graphql_records.h"
#include "github/request_parts.h"

namespace nw::github {
namespace {

using apiclient::Receiver;
using apiclient::RequestMeta;
using apiclient::Value;

constexpr std::string_view kListThreadsDesc = "GraphQL Query Review Comments";
constexpr std::string_view kResolveDesc = "GraphQL Resole Review Comments";
constexpr std::string_view kListCommentsDesc = "List the issue comments of a pull request or issue";
constexpr std::string_view kMinimizeDesc = "GraphQL Minimize Comment";

Error noDataError(std::string_view description) { return Errorf("%s - no data in GraphQL response", description); }

// The error of a 2xx answer that carries GraphQL "errors": their messages,
// then the operation, composed like GitHub's REST errors.
Error graphqlError(const std::vector<githubErrors>& errors, std::string_view description) {
  std::string messages;
  for (const githubErrors& e : errors) {
    if (e.Message.empty()) continue;
    if (!messages.empty()) messages += "; ";
    messages += e.Message;
    if (messages.size() > apiclient::kMaxMessageBytes) break;
  }
  messages = apiclient::CapMessage(messages);
  if (messages.empty()) return Errorf("%s - error in GraphQL response", description);
  return Errorf("%s: %s - error in GraphQL response", messages, description);
}

RequestMeta graphqlRequest(const GraphQLEndpoint& endpoint, std::string_view description, std::string_view accessToken,
                           std::string_view document, Value::Object variables) {
  RequestMeta m;
  m.Description = std::string(description);
  m.Method = "POST";
  m.Path = endpoint.Path;
  // GraphQL is not versioned by date: no API version header here.
  m.Headers = {{"Authorization", internal::BearerAuth(accessToken)}};
  m.MediaType = std::string(internal::kJSONMediaType);
  m.AcceptContentTypes = {std::string(internal::kAccept)};
  m.BodyContent = Value(Value::Object{{"query", std::string(document)}, {"variables", Value(std::move(variables))}});
  return m;
}

// A query that only reads, so the client may send it again after a
// transient failure.
RequestMeta listRequest(const GraphQLEndpoint& endpoint, std::string_view description, std::string_view accessToken,
                        std::string_view document, Value::Object variables) {
  RequestMeta m = graphqlRequest(endpoint, description, accessToken, document, std::move(variables));
  m.Repeatable = true;
  return m;
}

// Sends one GraphQL document. On success `data` holds the answer's "data";
// an answer with "errors", or without data, fails.
// The errors of a 2xx answer carry its status code.
template <class T>
Status postGraphQL(apiclient::APIClientImpl& client, RequestMeta meta, T& data) {
  graphqlAnswer<T> answer;
  githubErrorResp failure;
  const std::string description = meta.Description;
  apiclient::ResponseResult out = client.DoReq(std::move(meta), Receiver::Into(answer), Receiver::Into(failure));
  if (!out) return Fail(internal::ComposeError(failure, out.error()));
  const int status = *out ? (*out)->StatusCode : 0;
  if (!answer.Errors.empty()) return Fail(Error::WithCode(graphqlError(answer.Errors, description), status));
  if (!answer.Data) return Fail(Error::WithCode(noDataError(description), status));
  data = std::move(*answer.Data);
  return {};
}

// The variables of one page of a pull request's connection.
Value::Object pageVariables(std::string_view owner, std::string_view repo, int64_t number,
                            const std::optional<std::string>& after) {
  Value::Object v{{"owner", std::string(owner)}, {"name", std::string(repo)}, {"number", number}};
  if (after) v["after"] = *after;
  return v;
}

// Reads pages until one says there is no next page. `fetch` reads the page
// after the given cursor (none for the first) and returns its page info. A
// cursor seen before ends the paging, so a server that repeats itself cannot
// keep the run going forever; one that always offers a new page fails once
// `maxPages` pages have been read.
Status readAllPages(std::string_view description, int maxPages,
                    const std::function<Result<GithubPageInfo>(const std::optional<std::string>&)>& fetch) {
  std::set<std::string> seen;
  std::optional<std::string> after;
  for (int pages = 0;; ++pages) {
    if (pages == maxPages) {
      return Fail(Errorf("%s - the listing goes on past %d pages, the most that is read", description,
                         static_cast<int64_t>(maxPages)));
    }
    Result<GithubPageInfo> page = fetch(after);
    if (!page) return Fail(page.error());
    if (!page->HasNextPage || page->EndCursor.empty()) return {};
    if (!seen.insert(page->EndCursor).second) return {};
    after = page->EndCursor;
  }
}

// An answer whose connection is null, empty or has no nodes list tells
// nothing about the comments on GitHub: reading it as "none" would post them
// all again.
Error noListError(std::string_view description, std::string_view connection) {
  return Errorf("%s - no %s list in GraphQL response", description, connection);
}

// The 64-bit value of a BigInt: a JSON string of decimal digits (GitHub's
// form) or a plain JSON integer. Anything else, null included, fails.
Result<int64_t> bigIntValue(const RawJSON& raw, std::string_view description) {
  std::string_view t = raw.text;
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  int64_t v = 0;
  const char* begin = t.data();  // NOLINT(bugprone-suspicious-stringview-data-usage): from_chars takes a range
  const char* end = begin + t.size();
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (t.empty() || ec != std::errc() || ptr != end) {
    return Fail(Errorf("%s - invalid comment ID %s in GraphQL response", description,
                       raw.text.empty() ? std::string("(none)") : apiclient::CapMessage(raw.text, 64)));
  }
  return v;
}

}  // namespace

GraphQLEndpoint GraphQLEndpointFor(std::string_view baseURL) {
  std::string_view path = baseURL;
  if (size_t cut = path.find_first_of("?#"); cut != std::string_view::npos) {
    path = path.substr(0, cut);
  }
  if (size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path = path.substr(scheme + 3);
    size_t slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  // The client joins the request path to the base path and resolves "..", so
  // ".../api/v3" + "/../graphql" reaches ".../api/graphql" on the same host.
  if (path.ends_with("/api/v3")) return GraphQLEndpoint{.Path = "/../graphql"};
  return GraphQLEndpoint{};
}

Result<std::vector<GithubReviewCommentThread>> GitHubListReviewCommentThreads(
    apiclient::APIClientImpl& client, const GraphQLEndpoint& endpoint, std::string_view owner, std::string_view repo,
    std::string_view accessToken, int64_t prNumber, int maxPages) {
  std::vector<GithubReviewCommentThread> threads;
  Status st =
      readAllPages(kListThreadsDesc, maxPages, [&](const std::optional<std::string>& after) -> Result<GithubPageInfo> {
        GithubReviewThreadResponse data;
        Status r = postGraphQL(client,
                               listRequest(endpoint, kListThreadsDesc, accessToken, internal::kReviewThreadsQuery,
                                           pageVariables(owner, repo, prNumber, after)),
                               data);
        if (!r) return Fail(r.error());
        if (!data.Repository || !data.Repository->PullRequest) return Fail(noDataError(kListThreadsDesc));
        std::optional<GithubReviewThreads>& page = data.Repository->PullRequest->ReviewThreads;
        if (!page || !page->Nodes) return Fail(noListError(kListThreadsDesc, "reviewThreads"));
        for (std::optional<GithubReviewCommentThread>& t : *page->Nodes) {
          if (t) threads.push_back(std::move(*t));
        }
        return page->PageInfo;
      });
  if (!st) return Fail(st.error());
  return threads;
}

Result<std::vector<GithubIssueComment>> GitHubListIssueComments(apiclient::APIClientImpl& client,
                                                                const GraphQLEndpoint& endpoint, std::string_view owner,
                                                                std::string_view repo, std::string_view accessToken,
                                                                int64_t prOrIssueNumber, int maxPages) {
  std::vector<GithubIssueComment> comments;
  Status st =
      readAllPages(kListCommentsDesc, maxPages, [&](const std::optional<std::string>& after) -> Result<GithubPageInfo> {
        issueCommentResponse data;
        Status r = postGraphQL(client,
                               listRequest(endpoint, kListCommentsDesc, accessToken, internal::kIssueCommentsQuery,
                                           pageVariables(owner, repo, prOrIssueNumber, after)),
                               data);
        if (!r) return Fail(r.error());
        if (!data.Repository || !data.Repository->PullRequest) return Fail(noDataError(kListCommentsDesc));
        std::optional<issueCommentConnection>& page = data.Repository->PullRequest->Comments;
        if (!page || !page->Nodes) return Fail(noListError(kListCommentsDesc, "comments"));
        for (std::optional<issueCommentNode>& n : *page->Nodes) {
          if (!n) continue;
          Result<int64_t> id = bigIntValue(n->FullDatabaseId, kListCommentsDesc);
          if (!id) {
            // Only the account's own comments are ever updated, so only they
            // need an id; a person's comment without one is no reason to fail.
            if (!n->ViewerDidAuthor) continue;
            return Fail(id.error());
          }
          comments.push_back(GithubIssueComment{.ID = *id,
                                                .Body = std::move(n->Body),
                                                .ViewerDidAuthor = n->ViewerDidAuthor,
                                                .NodeID = std::move(n->ID),
                                                .IsMinimized = n->IsMinimized});
        }
        return page->PageInfo;
      });
  if (!st) return Fail(st.error());
  return comments;
}

Status GitHubResolveReviewCommentThread(apiclient::APIClientImpl& client, const GraphQLEndpoint& endpoint,
                                        std::string_view accessToken, std::string_view threadId) {
  // The thread's ID doubles as the client mutation ID.
  Value::Object input{{"threadId", std::string(threadId)}, {"clientMutationId", std::string(threadId)}};
  resolveResponse data;
  return postGraphQL(client,
                     graphqlRequest(endpoint, kResolveDesc, accessToken, internal::kResolveThreadMutation,
                                    Value::Object{{"input", Value(std::move(input))}}),
                     data);
}

Result<std::vector<Status>> GitHubResolveReviewThreads(apiclient::APIClientImpl& client,
                                                       const GraphQLEndpoint& endpoint, std::string_view accessToken,
                                                       const std::vector<std::string>& threadIds) {
  if (threadIds.empty() || threadIds.size() > kMaxThreadsPerResolve) {
    return Fail(Errorf("%s - %d threads in one request, the most is %d", kResolveDesc,
                       static_cast<int64_t>(threadIds.size()), static_cast<int64_t>(kMaxThreadsPerResolve)));
  }
  // The aliases and variables are numbered, so no thread ID reaches the
  // document.
  Value::Object variables;
  for (size_t i = 0; i < threadIds.size(); ++i) {
    variables.emplace(internal::ResolveAlias(i),
                      Value(Value::Object{{"threadId", threadIds[i]}, {"clientMutationId", threadIds[i]}}));
  }
  const std::string document = internal::ResolveThreadsMutation(threadIds.size());

  batchedMutationAnswer answer;
  githubErrorResp failure;
  apiclient::ResponseResult out =
      client.DoReq(graphqlRequest(endpoint, kResolveDesc, accessToken, document, std::move(variables)),
                   Receiver::Into(answer), Receiver::Into(failure));
  if (!out) return Fail(internal::ComposeError(failure, out.error()));
  const int status = *out ? (*out)->StatusCode : 0;
  // The errors by the field (alias) their path starts with; those naming no
  // field concern the request.
  std::map<std::string, std::vector<githubErrors>> byField;
  std::vector<githubErrors> general;
  for (const graphqlFieldError& e : answer.Errors) {
    std::string field;
    if (e.Path.empty() || !DecodeJSON(e.Path.front().text, field)) field.clear();
    (field.empty() ? general : byField[field]).push_back(githubErrors{.Message = e.Message, .Field = ""});
  }
  if (!answer.Data) {
    if (answer.Errors.empty()) return Fail(Error::WithCode(noDataError(kResolveDesc), status));
    std::vector<githubErrors> all = general;
    for (auto& [field, errors] : byField) all.insert(all.end(), errors.begin(), errors.end());
    return Fail(Error::WithCode(graphqlError(all, kResolveDesc), status));
  }
  std::vector<Status> outcomes;
  outcomes.reserve(threadIds.size());
  for (size_t i = 0; i < threadIds.size(); ++i) {
    const std::string alias = internal::ResolveAlias(i);
    auto named = byField.find(alias);
    auto value = answer.Data->find(alias);
    const bool answered = value != answer.Data->end() && !value->second.text.empty() && value->second.text != "null";
    if (named == byField.end() && answered) {
      outcomes.emplace_back();
    } else if (named != byField.end()) {
      outcomes.emplace_back(Fail(Error::WithCode(graphqlError(named->second, kResolveDesc), status)));
    } else if (!general.empty()) {
      outcomes.emplace_back(Fail(Error::WithCode(graphqlError(general, kResolveDesc), status)));
    } else {
      outcomes.emplace_back(Fail(Error::WithCode(noDataError(kResolveDesc), status)));
    }
  }
  return outcomes;
}

Status GitHubMinimizeComment(apiclient::APIClientImpl& client, const GraphQLEndpoint& endpoint,
                             std::string_view accessToken, std::string_view subjectId) {
  Value::Object input{{"subjectId", std::string(subjectId)}, {"classifier", "DUPLICATE"}};
  minimizeResponse data;
  return postGraphQL(client,
                     graphqlRequest(endpoint, kMinimizeDesc, accessToken, internal::kMinimizeCommentMutation,
                                    Value::Object{{"input", Value(std::move(input))}}),
                     data);
}

}  // namespace nw::github
