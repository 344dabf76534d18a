/*
 * Answers GitHub API requests from scripted lists so that tests can run without a network. A test
 * queues answers per route with On; DoReq then reduces each request to a Call, classifies it,
 * appends it to calls_ and decodes the chosen answer into the caller's receivers. CallsTo and
 * Writes read that same record afterwards. The free functions at the end build a ready
 * pull-request state and the JSON bodies that such answers can carry.
 */
#include "notewright/fake_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/json_writer.h"

namespace nw::notewright::testing {
namespace {

using apiclient::Value;

// The length check has to come first: with a suffix longer than the text, the unsigned subtraction
// would wrap and substr would throw.
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

Route Classify(const Call& c) {
  // Without a '?', find gives npos and substr keeps the whole path, so the suffix tests below work
  // with or without a query string.
  const std::string_view path = std::string_view(c.path).substr(0, c.path.find('?'));
  if (EndsWith(path, "graphql")) {
    if (Contains(c.query, "resolveReviewThread")) return Route::kResolveThread;
    // Tested before "comments(", since a query that lists threads along with their comments holds
    // both texts and must count as a thread listing.
    if (Contains(c.query, "reviewThreads")) return Route::kListReviewThreads;
    if (Contains(c.query, "comments(")) return Route::kListIssueComments;
    return Route::kUnknown;
  }
  if (c.method == "GET" && Contains(path, "/pulls/") && EndsWith(path, "/files")) return Route::kListPullFiles;
  if (c.method == "POST" && Contains(path, "/pulls/") && EndsWith(path, "/reviews")) return Route::kCreateReview;
  // Takes every GET below /pulls/ that is left once /files has been handled, except paths ending
  // in /comments, which fall through to kUnknown.
  if (c.method == "GET" && Contains(path, "/pulls/") && !EndsWith(path, "/comments")) {
    return Route::kGetPullRequest;
  }
  if (c.method == "POST" && Contains(path, "/pulls/") && EndsWith(path, "/comments")) {
    return Route::kCreateReviewComment;
  }
  if (c.method == "POST" && Contains(path, "/issues/") && EndsWith(path, "/comments") &&
      !Contains(path, "/issues/comments")) {
    return Route::kCreateIssueComment;
  }
  if (c.method == "PATCH" && Contains(path, "/issues/comments/")) return Route::kUpdateIssueComment;
  return Route::kUnknown;
}

// Writes each text or integer leaf under its dotted path: {"a":{"b":["x",5]}} gives a.b.0 = "x"
// and a.b.1 = "5". Values of other kinds, such as booleans and null, leave no entry.
void FlattenTexts(const Value& v, const std::string& prefix, std::map<std::string, std::string>& out) {
  if (const auto* s = std::get_if<std::string>(&v.v)) {
    out[prefix] = *s;
  } else if (const auto* i = std::get_if<int64_t>(&v.v)) {
    out[prefix] = std::to_string(*i);
  } else if (const auto* o = std::get_if<Value::Object>(&v.v)) {
    for (const auto& [k, member] : *o) FlattenTexts(member, prefix.empty() ? k : prefix + "." + k, out);
  } else if (const auto* a = std::get_if<Value::Array>(&v.v)) {
    for (size_t i = 0; i < a->size(); ++i) FlattenTexts((*a)[i], Sprint(prefix, ".", i), out);
  }
}

// A missing key and a member that is not text both give "", so callers cannot tell them apart.
std::string TextMember(const Value::Object& o, const std::string& key) {
  auto it = o.find(key);
  if (it == o.end()) return "";
  const auto* s = std::get_if<std::string>(&it->second.v);
  return s ? *s : "";
}

std::string StatusLine(int status) {
  static const std::map<int, std::string> reasons = {
      {200, "OK"},
      {201, "Created"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {422, "Unprocessable Entity"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
  };
  auto it = reasons.find(status);
  return Sprintf("%d %s", status, it == reasons.end() ? "Unknown" : it->second);
}

// A text receiver gets the body unparsed, one with a shape gets it decoded as JSON, and one with
// neither drops it and still succeeds.
Status DecodeInto(const apiclient::Receiver& r, const std::string& body) {
  if (r.text()) {
    *r.text() = body;
    return {};
  }
  if (!r.shape()) return {};
  return DecodeJSON(body, *r.shape(), r.ptr(), DecodeMode::kKeepGoing);
}

// Expects an object to be open in the builder. An empty cursor is written as null rather than as
// an empty string.
void PageInfo(JsonBuilder& b, bool hasNextPage, std::string_view endCursor) {
  b.Key("pageInfo").BeginObject().Key("hasNextPage").Bool(hasNextPage).Key("endCursor");
  if (endCursor.empty()) {
    b.Null();
  } else {
    b.String(endCursor);
  }
  b.EndObject();
}

}  // namespace

// Replaces whatever the route had and rewinds its position, so calling this midway through a test
// starts at the new list's first answer.
void FakeGitHubClient::On(Route route, std::vector<Answer> answers) {
  answers_[route] = std::move(answers);
  next_[route] = 0;
}

apiclient::Outcome FakeGitHubClient::DoReq(apiclient::RequestMeta reqMeta, apiclient::Receiver result,
                                           apiclient::Receiver failure) {
  Call call;
  call.method = reqMeta.Method;
  call.path = reqMeta.Path;
  if (reqMeta.BodyContent) {
    if (const auto* v = std::get_if<Value>(&*reqMeta.BodyContent)) {
      if (const auto* o = std::get_if<Value::Object>(&v->v)) {
        call.body = TextMember(*o, "body");
        call.query = TextMember(*o, "query");
        // GraphQL variables are flattened without a "variables." prefix; a body lacking that
        // member is flattened whole, so REST fields are found by their own names.
        if (auto it = o->find("variables"); it != o->end()) {
          FlattenTexts(it->second, "", call.variables);
        } else {
          FlattenTexts(*v, "", call.variables);
        }
      }
    }
  }
  // Must follow the filling of method, path and query, which the classification reads.
  call.route = Classify(call);
  // Recorded before an answer is looked up, so unexpected and failing requests are counted too.
  calls_.push_back(call);

  auto it = answers_.find(call.route);
  // Ruling out an empty list here also keeps size() - 1 below from wrapping.
  if (it == answers_.end() || it->second.empty()) {
    // Marks the test as failed without stopping it; the calling code carries on with a 404 and an
    // error.
    ADD_FAILURE() << "unexpected request " << call.method << " " << call.path << "\n" << call.query;
    auto resp = std::make_shared<apiclient::Response>();
    resp->StatusCode = 404;
    resp->Status = StatusLine(404);
    return {resp, Error("unexpected request")};
  }
  size_t& n = next_[call.route];
  // The last answer repeats once the list runs out: with two answers, calls one to four get
  // indexes 0, 1, 1, 1.
  const Answer& a = it->second[std::min(n, it->second.size() - 1)];
  ++n;

  // Status 0 scripts a connection failure: the response pointer is null and only the error is set.
  if (a.status == 0) {
    return {nullptr, Errorf("%s %q: dial tcp 127.0.0.1:1: connect: connection refused", call.method, call.path)};
  }
  auto resp = std::make_shared<apiclient::Response>();
  resp->StatusCode = a.status;
  resp->Status = StatusLine(a.status);
  resp->Body = a.body;
  // A 2xx body that does not decode returns both the response and an error. For other statuses the
  // body goes to the failure receiver and decoding errors are ignored, so the status error is what
  // the caller sees.
  if (a.status >= 200 && a.status <= 299) {
    if (auto s = DecodeInto(result, a.body); !s) return {resp, s.error()};
    return {resp, std::nullopt};
  }
  (void)DecodeInto(failure, a.body);
  return {resp, Errorf("Received unexpected response status code '%v' from %v", resp->Status, "GitHub API")};
}

std::vector<Call> FakeGitHubClient::CallsTo(Route route) const {
  std::vector<Call> out;
  for (const Call& c : calls_) {
    if (c.route == route) out.push_back(c);
  }
  return out;
}

size_t FakeGitHubClient::Writes() const {
  size_t n = 0;
  for (const Call& c : calls_) {
    // The comparison adds 0 or 1. Calls classified as kUnknown are not counted, whatever their
    // method.
    n += c.route == Route::kCreateReviewComment || c.route == Route::kCreateIssueComment ||
         c.route == Route::kUpdateIssueComment || c.route == Route::kResolveThread || c.route == Route::kCreateReview;
  }
  return n;
}

State PullRequestState() {
  State s;
  s.Environment.Scan.Pull = true;
  s.Github.User.Token = "t";
  s.Github.Repository.Name = "r";
  s.Github.Repository.Owner.Name = "o";
  s.Github.Repository.Branch.Name = "main";
  // The same number that PullRequestJSON reports.
  s.Github.Repository.Pull.Number = 7;
  s.Github.API.URL = "https://ghe.example.com/api/v3";
  return s;
}

std::string PullRequestJSON(std::string_view sha) {
  JsonBuilder b;
  b.BeginObject().Key("id").Int(1).Key("number").Int(7).Key("state").String("open");
  b.Key("head").BeginObject().Key("ref").String("feature").Key("sha").String(sha).EndObject();
  b.EndObject();
  return b.Take();
}

std::string ThreadsPageJSON(const std::vector<ThreadSpec>& threads, bool hasNextPage, std::string_view endCursor) {
  JsonBuilder b;
  b.BeginObject().Key("data").BeginObject().Key("repository").BeginObject().Key("pullRequest");
  b.BeginObject().Key("reviewThreads").BeginObject();
  PageInfo(b, hasNextPage, endCursor);
  b.Key("nodes").BeginArray();
  for (const ThreadSpec& t : threads) {
    b.BeginObject().Key("id").String(t.id).Key("path").String("src/a.cc").Key("startLine").Null();
    b.Key("isOutdated").Bool(t.outdated).Key("isResolved").Bool(t.resolved);
    b.Key("comments").BeginObject().Key("nodes").BeginArray();
    for (const std::string& body : t.bodies) {
      b.BeginObject().Key("body").String(body).Key("viewerDidAuthor").Bool(t.viewerDidAuthor).EndObject();
    }
    b.EndArray().EndObject().EndObject();
  }
  // Closes the nodes array, then reviewThreads, pullRequest, repository, data and the root object.
  b.EndArray().EndObject().EndObject().EndObject().EndObject().EndObject();
  return b.Take();
}

std::string CommentsPageJSON(const std::vector<CommentSpec>& comments, bool hasNextPage, std::string_view endCursor) {
  JsonBuilder b;
  b.BeginObject().Key("data").BeginObject().Key("repository").BeginObject().Key("pullRequest");
  b.BeginObject().Key("comments").BeginObject();
  PageInfo(b, hasNextPage, endCursor);
  b.Key("nodes").BeginArray();
  for (const CommentSpec& c : comments) {
    // The id is written as a JSON string, so 5 appears as "5".
    b.BeginObject().Key("fullDatabaseId").String(std::to_string(c.id)).Key("body").String(c.body);
    b.Key("viewerDidAuthor").Bool(c.viewerDidAuthor).EndObject();
  }
  b.EndArray().EndObject().EndObject().EndObject().EndObject().EndObject();
  return b.Take();
}

std::string FilesJSON(const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
  JsonBuilder b;
  b.BeginArray();
  for (const auto& [name, patch] : files) {
    b.BeginObject().Key("sha").Null().Key("filename").String(name).Key("status").String("modified");
    // Without a patch the key is left out altogether, which differs from an empty patch, written
    // as "".
    if (patch) b.Key("patch").String(*patch);
    b.EndObject();
  }
  b.EndArray();
  return b.Take();
}

std::string ErrorJSON(std::string_view message, std::string_view firstErrorMessage) {
  JsonBuilder b;
  b.BeginObject().Key("message").String(message);
  // An empty second message omits the errors array instead of sending an empty one.
  if (!firstErrorMessage.empty()) {
    b.Key("errors").BeginArray().BeginObject().Key("message").String(firstErrorMessage).EndObject().EndArray();
  }
  b.EndObject();
  return b.Take();
}

}  // namespace nw::notewright::testing
