/*
 * Answers a GraphQL request from the fake's state. HandleGraphQL decodes the body, turns its
 * variables into GraphQL values and gives the executor a query root and a mutation root; from
 * there each object's resolver builds the objects below it when their field is asked for.
 * Resolvers hold references to the shared Ctx and to entries inside the state, so both must stay
 * in place until the answer text is finished. Mutations change the state directly and return a
 * node that reads the changed entry. Resolvers compare field names in turn and leave the last
 * return to the remaining field, so a field added to the schema needs its own test before that
 * return.
 */
#include "fake_github/graphql_resolver.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/percent.h"
#include "base/strings.h"
#include "fake_github/faults.h"
#include "fake_github/graphql_connection.h"
#include "fake_github/graphql_executor.h"
#include "fake_github/graphql_schema.h"
#include "fake_github/rest_json.h"

namespace nw::fake_github {

namespace {

using Out = std::expected<GqlOut, GqlFieldError>;

// What every object of one answer shares.
struct Ctx {
  // Stays writable through the const Ctx& that the resolvers hold, which is how the mutations
  // change the state.
  FakeState& state;
  // Empty when there is no viewer. The "viewer" field is then null, and the checks for an empty
  // viewer keep it from counting as the author of comments whose own author is empty.
  std::string viewer;
  std::string web_base;
  // Refers to the caller's list, which must outlive the Ctx.
  const std::vector<std::string>& fail_nodes;

