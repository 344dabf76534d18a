#include "fake_github/rest_routes.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/json_writer.h"

namespace nw::fake_github {

namespace {

constexpr std::string_view kDocRest = "https://docs.github.com/rest";
constexpr std::string_view kDocGetPull = "https://docs.github.com/rest/pulls/pulls#get-a-pull-request";
constexpr std::string_view kDocCreateReviewComment =
    "https://docs.github.com/rest/pulls/comments#create-a-review-comment-for-a-pull-request";
constexpr std::string_view kDocListComments = "https://docs.github.com/rest/issues/comments#list-issue-comments";
constexpr std::string_view kDocCreateComment = "https://docs.github.com/rest/issues/comments#create-an-issue-comment";
constexpr std::string_view kDocGetComment = "https://docs.github.com/rest/issues/comments#get-an-issue-comment";
constexpr std::string_view kDocUpdateComment = "https://docs.github.com/rest/issues/comments#update-an-issue-comment";

// GitHub refuses comment bodies longer than this many characters.
constexpr size_t kMaxBodyChars = 65536;

// The members of a review-comment request that the fake looks at.
struct ReviewCommentInput {
  std::optional<std::string> Body;
  std::optional<std::string> CommitID;
  std::optional<std::string> Path;
  std::optional<int64_t> Line;
  std::optional<int64_t> StartLine;
  std::optional<std::string> SubjectType;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<ReviewCommentInput>("ReviewCommentInput")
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

std::optional<int64_t> ParseNumber(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

HttpResponse NotFound(std::string_view doc) { return GithubError(404, "Not Found", doc); }

// Decodes a request body the way GitHub reports problems with it: 400 for
// text that is not JSON, 422 for members of the wrong kind.
template <class T>
std::optional<HttpResponse> DecodeBody(const std::string& body, T& out, std::string_view doc) {
  std::string_view text = body.empty() ? std::string_view("{}") : std::string_view(body);
  if (Status s = DecodeJSON(text, out); !s) {
    if (!ValidateJSON(text)) return GithubError(400, "Problems parsing JSON", doc);
    return GithubError(422, "Invalid request.\n\n" + s.error().Text(), doc);
  }
  return std::nullopt;
}

// The 422 for required members that are absent, or nullopt.
std::optional<HttpResponse> MissingMembers(const std::vector<std::string_view>& missing, std::string_view doc) {
  if (missing.empty()) return std::nullopt;
  std::string message = "Invalid request.\n";
  for (std::string_view name : missing) message += Sprintf("\n%q wasn't supplied.", name);
  return GithubError(422, message, doc);
}

size_t CharCount(std::string_view s) {
  return static_cast<size_t>(std::ranges::count_if(s, [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// The 422s GitHub gives a comment body that is empty or too long.
std::optional<HttpResponse> CheckBody(std::string_view body, std::string_view resource, std::string_view doc) {
  if (body.empty()) return ValidationFailed({ValidationEntry(resource, "missing_field", "body", "")}, doc);
  if (CharCount(body) > kMaxBodyChars) {
    return ValidationFailed(
        {ValidationEntry(resource, "unprocessable", "data", "Body is too long (maximum is 65536 characters)")}, doc);
  }
  return std::nullopt;
}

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
  if (auto bad = DecodeBody(req.body, in, doc)) return *bad;
  bool file_level = in.SubjectType.value_or("") == "file";
  std::vector<std::string_view> missing;
  if (!in.Body) missing.push_back("body");
  if (!in.CommitID) missing.push_back("commit_id");
  if (!in.Path) missing.push_back("path");
  if (!in.Line && !file_level) missing.push_back("line");
  if (auto bad = MissingMembers(missing, doc)) return *bad;
  if (auto bad = CheckBody(*in.Body, "PullRequestReviewComment", doc)) return *bad;

  auto entry = [](std::string_view field, std::string_view message) {
    return ValidationEntry("PullRequestReviewComment", "custom", field, message);
  };
  bool known_commit = *in.CommitID == pr.HeadSHA || std::ranges::find(pr.Commits, *in.CommitID) != pr.Commits.end();
  if (!known_commit) {
    return ValidationFailed({entry("pull_request_review_thread.end_commit_oid",
                                   "pull_request_review_thread.end_commit_oid is not part of the pull request"),
                             ValidationEntry("PullRequestReviewComment", "missing_field",
                                             "pull_request_review_thread.diff_hunk", "")},
                            doc);
  }
  if (!InDiff(pr, *in.Path, 0)) {
    return ValidationFailed(
        {entry("pull_request_review_thread.path", "pull_request_review_thread.path could not be resolved")}, doc);
  }
  int64_t line = file_level ? 0 : *in.Line;
  if (!file_level && !InDiff(pr, *in.Path, line)) {
    return ValidationFailed(
        {entry("pull_request_review_thread.line", "pull_request_review_thread.line must be part of the diff")}, doc);
  }
  int64_t start_line = in.StartLine.value_or(0);
  if (in.StartLine && !file_level && (start_line >= line || !InDiff(pr, *in.Path, start_line))) {
    return ValidationFailed({entry("pull_request_review_thread.start_line",
                                   "pull_request_review_thread.start_line must be part of the same hunk as the line")},
                            doc);
  }

  ReviewComment comment{.ID = NewID(state), .Author = ctx.login, .Body = *in.Body};
  ReviewThread& thread = pr.ReviewThreads.emplace_back();
  thread.ID = NodeID("PRRT", comment.ID);
  thread.Path = *in.Path;
  thread.Line = line;
  thread.StartLine = start_line;
  thread.CommitID = *in.CommitID;
  thread.Comments.push_back(comment);
  int64_t review_id = NewID(state);
  return Created(ReviewCommentJSON(ctx, pr, thread, comment, review_id),
                 Sprint(RepoURL(ctx, pr), "/pulls/comments/", comment.ID));
}

HttpResponse CreateIssueComment(FakeState& state, const RestContext& ctx, PullRequest& pr, const HttpRequest& req) {
  constexpr std::string_view doc = kDocCreateComment;
  IssueCommentInput in;
  if (auto bad = DecodeBody(req.body, in, doc)) return *bad;
  if (auto bad = CheckIssueCommentBody(in, doc)) return *bad;
  IssueComment& c = pr.IssueComments.emplace_back(IssueComment{.ID = NewID(state), .Author = ctx.login, .Body = *in.Body});
  return Created(IssueCommentJSON(ctx, pr, c), Sprint(RepoURL(ctx, pr), "/issues/comments/", c.ID));
}

HttpResponse UpdateIssueComment(const RestContext& ctx, PullRequest& pr, IssueComment& c, const HttpRequest& req) {
  constexpr std::string_view doc = kDocUpdateComment;
  IssueCommentInput in;
  if (auto bad = DecodeBody(req.body, in, doc)) return *bad;
  if (auto bad = CheckIssueCommentBody(in, doc)) return *bad;
  c.Body = *in.Body;
  return JsonResponse(200, IssueCommentJSON(ctx, pr, c));
}

// The query of a Link URL: the request's own parameters with page replaced.
std::string PageQuery(std::string_view query, int64_t page) {
  std::string out;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!pair.empty() && !pair.starts_with("page=") && pair != "page") out.append(pair).push_back('&');
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return Sprint(out, "page=", page);
}

HttpResponse ListIssueComments(const RestContext& ctx, const PullRequest& pr, const HttpRequest& req) {
  Target target = SplitTarget(req.target);
  std::map<std::string, std::string> params = QueryParams(target.query);
  int64_t per_page = 30, page = 1;
  if (auto v = ParseNumber(params["per_page"]); v && *v > 0) per_page = std::min<int64_t>(*v, 100);
  if (auto v = ParseNumber(params["page"]); v && *v > 0) page = *v;

  const int64_t total = static_cast<int64_t>(pr.IssueComments.size());
  const int64_t last = std::max<int64_t>(1, (total + per_page - 1) / per_page);
  JsonBuilder b;
  b.BeginArray();
  // Guards the multiplication against absurd page numbers.
  if (page <= last) {
    for (int64_t i = (page - 1) * per_page; i < std::min(total, page * per_page); ++i) {
      b.Raw(IssueCommentJSON(ctx, pr, pr.IssueComments[static_cast<size_t>(i)]));
    }
  }
  b.EndArray();
  HttpResponse res = JsonResponse(200, b.Take());
  if (last > 1) {
    std::string base = ctx.web_base + target.path + "?";
    std::vector<std::string> links;
    auto link = [&](int64_t p, std::string_view rel) {
      links.push_back(Sprintf("<%s%s>; rel=\"%s\"", base, PageQuery(target.query, p), rel));
    };
    if (page > 1) link(std::min(page - 1, last), "prev");
    if (page < last) link(page + 1, "next");
    if (page < last) link(last, "last");
    if (page > 1) link(1, "first");
    std::string value;
    for (const std::string& l : links) value += (value.empty() ? "" : ", ") + l;
    res.headers.emplace_back("Link", value);
  }
  return res;
}

}  // namespace

HttpResponse HandleRest(FakeState& state, const RestContext& ctx, const HttpRequest& req,
                        const std::vector<std::string>& segments) {
  const std::string& m = req.method;
  const size_t n = segments.size();
  if (n < 5 || segments[0] != "repos") return NotFound(kDocRest);
  const std::string& owner = segments[1];
  const std::string& repo = segments[2];
  const std::string& kind = segments[3];
  std::optional<int64_t> number = ParseNumber(segments[4]);

  if (kind == "pulls" && number) {
    PullRequest* pr = FindPull(state, owner, repo, *number);
    if (n == 5 && m == "GET") return pr ? JsonResponse(200, PullJSON(ctx, *pr)) : NotFound(kDocGetPull);
    if (n == 6 && segments[5] == "comments" && m == "POST") {
      return pr ? CreateReviewComment(state, ctx, *pr, req) : NotFound(kDocCreateReviewComment);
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
    IssueComment* c = id ? FindIssueComment(state, owner, repo, *id, &pr) : nullptr;
    if (m == "GET") return c ? JsonResponse(200, IssueCommentJSON(ctx, *pr, *c)) : NotFound(kDocGetComment);
    // GitHub documents PATCH only; POST here is a route it does not have.
    if (m == "PATCH") return c ? UpdateIssueComment(ctx, *pr, *c, req) : NotFound(kDocUpdateComment);
  }
  return NotFound(kDocRest);
}

}  // namespace nw::fake_github
