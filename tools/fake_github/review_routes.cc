/*
 * Serves the changed-files listing of a pull request and the creation of reviews on it. For the
 * listing, PatchFor picks or builds one patch per path, FileJSON turns it into a diff entry, and
 * ListPullFiles maps page indexes onto those entries. CreateReview decodes the body into
 * ReviewInput and DraftInput, runs its checks on the review and on each comment, and only then
 * appends to the PullRequest. That order is what keeps a refused review from leaving a partial one
 * behind.
 */
#include "fake_github/review_routes.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "base/format.h"
#include "base/json_writer.h"
#include "base/percent.h"
#include "base/strings.h"
#include "fake_github/rest_input.h"

namespace nw::fake_github {

namespace {

constexpr std::string_view kDocCreateReview =
    "https://docs.github.com/rest/pulls/reviews#create-a-review-for-a-pull-request";

// One element of "comments" in a review request.
struct DraftInput {
  // The members are optional so that an absent one differs from an empty one: no "body" is
  // reported as a missing member, while "body": "" reaches PlacementError and is refused as blank.
  std::optional<std::string> Path;
  std::optional<std::string> Body;
  std::optional<int64_t> Line;
  std::optional<std::string> Side;
  std::optional<int64_t> StartLine;
  std::optional<std::string> StartSide;
  // Decoded only so that PlacementError can refuse it by name; nothing places a comment with it.
  std::optional<int64_t> Position;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<DraftInput>("DraftInput")
                                          .Field("StartSide", &DraftInput::StartSide, "start_side")
                                          .Field("Path", &DraftInput::Path, "path")
                                          .Field("Body", &DraftInput::Body, "body")
                                          .Field("Line", &DraftInput::Line, "line")
                                          .Field("Side", &DraftInput::Side, "side")
                                          .Field("StartLine", &DraftInput::StartLine, "start_line")
                                          .Field("Position", &DraftInput::Position, "position")
                                          .Build();
    return d;
  }
};

// The body of a review request.
struct ReviewInput {
  // When absent, CreateReview takes the head commit of the pull request.
  std::optional<std::string> CommitID;
  std::optional<std::string> Body;
  std::optional<std::string> Event;
  // A plain vector, unlike the members above: a request without "comments" leaves it empty and
  // yields a review with no threads.
  std::vector<DraftInput> Comments;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<ReviewInput>("ReviewInput")
                                          .Field("CommitID", &ReviewInput::CommitID, "commit_id")
                                          .Field("Body", &ReviewInput::Body, "body")
                                          .Field("Event", &ReviewInput::Event, "event")
                                          .Field("Comments", &ReviewInput::Comments, "comments")
                                          .Build();
    return d;
  }
};

// The review endpoint's 422: "errors" holds plain texts.
HttpResponse Unprocessable(const std::string& error) {
  JsonBuilder b;
  b.BeginObject()
      .Key("message")
      .String("Unprocessable Entity")
      .Key("errors")
      .BeginArray()
      .String(error)
      .EndArray()
      .Key("documentation_url")
      .String(kDocCreateReview)
      .Key("status")
      .String("422")
      .EndObject();
  // The status appears twice, as the HTTP code and as the string "422" in the body; change both
  // together.
  return JsonResponse(422, b.Take());
}

// Why a comment cannot be placed, in GitHub's words, or nullopt.
std::optional<std::string> PlacementError(const PullRequest& pr, const DraftInput& c) {
  // Expects Path and Body to be set, as CreateReview checks them with MissingMembers before
  // calling. The first reason found wins, so a comment with a position is refused for that even if
  // it has no line either.
  if (c.Position) return "the fake places review comments by line only, not by position";
  const bool right = !c.Side || EqualFold(*c.Side, "RIGHT");
  // Asked before the line checks so that a file outside the diff gets the message about its path,
  // not the one about its line.
  if (!InDiff(pr, *c.Path, 0)) {
    return "Pull request review thread path could not be resolved and Pull request review thread diff hunk "
           "can't be blank";
  }
  // A missing line, the base side and a line outside the diff share one message. Testing c.Line
  // first also guards the dereference here and in the start line check below.
  if (!c.Line || !right || !InDiff(pr, *c.Path, *c.Line)) {
    return "Pull request review thread line must be part of the diff and Pull request review thread diff hunk "
           "can't be blank";
  }
  if (c.StartLine &&
      (!InOneHunk(pr, *c.Path, *c.StartLine, *c.Line) || (c.StartSide && !EqualFold(*c.StartSide, "RIGHT")))) {
    return "Pull request review thread start line must be part of the same hunk as the line.";
  }
  if (c.Body->empty()) return "Body can't be blank";
  if (CharCount(*c.Body) > kMaxBodyChars) return "Body is too long (maximum is 65536 characters)";
  return std::nullopt;
}

