/*
 * Serves GitHub's REST routes for pull requests and their comments out of the fake's state.
 * HandleRest first offers a request to AnswerPullList, then matches segment count, kind and method
 * and looks the object up before it calls a handler. The creating and updating handlers decode the
 * body, run their checks in order and change the state only once the last one has passed, so a
 * refused request leaves the stored comments as they were. The listing handlers hand PagedList a
 * count and a function that renders one item by index. A check signals a refusal by returning a
 * response, and an empty optional means go on.
 */
#include "fake_github/rest_routes.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/strings.h"
#include "fake_github/pull_list_routes.h"
#include "fake_github/rest_input.h"
#include "fake_github/review_routes.h"

namespace nw::fake_github {

namespace {

// Answered when no route matches; the more specific URLs below go with a route that matched but
// whose pull request or comment was not found, and with refused bodies.
constexpr std::string_view kDocRest = "https://docs.github.com/rest";
constexpr std::string_view kDocGetPull = "https://docs.github.com/rest/pulls/pulls#get-a-pull-request";
constexpr std::string_view kDocCreateReviewComment =
    "https://docs.github.com/rest/pulls/comments#create-a-review-comment-for-a-pull-request";
constexpr std::string_view kDocListFiles = "https://docs.github.com/rest/pulls/pulls#list-pull-requests-files";
constexpr std::string_view kDocListCommits = "https://docs.github.com/rest/pulls/pulls#list-commits-on-a-pull-request";

// GitHub lists at most this many commits of a pull request.
constexpr size_t kMaxListedCommits = 250;
constexpr std::string_view kDocCreateReview =
    "https://docs.github.com/rest/pulls/reviews#create-a-review-for-a-pull-request";
constexpr std::string_view kDocListComments = "https://docs.github.com/rest/issues/comments#list-issue-comments";
constexpr std::string_view kDocCreateComment = "https://docs.github.com/rest/issues/comments#create-an-issue-comment";
constexpr std::string_view kDocGetComment = "https://docs.github.com/rest/issues/comments#get-an-issue-comment";
constexpr std::string_view kDocUpdateComment = "https://docs.github.com/rest/issues/comments#update-an-issue-comment";

// The members of a review-comment request that the fake looks at.
struct ReviewCommentInput {
  // Optional members keep "absent" apart from "empty": a body that was not sent is reported by
  // MissingMembers, while "" gets as far as CheckBody.
  std::optional<std::string> Body;
  std::optional<std::string> CommitID;
  std::optional<std::string> Path;
  std::optional<int64_t> Line;
  std::optional<int64_t> StartLine;
  std::optional<std::string> Side;
  std::optional<std::string> StartSide;
  std::optional<std::string> SubjectType;
  // The descriptor is a function-local static, so it is built on the first call and shared by
  // later ones.
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<ReviewCommentInput>("ReviewCommentInput")
                                          .Field("Side", &ReviewCommentInput::Side, "side")
                                          .Field("StartSide", &ReviewCommentInput::StartSide, "start_side")
                                          .Field("Body", &ReviewCommentInput::Body, "body")
                                          .Field("CommitID", &ReviewCommentInput::CommitID, "commit_id")
                                          .Field("Path", &ReviewCommentInput::Path, "path")
                                          .Field("Line", &ReviewCommentInput::Line, "line")
                                          .Field("StartLine", &ReviewCommentInput::StartLine, "start_line")
                                          .Field("SubjectType", &ReviewCommentInput::SubjectType, "subject_type")
                                          .Build();
    return d;
  }
};

// The body of the issue-comment requests.
struct IssueCommentInput {
  std::optional<std::string> Body;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<IssueCommentInput>("IssueCommentInput").Field("Body", &IssueCommentInput::Body, "body").Build();
    return d;
  }
};

HttpResponse NotFound(std::string_view doc) { return GithubError(404, "Not Found", doc); }

// Empty when the body may be stored. After that callers may dereference in.Body without a test of
// their own.
std::optional<HttpResponse> CheckIssueCommentBody(const IssueCommentInput& in, std::string_view doc) {
  if (!in.Body) return MissingMembers({"body"}, doc);
  return CheckBody(*in.Body, "IssueComment", doc);
}

HttpResponse Created(std::string body, std::string location) {
  HttpResponse res = JsonResponse(201, std::move(body));
  res.headers.emplace_back("Location", std::move(location));
  return res;
}

