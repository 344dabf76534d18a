/*
 * Runs the real API client over a fake transport and lets a test script the answers per kind of
 * GitHub call. CallOf decodes a sent request into a Call and Classify names its route; the
 * transport picks its answer by that route, and calls() decodes the recorded requests the same
 * way, so script and record agree on what a request was. A test sets a route's answers with On
 * before the code under test sends to it. The JSON builders at the end make the bodies for those
 * answers.
 */
#include "notewright/scripted_github.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <memory>

#include "base/format.h"
#include "base/json_writer.h"

namespace nw::notewright::testing {
namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The first match wins. GraphQL calls share one path, so only their query text tells them apart;
// REST calls are told by method and path. What matches nothing is kUnknown.
Route Classify(const Call& c) {
  const std::string_view path = c.path;
  if (EndsWith(path, "graphql")) {
    if (Contains(c.query, "minimizeComment")) return Route::kMinimizeComment;
    if (Contains(c.query, "resolveReviewThread")) return Route::kResolveThread;
    // Tested before "comments(" because a query for threads may also ask for the comments inside
    // each thread, and would otherwise pass for a listing of issue comments.
    if (Contains(c.query, "reviewThreads")) return Route::kListReviewThreads;
    if (Contains(c.query, "comments(")) return Route::kListIssueComments;
    return Route::kUnknown;
  }
  if (c.method == "GET" && Contains(path, "/pulls/") && EndsWith(path, "/files")) return Route::kListPullFiles;
  if (c.method == "GET" && Contains(path, "/pulls/") && EndsWith(path, "/commits")) return Route::kListPullCommits;
  if (c.method == "POST" && Contains(path, "/pulls/") && EndsWith(path, "/reviews")) return Route::kCreateReview;
  // Files and commits have returned above, so this takes the remaining GETs under /pulls/, such as
  // /repos/o/r/pulls/7. A GET of /pulls/7/comments ends as kUnknown.
  if (c.method == "GET" && Contains(path, "/pulls/") && !EndsWith(path, "/comments")) {
    return Route::kGetPullRequest;
  }
  if (c.method == "POST" && Contains(path, "/pulls/") && EndsWith(path, "/comments")) {
    return Route::kCreateReviewComment;
  }
  // Creating a comment posts to /issues/7/comments. A path with /issues/comments addresses
  // comments by their own ID and is left to the PATCH case below.
  if (c.method == "POST" && Contains(path, "/issues/") && EndsWith(path, "/comments") &&
      !Contains(path, "/issues/comments")) {
    return Route::kCreateIssueComment;
  }
  if (c.method == "PATCH" && Contains(path, "/issues/comments/")) return Route::kUpdateIssueComment;
  return Route::kUnknown;
}

namespace od = simdjson::ondemand;

// Texts and numbers of a JSON value, nested members named by their path
// ("input.threadId", "comments.0.line").
void FlattenTexts(od::value v, const std::string& prefix, std::map<std::string, std::string>& out) {
  od::json_type type;
  // A value that cannot be read leaves no entry, and neither do booleans and nulls, so a missing
  // key in `out` does not prove that the member was not sent.
  if (v.type().get(type) != simdjson::SUCCESS) return;
  switch (type) {
    case od::json_type::string: {
      std::string_view text;
      if (v.get_string().get(text) == simdjson::SUCCESS) out[prefix] = std::string(text);
      break;
    }
    case od::json_type::number: {
      int64_t i = 0;
      // Only whole numbers that fit 64 signed bits are kept; 1.5 leaves no entry.
      if (v.get_int64().get(i) == simdjson::SUCCESS) out[prefix] = std::to_string(i);
      break;
    }
    case od::json_type::object:
      for (auto field : v.get_object()) {
        std::string_view key;
        od::value member;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS || field.value().get(member) != simdjson::SUCCESS) {
          return;
        }
        // Members of the root get no leading dot: "input" at the root, then "threadId" within it,
        // gives "input.threadId".
        FlattenTexts(member, prefix.empty() ? std::string(key) : prefix + "." + std::string(key), out);
      }
      break;
    case od::json_type::array: {
      size_t i = 0;
      for (auto item : v.get_array()) {
        od::value element;
        if (item.get(element) != simdjson::SUCCESS) return;
        // The index counts every element, also those that leave no entry, so it stays the position
        // in the list: {"comments":[{"line":3}]} gives "comments.0.line" = "3".
        FlattenTexts(element, Sprint(prefix, ".", i++), out);
      }
      break;
    }
    default: break;
  }
}

// The members of a JSON object body, flattened.
bool ReadBody(const std::string& body, std::map<std::string, std::string>& out) {
  od::parser parser;
  // simdjson reads past the end of the text and needs this padded copy. Parser and copy must both
  // outlive the document, whose values point into them.
  simdjson::padded_string padded(body);
  od::document doc;
  od::value root;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS || doc.get_value().get(root) != simdjson::SUCCESS) {
    return false;
  }
  od::json_type type;
  if (root.type().get(type) != simdjson::SUCCESS || type != od::json_type::object) return false;
  // On-demand parsing checks a value only when it is reached, so true promises no more than an
  // object at the root. After an error further down, the entries gathered before it stay in `out`.
  FlattenTexts(root, "", out);
  return true;
}