std::string ReviewJSON(const RestContext& ctx, const PullRequest& pr, const Review& r) {
  const std::string pull_url = Sprint(RepoURL(ctx, pr), "/pulls/", pr.Number);
  const std::string html = Sprint(ctx.web_base, "/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo), "/pull/",
                                  pr.Number, "#pullrequestreview-", r.ID);
  JsonBuilder b;
  b.BeginObject()
      .Key("id")
      .Int(r.ID)
      .Key("node_id")
      .String(NodeID("PRR", r.ID))
      .Key("user")
      .Raw(UserJSON(ctx, r.Author))
      .Key("body")
      .String(r.Body)
      .Key("state")
      .String(r.State)
      .Key("html_url")
      .String(html)
      .Key("pull_request_url")
      .String(pull_url);
  b.Key("_links").BeginObject();
  b.Key("html").BeginObject().Key("href").String(html).EndObject();
  b.Key("pull_request").BeginObject().Key("href").String(pull_url).EndObject();
  b.EndObject();
  // A constant time keeps the answer the same from run to run.
  b.Key("submitted_at")
      .String("2024-01-01T00:00:00Z")
      .Key("commit_id")
      .String(r.CommitID)
      .Key("author_association")
      .String("CONTRIBUTOR")
      .EndObject();
  return b.Take();
}

std::string FileJSON(const RestContext& ctx, const PullRequest& pr, const std::string& path, const std::string& patch) {
  int64_t additions = 0, deletions = 0;
  for (size_t start = 0; start < patch.size();) {
    // The last line has no newline after it, so find gives npos and min turns that into the patch
    // size; end + 1 then ends the loop. Hunk headers start with '@' and context lines with a
    // space, so neither is counted.
    size_t end = std::min(patch.find('\n', start), patch.size());
    if (patch[start] == '+') ++additions;
    if (patch[start] == '-') ++deletions;
    start = end + 1;
  }
  const std::string escaped = PercentEncode(path);
  // A 40-digit blob id that is stable for the file at the head commit.
  std::string sha = std::to_string(StableID(path + pr.HeadSHA));
  // Pads on the left to 40 characters. The subtraction is unsigned, so it relies on the number
  // having no more than 40 digits.
  sha.insert(0, 40 - sha.size(), '0');
  const std::string blob = Sprint(ctx.web_base, "/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo));
  JsonBuilder b;
  b.BeginObject()
      .Key("sha")
      .String(sha)
      .Key("filename")
      .String(path)
      .Key("status")
      .String("modified")
      .Key("additions")
      .Int(additions)
      .Key("deletions")
      .Int(deletions)
      .Key("changes")
      .Int(additions + deletions)
      .Key("blob_url")
      .String(Sprint(blob, "/blob/", pr.HeadSHA, "/", escaped))
      .Key("raw_url")
      .String(Sprint(blob, "/raw/", pr.HeadSHA, "/", escaped))
      .Key("contents_url")
      .String(Sprint(RepoURL(ctx, pr), "/contents/", escaped, "?ref=", pr.HeadSHA));
  // An empty patch drops the key altogether instead of sending "", and both counts above are then
  // 0.
  if (!patch.empty()) b.Key("patch").String(patch);
  b.EndObject();
  return b.Take();
}

}  // namespace

std::string PatchFor(const PullRequest& pr, const std::string& path) {
  // A seeded patch wins over the diff lines even when it is empty, which is how a file can be
  // listed without a patch.
  if (auto it = pr.Patches.find(path); it != pr.Patches.end()) return it->second;
  auto it = pr.Diff.find(path);
  if (it == pr.Diff.end()) return "";
  // The set sorts the lines and removes duplicates, which the search for runs below depends on.
  // Numbers of 0 or less are left out.
  std::set<int64_t> lines;
  for (int64_t l : it->second) {
    if (l > 0) lines.insert(l);
  }
  std::string patch;
  int64_t added = 0;  // lines added by earlier hunks, which shift the base side
  for (auto l = lines.begin(); l != lines.end();) {
    const int64_t first = *l;
    int64_t last = first;
    for (++l; l != lines.end() && *l == last + 1; ++l) last = *l;
    const int64_t count = last - first + 1;
    if (!patch.empty()) patch += '\n';
    // The base start is the line after which the run is inserted, counted without earlier
    // additions. For the run at 20 after three added lines it is 20 - 1 - 3 = 16, giving "@@ -16,0
    // +20,1 @@".
    patch += Sprintf("@@ -%d,0 +%d,%d @@", first - 1 - added, first, count);
    for (int64_t n = first; n <= last; ++n) patch += Sprintf("\n+line %d", n);
    added += count;
  }
  return patch;
}