HttpResponse CreateReviewComment(FakeState& state, const RestContext& ctx, PullRequest& pr, const HttpRequest& req) {
  constexpr std::string_view doc = kDocCreateReviewComment;
  ReviewCommentInput in;
  // Text that is not JSON is answered with 400, a member of the wrong kind, such as "line":"10",
  // with 422.
  if (auto bad = DecodeBody(req.body, in, doc)) return *bad;
  bool file_level = in.SubjectType.value_or("") == "file";
  // The order of these tests is the order in which the answer names the members, so commit_id
  // comes before line.
  std::vector<std::string_view> missing;
  if (!in.Body) missing.push_back("body");
  if (!in.CommitID) missing.push_back("commit_id");
  if (!in.Path) missing.push_back("path");
  if (!in.Line && !file_level) missing.push_back("line");
  // An empty list yields no response. Past this point Body, CommitID and Path are set, and Line is
  // too unless the comment is file-level, which the dereferences below rely on.
  if (auto bad = MissingMembers(missing, doc)) return *bad;
  if (auto bad = CheckBody(*in.Body, "PullRequestReviewComment", doc)) return *bad;

  auto entry = [](std::string_view field, std::string_view message) {
    return ValidationEntry("PullRequestReviewComment", "custom", field, message);
  };
  // HeadSHA is kept apart from the earlier commits, so both are searched. The comparison is exact:
  // "abc" does not match a head of "abc123".
  bool known_commit = *in.CommitID == pr.HeadSHA || std::ranges::find(pr.Commits, *in.CommitID) != pr.Commits.end();
  if (!known_commit) {
    return ValidationFailed(
        {entry("pull_request_review_thread.end_commit_oid",
               "pull_request_review_thread.end_commit_oid is not part of the pull request"),
         ValidationEntry("PullRequestReviewComment", "missing_field", "pull_request_review_thread.diff_hunk", "")},
        doc);
  }
  if (!InDiff(pr, *in.Path, 0)) {
    return ValidationFailed(
        {entry("pull_request_review_thread.path", "pull_request_review_thread.path could not be resolved")}, doc);
  }
  int64_t line = file_level ? 0 : *in.Line;
  // Only the head side is modelled: a comment on the base side finds no line.
  auto right = [](const std::optional<std::string>& side) { return !side || EqualFold(*side, "RIGHT"); };
  // A side that was not sent counts as RIGHT, and case does not matter.
  if (!file_level && (!InDiff(pr, *in.Path, line) || !right(in.Side))) {
    return ValidationFailed(
        {entry("pull_request_review_thread.line", "pull_request_review_thread.line must be part of the diff")}, doc);
  }
  int64_t start_line = in.StartLine.value_or(0);
  if (in.StartLine && !file_level && (!InOneHunk(pr, *in.Path, start_line, line) || !right(in.StartSide))) {
    return ValidationFailed({entry("pull_request_review_thread.start_line",
                                   "pull_request_review_thread.start_line must be part of the same hunk as the line")},
                            doc);
  }

  // IDs are drawn after the last check, so a refused request uses none up.
  ReviewComment comment{.ID = NewID(state), .Author = ctx.login, .Body = *in.Body};
  // The reference into the vector stays valid because nothing else is appended to ReviewThreads
  // before the answer is built.
  ReviewThread& thread = pr.ReviewThreads.emplace_back();
  thread.ID = NodeID("PRRT", comment.ID);
  thread.Path = *in.Path;
  thread.Line = line;
  thread.StartLine = start_line;
  thread.CommitID = *in.CommitID;
  thread.Comments.push_back(comment);
  // Goes into the answer only; it is not stored with the thread.
  int64_t review_id = NewID(state);
  return Created(ReviewCommentJSON(ctx, pr, thread, comment, review_id),
                 Sprint(RepoURL(ctx, pr), "/pulls/comments/", comment.ID));
}

HttpResponse CreateIssueComment(FakeState& state, const RestContext& ctx, PullRequest& pr, const HttpRequest& req) {
  constexpr std::string_view doc = kDocCreateComment;
  IssueCommentInput in;
  if (auto bad = DecodeBody(req.body, in, doc)) return *bad;
  if (auto bad = CheckIssueCommentBody(in, doc)) return *bad;
  // The author is the token's account, not something the body can choose. The reference holds
  // until the return, as nothing is appended in between.
  IssueComment& c =
      pr.IssueComments.emplace_back(IssueComment{.ID = NewID(state), .Author = ctx.login, .Body = *in.Body});
  return Created(IssueCommentJSON(ctx, pr, c), Sprint(RepoURL(ctx, pr), "/issues/comments/", c.ID));
}