  // The error of a mutation on `id` that is to fail, or none.
  std::optional<GqlFieldError> Failing(std::string_view id) const {
    // Ids are compared exactly. The mutations ask this before they look anything up, so a listed
    // id fails even if no such node exists, and nothing is changed.
    if (std::ranges::find(fail_nodes, id) == fail_nodes.end()) return std::nullopt;
    return GqlFieldError{"", std::string(kFieldFailureMessage)};
  }
};

// Wraps a resolver as an object value. Copies of the value share one GqlObject, and whatever
// `resolve` captured by reference must outlive them all.
GqlOut Make(std::string type, std::function<Out(std::string_view, const GqlArgs&)> resolve) {
  auto obj = std::make_shared<GqlObject>();
  obj->type = std::move(type);
  obj->resolve = std::move(resolve);
  return GqlOut::Object(std::move(obj));
}

// A user or bot; null for an empty login (a deleted account).
GqlOut Actor(const std::string& login) {
  if (login.empty()) return GqlOut::Null();
  // Only the suffix decides: "nw[bot]" is a Bot, "nw-bot" a User. The id prefix follows the same
  // choice.
  std::string type = login.ends_with("[bot]") ? "Bot" : "User";
  std::string id = NodeID(type == "Bot" ? "BOT" : "U", StableID(login));
  // Login and id are captured by value, because the resolver runs after this function has returned
  // and its argument may be gone.
  return Make(type, [login, id](std::string_view f, const GqlArgs&) -> Out {
    return f == "id" ? GqlOut::String(id) : GqlOut::String(login);
  });
}

// Sent as a JSON string, since a 64-bit id can exceed 2^53, beyond which readers that use doubles
// lose digits.
GqlOut BigInt(int64_t v) { return GqlOut::String(std::to_string(v)); }

// Owner and repository are encoded separately, so that a special character in one cannot add a
// path segment. For acme/widgets and number 7 the path is /acme/widgets/pull/7.
std::string PullURL(const Ctx& ctx, const PullRequest& pr) {
  return Sprint(ctx.web_base, "/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo), "/pull/", pr.Number);
}

// Fields are read from `c` when they are resolved, not when the node is made, so the node shows
// the comment as it stands at that moment.
GqlOut IssueCommentNode(const Ctx& ctx, const PullRequest& pr, const IssueComment& c) {
  return Make("IssueComment", [&ctx, &pr, &c](std::string_view f, const GqlArgs&) -> Out {
    if (f == "author") return Actor(c.Author);
    if (f == "body") return GqlOut::String(c.Body);
    if (f == "databaseId") return GqlOut::Int(c.ID);
    if (f == "fullDatabaseId") return BigInt(c.ID);
    if (f == "id") return GqlOut::String(NodeID("IC", c.ID));
    if (f == "isMinimized") return GqlOut::Bool(c.Minimized);
    // The stored reason is given out only while the comment is hidden.
    if (f == "minimizedReason") return c.Minimized ? GqlOut::String(c.MinimizedReason) : GqlOut::Null();
    if (f == "url") return GqlOut::String(Sprint(PullURL(ctx, pr), "#issuecomment-", c.ID));
    // Any account may hide any comment here, as it may resolve any thread.
    if (f == "viewerCanMinimize") return GqlOut::Bool(!ctx.viewer.empty());
    return GqlOut::Bool(!ctx.viewer.empty() && c.Author == ctx.viewer);  // viewerDidAuthor
  });
}

// Position and outdated state come from the thread `t`, so all comments of a thread report the
// same lines; only author, body and ids are the comment's own.
GqlOut ReviewCommentNode(const Ctx& ctx, const PullRequest& pr, const ReviewThread& t, const ReviewComment& c) {
  return Make("PullRequestReviewComment", [&ctx, &pr, &t, &c](std::string_view f, const GqlArgs&) -> Out {
    if (f == "author") return Actor(c.Author);
    if (f == "body") return GqlOut::String(c.Body);
    if (f == "databaseId") return GqlOut::Int(c.ID);
    if (f == "fullDatabaseId") return BigInt(c.ID);
    if (f == "id") return GqlOut::String(NodeID("PRRC", c.ID));
    if (f == "line") return t.Outdated ? GqlOut::Null() : GqlOut::IntOrNull(t.Line);
    if (f == "originalLine") return GqlOut::IntOrNull(t.Line);
    if (f == "outdated") return GqlOut::Bool(t.Outdated);
    if (f == "path") return GqlOut::String(t.Path);
    if (f == "startLine") return t.Outdated ? GqlOut::Null() : GqlOut::IntOrNull(t.StartLine);
    if (f == "url") return GqlOut::String(Sprint(PullURL(ctx, pr), "#discussion_r", c.ID));
    return GqlOut::Bool(!ctx.viewer.empty() && c.Author == ctx.viewer);  // viewerDidAuthor
  });
}

GqlOut ThreadNode(const Ctx& ctx, const PullRequest& pr, const ReviewThread& t) {
  return Make("PullRequestReviewThread", [&ctx, &pr, &t](std::string_view f, const GqlArgs& args) -> Out {
    if (f == "comments") {
      // The index counts in stored order, and the cursors are built on it, so entries must keep
      // their order between the pages a client reads.
      return GqlConnection("PullRequestReviewComment", "comments", t.Comments.size(), args,
                           [&](size_t i) { return ReviewCommentNode(ctx, pr, t, t.Comments[i]); });
    }
    // No side is taken from the state: threads are always reported on the new side of the diff.
    if (f == "diffSide") return GqlOut::Enum("RIGHT");
    if (f == "id") return GqlOut::String(t.ID);
    if (f == "isCollapsed" || f == "isResolved") return GqlOut::Bool(t.Resolved);
    if (f == "isOutdated") return GqlOut::Bool(t.Outdated);
    // GitHub has no current line for a thread whose lines changed.
    if (f == "line") return t.Outdated ? GqlOut::Null() : GqlOut::IntOrNull(t.Line);
    if (f == "startLine") return t.Outdated ? GqlOut::Null() : GqlOut::IntOrNull(t.StartLine);
    if (f == "originalLine") return GqlOut::IntOrNull(t.Line);
    if (f == "originalStartLine") return GqlOut::IntOrNull(t.StartLine);
    if (f == "path") return GqlOut::String(t.Path);
    if (f == "resolvedBy") return t.Resolved ? Actor(t.ResolvedBy) : GqlOut::Null();
    // A StartLine of 0 marks a thread on a single line, which has no start side.
    if (f == "startDiffSide") return t.StartLine > 0 ? GqlOut::Enum("RIGHT") : GqlOut::Null();
    if (f == "subjectType") return GqlOut::Enum(t.Line > 0 ? "LINE" : "FILE");
    // Depends on the thread alone, not on the viewer; exactly one of this and viewerCanUnresolve
    // is true.
    if (f == "viewerCanResolve") return GqlOut::Bool(!t.Resolved);
    if (f == "viewerCanUnresolve") return GqlOut::Bool(t.Resolved);
    return GqlOut::Bool(true);  // viewerCanReply
  });
}

GqlOut PullNode(const Ctx& ctx, const PullRequest& pr) {
  return Make("PullRequest", [&ctx, &pr](std::string_view f, const GqlArgs& args) -> Out {
    if (f == "author") return Actor(pr.Author);
    if (f == "baseRefName") return GqlOut::String(pr.BaseRef);
    if (f == "comments") {
      return GqlConnection("IssueComment", "comments", pr.IssueComments.size(), args,
                           [&](size_t i) { return IssueCommentNode(ctx, pr, pr.IssueComments[i]); });
    }
    if (f == "reviewThreads") {
      return GqlConnection("PullRequestReviewThread", "reviewThreads", pr.ReviewThreads.size(), args,
                           [&](size_t i) { return ThreadNode(ctx, pr, pr.ReviewThreads[i]); });
    }
    if (f == "fullDatabaseId") return BigInt(pr.ID);
    if (f == "headRefName") return GqlOut::String(pr.HeadRef);
    if (f == "headRefOid") return GqlOut::String(pr.HeadSHA);
    if (f == "id") return GqlOut::String(NodeID("PR", pr.ID));
    if (f == "number") return GqlOut::Int(pr.Number);
    // Any State other than "closed" is answered as OPEN.
    if (f == "state") return GqlOut::Enum(pr.State == "closed" ? "CLOSED" : "OPEN");
    if (f == "title") return GqlOut::String(pr.Title);
    return GqlOut::Bool(!ctx.viewer.empty() && pr.Author == ctx.viewer);  // viewerDidAuthor
  });
}

// The pull request is looked up only when its field is asked for, so a query for the repository's
// name or id succeeds whatever number another query would need.
GqlOut RepositoryNode(const Ctx& ctx, const std::string& owner, const std::string& repo) {
  return Make("Repository", [&ctx, owner, repo](std::string_view f, const GqlArgs& args) -> Out {
    // Built from the stored spelling that QueryRoot passes in, so the id does not depend on the
    // letter case used in the query.
    if (f == "id") return GqlOut::String(NodeID("R", StableID(owner + "/" + repo)));
    if (f == "name") return GqlOut::String(repo);
    if (f == "nameWithOwner") return GqlOut::String(owner + "/" + repo);
    if (f == "owner") return Actor(owner);
    // pullRequest; its number is a required Int, so validation guarantees it.
    int64_t number = ArgInt(args, "number").value_or(0);
    PullRequest* pr = FindPull(ctx.state, owner, repo, number);
    if (pr == nullptr) {
      return std::unexpected(
          GqlFieldError{"NOT_FOUND", Sprintf("Could not resolve to a PullRequest with the number of %d.", number)});
    }
    return PullNode(ctx, *pr);
  });
}

GqlObject QueryRoot(const Ctx& ctx) {
  return GqlObject{
      "Query", [&ctx](std::string_view f, const GqlArgs& args) -> Out {
        if (f == "viewer") return Actor(ctx.viewer);
        std::string owner = ArgString(args, "owner").value_or("");
        std::string name = ArgString(args, "name").value_or("");
        // Repositories have no list of their own: one exists as long as some pull request belongs
        // to it, and the first match supplies the spelling.
        for (const PullRequest& pr : ctx.state.Pulls) {
          // Answer with the stored spelling, as GitHub does for a
          // name given in another letter case.
          if (EqualFold(pr.Owner, owner) && EqualFold(pr.Repo, name)) {
            return RepositoryNode(ctx, pr.Owner, pr.Repo);
          }
        }
        return std::unexpected(GqlFieldError{
            "NOT_FOUND", Sprintf("Could not resolve to a Repository with the name '%s/%s'.", owner, name)});
      }};
}

// The reason GraphQL reads back for a classifier: lower case, with a hyphen
// for the underscore ("OFF_TOPIC" -> "off-topic").
std::string MinimizedReason(std::string_view classifier) {
  std::string out = ToLowerASCII(classifier);
  std::ranges::replace(out, '_', '-');
  return out;
}

// minimizeComment: hides an issue comment given by node id.
Out Minimize(const Ctx& ctx, const GqlArgs& args) {
  // The input, its subjectId and classifier are required; validation has
  // checked that they are there.
  auto input = args.find("input");
  // Member returns nullptr for a member that is not there, so each pointer is tested before use;
  // only clientMutationId is optional.
  const GqlValue* subject = input == args.end() ? nullptr : input->second.Member("subjectId");
  const GqlValue* classifier = input == args.end() ? nullptr : input->second.Member("classifier");
  const GqlValue* client_id = input == args.end() ? nullptr : input->second.Member("clientMutationId");
  const std::string subject_id = subject ? subject->text : "";
  if (auto failing = ctx.Failing(subject_id)) return std::unexpected(*failing);
  PullRequest* pr = nullptr;
  // Also sets `pr` to the pull request that holds the comment, which the node needs for its URL.
  IssueComment* comment = FindIssueCommentByNode(ctx.state, subject_id, &pr);
  if (comment == nullptr) {
    return std::unexpected(
        GqlFieldError{"NOT_FOUND", Sprintf("Could not resolve to a node with the global id of '%s'", subject_id)});
  }
  // Hiding a comment that is already hidden succeeds again and replaces its reason.
  comment->Minimized = true;
  comment->MinimizedReason = MinimizedReason(classifier ? classifier->text : "");
  // The client's id is echoed back when it was sent as a string, and is null otherwise.
  GqlOut client =
      client_id && client_id->kind == GqlValue::Kind::kString ? GqlOut::String(client_id->text) : GqlOut::Null();
  GqlOut node = IssueCommentNode(ctx, *pr, *comment);
  // Captures copies of both values, since the payload is resolved after this function has
  // returned.
  return Make("MinimizeCommentPayload", [client, node](std::string_view pf, const GqlArgs&) -> Out {
    return pf == "minimizedComment" ? node : client;
  });
}

GqlObject MutationRoot(const Ctx& ctx) {
  return GqlObject{
      "Mutation", [&ctx](std::string_view f, const GqlArgs& args) -> Out {
        if (f == "minimizeComment") return Minimize(ctx, args);
        // Both thread mutations take a required input with a required
        // threadId; validation has checked that both are there.
        auto input = args.find("input");
        const GqlValue* id = input == args.end() ? nullptr : input->second.Member("threadId");
        const GqlValue* client_id = input == args.end() ? nullptr : input->second.Member("clientMutationId");
        std::string thread_id = id ? id->text : "";
        // Must come before the lookup and the write, so that a field made to fail leaves its
        // thread as it was.
        if (auto failing = ctx.Failing(thread_id)) return std::unexpected(*failing);
        PullRequest* pr = nullptr;
        ReviewThread* thread = FindThread(ctx.state, thread_id, &pr);
        if (thread == nullptr) {
          return std::unexpected(
              GqlFieldError{"NOT_FOUND", Sprintf("Could not resolve to a node with the global id of '%s'", thread_id)});
        }
        // Every mutation other than minimizeComment and resolveReviewThread is taken as unresolve;
        // a new one needs its own branch above.
        bool resolve = f == "resolveReviewThread";
        thread->Resolved = resolve;
        // Resolving a thread again puts the current viewer in place of the earlier one;
        // unresolving clears the name.
        thread->ResolvedBy = resolve ? ctx.viewer : "";
        GqlOut client =
            client_id && client_id->kind == GqlValue::Kind::kString ? GqlOut::String(client_id->text) : GqlOut::Null();
        GqlOut node = ThreadNode(ctx, *pr, *thread);
        std::string payload = resolve ? "ResolveReviewThreadPayload" : "UnresolveReviewThreadPayload";
        return Make(payload, [client, node](std::string_view pf, const GqlArgs&) -> Out {
          return pf == "thread" ? node : client;
        });
      }};
}

// The request body's members, each kept as raw JSON so that a member of the
// wrong kind can be answered the way GitHub answers it.
struct GraphQLBody {
  RawJSON Query;
  RawJSON Variables;
  RawJSON OperationName;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<GraphQLBody>("GraphQLBody")
                                          .Field("Query", &GraphQLBody::Query, "query")
                                          .Field("Variables", &GraphQLBody::Variables, "variables")
                                          .Field("OperationName", &GraphQLBody::OperationName, "operationName")
                                          .Build();
    return d;
  }
};

// A member left out and one given as null are treated alike.
bool Absent(const RawJSON& raw) { return raw.text.empty() || raw.text == "null"; }

// A JSON value as a GraphQL input value.
Result<GqlValue> FromJSON(const std::string& raw) {
  GqlValue v;
  // The first character of a JSON value settles its kind. Empty text counts as null, which leaves
  // `v` at its default kind and `s` a success.
  const char c = raw.empty() ? 'n' : raw.front();
  Status s;
  if (c == '"') {
    v.kind = GqlValue::Kind::kString;
    s = DecodeJSON(raw, v.text);
  } else if (c == 't' || c == 'f') {
    v.kind = GqlValue::Kind::kBool;
    s = DecodeJSON(raw, v.bool_value);
  } else if (c == '[') {
    v.kind = GqlValue::Kind::kList;
    std::vector<RawJSON> items;
    s = DecodeJSON(raw, items);
    for (const RawJSON& item : items) {
      Result<GqlValue> iv = FromJSON(item.text);
      // A bad element ends the conversion at once, at whatever depth it sits.
      if (!iv) return iv;
      v.list.push_back(std::move(*iv));
    }
  } else if (c == '{') {
    v.kind = GqlValue::Kind::kObject;
    // The map sorts by name, so {"b":1,"a":2} gives the fields a, then b.
    std::map<std::string, RawJSON> members;
    s = DecodeJSON(raw, members);
    for (const auto& [k, member] : members) {
      Result<GqlValue> mv = FromJSON(member.text);
      if (!mv) return mv;
      v.fields.emplace_back(k, std::move(*mv));
    }
  } else if (c != 'n') {
    // A number: an integer when it is one within 64 bits, else a float.
    v.text = raw;
    // A failed decode is the test for a float and so is not kept in `s`. "7" becomes kInt with
    // value 7, "1.5" becomes kFloat with its text kept.
    v.kind = DecodeJSON(raw, v.int_value) ? GqlValue::Kind::kInt : GqlValue::Kind::kFloat;
  }
  if (!s) return Fail(s.error());
  return v;
}

}  // namespace

HttpResponse HandleGraphQL(FakeState& state, std::string_view viewer, std::string_view web_base,
                           const std::string& body, const std::vector<std::string>& failNodes) {
  GraphQLBody in;
  // Only a body that cannot be decoded gets status 400. Later errors are answered with 200 and an
  // "errors" list, as GraphQL clients expect to find them in the body.
  if (!DecodeJSON(body, in)) {
    return GithubError(400, "Problems parsing JSON", "https://docs.github.com/graphql");
  }
  GqlRequest req;
  if (Absent(in.Query) || !DecodeJSON(in.Query.text, req.query)) {
    return JsonResponse(200, GqlErrorAnswer("A query attribute must be specified and must be a string."));
  }
  // A null or missing name leaves operation_name empty, which the executor takes as not given.
  if (!Absent(in.OperationName) && !DecodeJSON(in.OperationName.text, req.operation_name)) {
    return JsonResponse(200, GqlErrorAnswer("An operationName must be a string."));
  }
  if (!Absent(in.Variables)) {
    std::map<std::string, RawJSON> vars;
    // Decoding into a map demands an object, so a list or a string given as variables is refused
    // here.
    if (!DecodeJSON(in.Variables.text, vars)) {
      return JsonResponse(200, GqlErrorAnswer("Variables are invalid JSON."));
    }
    for (const auto& [name, raw] : vars) {
      Result<GqlValue> v = FromJSON(raw.text);
      if (!v) return JsonResponse(200, GqlErrorAnswer("Variables are invalid JSON."));
      req.variables.emplace(name, std::move(*v));
    }
  }
  // Both roots and all nodes refer to this local. That holds because ExecuteGql returns finished
  // text, with no resolver left to run afterwards.
  Ctx ctx{state, std::string(viewer), std::string(web_base), failNodes};
  return JsonResponse(200, ExecuteGql(FakeSchema(), req, QueryRoot(ctx), MutationRoot(ctx)));
}

}  // namespace nw::fake_github