// The call a request makes, read back from what the transport was sent.
Call CallOf(const apiclient::testing::SentRequest& sent) {
  Call call;
  call.method = sent.Method;
  std::string_view path = sent.URL;
  if (size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    path.remove_prefix(std::min(path.find('/'), path.size()));
  }
  path = path.substr(0, path.find('?'));
  // Matched with its closing slash but removed without it, so the path keeps its leading slash. A
  // path such as /api/graphql stays whole, which is enough for Classify, since it looks at the
  // ending.
  if (path.starts_with("/api/v3/")) path.remove_prefix(std::string_view("/api/v3").size());
  call.path = std::string(path);
  if (!sent.Body.empty()) {
    std::map<std::string, std::string> members;
    // Marks the test as failed but goes on, so the call is still classified by method and path.
    if (!ReadBody(sent.Body, members)) ADD_FAILURE() << "a request body that is not a JSON object: " << sent.Body;
    if (auto it = members.find("body"); it != members.end()) call.body = it->second;
    if (auto it = members.find("query"); it != members.end()) call.query = it->second;
    // GraphQL variables without their prefix; a REST body as it is.
    bool graphql = false;
    for (const auto& [key, value] : members) {
      if (key.starts_with("variables.")) {
        call.variables[key.substr(std::string_view("variables.").size())] = value;
        graphql = true;
      }
    }
    // A GraphQL request without variables is still known by its query and leaves `variables`
    // empty. For REST the map moves over whole, so "body" is found both there and in call.body.
    if (!graphql && call.query.empty()) call.variables = std::move(members);
  }
  // Comes last because Classify reads the method, path and query set above.
  call.route = Classify(call);
  return call;
}

// Writes a member into the object the caller has open. An empty cursor becomes null.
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

// The route's number is the transport's key for a request; On must cast in the same way for its
// answers to be found.
ScriptedGitHub::ScriptedGitHub()
    : transport_(std::make_shared<apiclient::testing::FakeTransport>(
          [](const apiclient::testing::SentRequest& sent) { return static_cast<int>(CallOf(sent).route); })) {
  auto client = apiclient::testing::NewClientOver(transport_, "GitHub API", kScriptedBaseURL);
  // EXPECT and not ASSERT: GoogleTest's fatal assertions return from the function and cannot be
  // used in a constructor.
  EXPECT_TRUE(client.has_value()) << client.error().Text();
  if (client) client_ = *client;
}

void ScriptedGitHub::On(Route route, std::vector<Answer> answers) {
  transport_->On(static_cast<int>(route), std::move(answers));
}

std::vector<Call> ScriptedGitHub::calls() const {
  std::vector<Call> out;
  for (const auto& sent : transport_->Requests()) out.push_back(CallOf(sent));
  return out;
}

std::vector<Call> ScriptedGitHub::CallsTo(Route route) const {
  std::vector<Call> out;
  // calls() returns a fresh vector that lives as long as the loop, so its entries can be moved
  // out.
  for (Call& c : calls()) {
    if (c.route == route) out.push_back(std::move(c));
  }
  return out;
}

size_t ScriptedGitHub::Writes() const {
  size_t n = 0;
  for (const Call& c : calls()) {
    // Counted by route, not by method, since GraphQL reads are sent with POST as well. A new route
    // that writes must be added here, or tests that expect no writes would miss it.
    n += c.route == Route::kCreateReviewComment || c.route == Route::kCreateIssueComment ||
         c.route == Route::kUpdateIssueComment || c.route == Route::kResolveThread || c.route == Route::kCreateReview ||
         c.route == Route::kMinimizeComment;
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
  // The same number as in PullRequestJSON; change both together.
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
    // Path and line are the same for every thread, so tests can tell threads apart only by ID,
    // bodies and flags.
    b.BeginObject().Key("id").String(t.id).Key("path").String("src/a.cc").Key("startLine").Null();
    b.Key("isOutdated").Bool(t.outdated).Key("isResolved").Bool(t.resolved);
    b.Key("comments").BeginObject().Key("nodes").BeginArray();
    for (const std::string& body : t.bodies) {
      b.BeginObject().Key("body").String(body).Key("viewerDidAuthor").Bool(t.viewerDidAuthor).EndObject();
    }
    b.EndArray().EndObject().EndObject();
  }
  // Closes the nodes list, then reviewThreads, pullRequest, repository, data and the root.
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
    // The database ID goes out as a string, the way GitHub's GraphQL API sends its big integers,
    // next to the node ID: comment 12 has "12" and "IC_12".
    b.BeginObject().Key("fullDatabaseId").String(std::to_string(c.id)).Key("id").String(CommentNodeID(c.id));
    b.Key("body").String(c.body).Key("viewerDidAuthor").Bool(c.viewerDidAuthor);
    b.Key("isMinimized").Bool(c.minimized).EndObject();
  }
  b.EndArray().EndObject().EndObject().EndObject().EndObject().EndObject();
  return b.Take();
}

std::string CommentNodeID(int64_t id) { return Sprint("IC_", id); }

std::string FilesJSON(const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
  JsonBuilder b;
  b.BeginArray();
  for (const auto& [name, patch] : files) {
    b.BeginObject().Key("sha").Null().Key("filename").String(name).Key("status").String("modified");
    // Without a value the key is left out, as GitHub does for binary files; an empty text is still
    // written as "".
    if (patch) b.Key("patch").String(*patch);
    b.EndObject();
  }
  b.EndArray();
  return b.Take();
}

std::string ErrorJSON(std::string_view message, std::string_view firstErrorMessage) {
  JsonBuilder b;
  b.BeginObject().Key("message").String(message);
  // An empty text leaves out "errors" altogether instead of giving an empty list.
  if (!firstErrorMessage.empty()) {
    b.Key("errors").BeginArray().BeginObject().Key("message").String(firstErrorMessage).EndObject().EndArray();
  }
  b.EndObject();
  return b.Take();
}

}  // namespace nw::notewright::testing