HttpResponse UpdateIssueComment(const RestContext& ctx, PullRequest& pr, IssueComment& c, const HttpRequest& req) {
  constexpr std::string_view doc = kDocUpdateComment;
  IssueCommentInput in;
  if (auto bad = DecodeBody(req.body, in, doc)) return *bad;
  if (auto bad = CheckIssueCommentBody(in, doc)) return *bad;
  // Only the text is replaced; the comment keeps its ID and author.
  c.Body = *in.Body;
  return JsonResponse(200, IssueCommentJSON(ctx, pr, c));
}

// The earlier commits, oldest first, then the head; at most
// kMaxListedCommits of them.
HttpResponse ListPullCommits(const RestContext& ctx, const PullRequest& pr, const HttpRequest& req) {
  // The + 1 is the head. Two earlier commits give 3 entries, index 2 being the head; 300 give
  // min(301, 250) = 250, so the head and the newest earlier commits drop out.
  const size_t total = std::min(pr.Commits.size() + 1, kMaxListedCommits);
  return PagedList(ctx, req, static_cast<int64_t>(total),
                   [&](size_t i) { return CommitJSON(ctx, pr, i < pr.Commits.size() ? pr.Commits[i] : pr.HeadSHA); });
}

HttpResponse ListIssueComments(const RestContext& ctx, const PullRequest& pr, const HttpRequest& req) {
  return PagedList(ctx, req, static_cast<int64_t>(pr.IssueComments.size()),
                   [&](size_t i) { return IssueCommentJSON(ctx, pr, pr.IssueComments[i]); });
}

}  // namespace

HttpResponse HandleRest(FakeState& state, const RestContext& ctx, const HttpRequest& req,
                        const std::vector<std::string>& segments) {
  // Has to come before the length check, or paths of fewer than five segments would end in 404
  // without being offered to it.
  if (auto listed = AnswerPullList(state, ctx, req, segments)) return *listed;
  const std::string& m = req.method;
  const size_t n = segments.size();
  // Makes segments[0] to segments[4] valid for the rest of the function. The length is tested
  // first so that a short path is not indexed.
  if (n < 5 || segments[0] != "repos") return NotFound(kDocRest);
  const std::string& owner = segments[1];
  const std::string& repo = segments[2];
  const std::string& kind = segments[3];
  // Empty for text such as "x7" or "comments"; the branches below use that to tell a number from a
  // word.
  std::optional<int64_t> number = ParseNumber(segments[4]);

  if (kind == "pulls" && number) {
    // May be null. The null test sits inside each matched route, so that an unknown pull request
    // is answered with that route's own documentation URL.
    PullRequest* pr = FindPull(state, owner, repo, *number);
    if (n == 5 && m == "GET") return pr ? JsonResponse(200, PullJSON(ctx, *pr)) : NotFound(kDocGetPull);
    if (n == 6 && segments[5] == "comments" && m == "POST") {
      return pr ? CreateReviewComment(state, ctx, *pr, req) : NotFound(kDocCreateReviewComment);
    }
    if (n == 6 && segments[5] == "files" && m == "GET")
      return pr ? ListPullFiles(ctx, *pr, req) : NotFound(kDocListFiles);
    if (n == 6 && segments[5] == "commits" && m == "GET") {
      return pr ? ListPullCommits(ctx, *pr, req) : NotFound(kDocListCommits);
    }
    if (n == 6 && segments[5] == "reviews" && m == "POST") {
      return pr ? CreateReview(state, ctx, *pr, req) : NotFound(kDocCreateReview);
    }
  }
  if (kind == "issues" && number && n == 6 && segments[5] == "comments") {
    PullRequest* pr = FindPull(state, owner, repo, *number);
    if (m == "GET") return pr ? ListIssueComments(ctx, *pr, req) : NotFound(kDocListComments);
    if (m == "POST") return pr ? CreateIssueComment(state, ctx, *pr, req) : NotFound(kDocCreateComment);
  }
  if (kind == "issues" && segments[4] == "comments" && n == 6) {
    std::optional<int64_t> id = ParseNumber(segments[5]);
    PullRequest* pr = nullptr;
    // pr is filled in by the lookup and is dereferenced below only when c is not null.
    IssueComment* c = id ? FindIssueComment(state, owner, repo, *id, &pr) : nullptr;
    if (m == "GET") return c ? JsonResponse(200, IssueCommentJSON(ctx, *pr, *c)) : NotFound(kDocGetComment);
    // GitHub documents PATCH only; POST here is a route it does not have.
    if (m == "PATCH") return c ? UpdateIssueComment(ctx, *pr, *c, req) : NotFound(kDocUpdateComment);
  }
  // A known path with another method also ends here, so it gets 404 and not 405.
  return NotFound(kDocRest);
}

}  // namespace nw::fake_github