HttpResponse ListPullFiles(const RestContext& ctx, const PullRequest& pr, const HttpRequest& req) {
  const std::vector<std::string> paths = ChangedPaths(pr);
  // The cap covers paths and repeated entries together: 3005 paths and one repeated entry give
  // 3000, so the repeated one is not reached.
  const size_t total = std::min(paths.size() + pr.RepeatedFiles.size(), kMaxListedFiles);
  return PagedList(ctx, req, static_cast<int64_t>(total), [&](size_t i) {
    if (i < paths.size()) return FileJSON(ctx, pr, paths[i], PatchFor(pr, paths[i]));
    // Indexes past the paths continue into RepeatedFiles, and each of those entries brings its own
    // patch instead of asking PatchFor.
    const RepeatedFile& again = pr.RepeatedFiles[i - paths.size()];
    return FileJSON(ctx, pr, again.Path, again.Patch);
  });
}

HttpResponse CreateReview(FakeState& state, const RestContext& ctx, PullRequest& pr, const HttpRequest& req) {
  constexpr std::string_view doc = kDocCreateReview;
  ReviewInput in;
  if (auto bad = DecodeBody(req.body, in, doc)) return *bad;
  if (!in.Event) return Unprocessable("the fake keeps no pending reviews: give an event");
  const std::string& event = *in.Event;
  std::string review_state;
  // The event is matched with its exact case, unlike the side of a comment, and maps to the
  // different word that the stored review carries as its state.
  if (event == "COMMENT") {
    review_state = "COMMENTED";
  } else if (event == "APPROVE") {
    review_state = "APPROVED";
  } else if (event == "REQUEST_CHANGES") {
    review_state = "CHANGES_REQUESTED";
  } else {
    return GithubError(
        422,
        Sprintf("Invalid request.\n\nFor 'properties/event', %q is not one of [\"APPROVE\", \"REQUEST_CHANGES\", "
                "\"COMMENT\"].",
                event),
        doc);
  }
  const std::string body = in.Body.value_or("");
  // Only an approval may come without a body. Comments in the request do not make up for a missing
  // one.
  if (event != "APPROVE" && body.empty()) return Unprocessable("Body can't be blank");
  if (CharCount(body) > kMaxBodyChars) return Unprocessable("Body is too long (maximum is 65536 characters)");
  // Commenting on one's own pull request stays allowed; the other two events are refused when the
  // author matches the login, ignoring case.
  if (event != "COMMENT" && EqualFold(pr.Author, ctx.login)) {
    return Unprocessable(event == "APPROVE" ? "Can not approve your own pull request"
                                            : "Can not request changes on your own pull request");
  }
  // The head or any listed commit will do. The commit is only recorded: comments are placed
  // against the same diff whichever one is named.
  const std::string commit = in.CommitID.value_or(pr.HeadSHA);
  if (commit != pr.HeadSHA && std::ranges::find(pr.Commits, commit) == pr.Commits.end()) {
    return Unprocessable("Commit id is not part of the pull request");
  }
  // This loop only checks. Creating threads in it would leave those of earlier comments behind
  // when a later one is refused.
  for (const DraftInput& c : in.Comments) {
    std::vector<std::string_view> missing;
    if (!c.Path) missing.push_back("path");
    if (!c.Body) missing.push_back("body");
    if (auto bad = MissingMembers(missing, doc)) return *bad;
    // One comment that does not fit fails the whole review.
    if (auto why = PlacementError(pr, c)) return Unprocessable(*why);
  }

  // The reference is used again for the answer, so nothing may be added to pr.Reviews before then.
  // The loop below grows only pr.ReviewThreads.
  Review& review = pr.Reviews.emplace_back(
      Review{.ID = NewID(state), .Author = ctx.login, .Body = body, .State = review_state, .CommitID = commit});
  for (const DraftInput& c : in.Comments) {
    ReviewComment comment{.ID = NewID(state), .Author = ctx.login, .Body = *c.Body};
    ReviewThread& thread = pr.ReviewThreads.emplace_back();
    // The thread has no number of its own; its node id comes from the id of its first comment.
    thread.ID = NodeID("PRRT", comment.ID);
    thread.Path = *c.Path;
    // Path, Line and Body can be dereferenced here because the checking loop has refused every
    // comment that lacks one.
    thread.Line = *c.Line;
    // A StartLine of 0 stands for a comment on a single line.
    thread.StartLine = c.StartLine.value_or(0);
    thread.CommitID = commit;
    thread.Comments.push_back(comment);
  }
  return JsonResponse(200, ReviewJSON(ctx, pr, review));
}

}  // namespace nw::fake_github
