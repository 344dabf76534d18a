/*
 * Renders the fake's objects as GitHub REST JSON, each public function but RepoURL returning one
 * finished object as text. Nested users and branches are rendered by their own functions and
 * spliced in with Raw, while plain values go through the typed builder calls. API links start at
 * ctx.api_base and page links at ctx.web_base, so the context alone decides where they point.
 * Nothing here keeps state between calls.
 */
#include "fake_github/rest_json.h"

#include <cctype>
#include <cstdint>

#include "base/format.h"
#include "base/json_writer.h"
#include "base/percent.h"

namespace nw::fake_github {

namespace {

// The fake keeps no clock; every object carries the same time stamp.
constexpr std::string_view kTimestamp = "2024-01-01T00:00:00Z";

// Decides from the login's ending alone: "x[bot]" is a bot, "nw-bot" is not. UserJSON takes both
// the node ID prefix and the type from it, so the two agree.
bool IsBot(std::string_view login) { return login.ends_with("[bot]"); }

}  // namespace

// Owner and name are encoded one by one, so the slashes between them stay separators.
std::string RepoURL(const RestContext& ctx, const PullRequest& pr) {
  return Sprint(ctx.api_base, "/repos/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo));
}

// The result is JSON text even for an empty login, so callers must not insert it with String,
// which would turn null into a quoted text. The ID is derived from the login, as no account record
// is passed in.
std::string UserJSON(const RestContext& ctx, std::string_view login) {
  if (login.empty()) return "null";  // a deleted account ("ghost")
  int64_t id = StableID(login);
  JsonBuilder b;
  b.BeginObject()
      .Key("login")
      .String(login)
      .Key("id")
      .Int(id)
      .Key("node_id")
      .String(NodeID(IsBot(login) ? "BOT" : "U", id))
      .Key("url")
      .String(Sprint(ctx.api_base, "/users/", PercentEncode(login)))
      .Key("html_url")
      .String(Sprint(ctx.web_base, "/", PercentEncode(login)))
      .Key("type")
      .String(IsBot(login) ? "Bot" : "User")
      .Key("site_admin")
      .Bool(false)
      .EndObject();
  return b.Take();
}

namespace {

// Serves both ends of a pull request. Owner "a-contributor" and ref "patch-1" give the label
// "a-contributor:patch-1", and the owner doubles as the branch's user.
std::string BranchJSON(const RestContext& ctx, std::string_view owner, std::string_view ref, std::string_view sha) {
  JsonBuilder b;
  b.BeginObject()
      .Key("label")
      .String(Sprint(owner, ":", ref))
      .Key("ref")
      .String(ref)
      .Key("sha")
      .String(sha)
      .Key("user")
      .Raw(UserJSON(ctx, owner))
      .EndObject();
  return b.Take();
}

}  // namespace

// The head uses HeadOwner, which differs from Owner for a fork, while the base uses the
// repository's Owner. Without commits, base.sha becomes forty zeros, which also avoids calling
// front() on an empty list.
std::string PullJSON(const RestContext& ctx, const PullRequest& pr) {
  std::string repo_url = RepoURL(ctx, pr);
  std::string html =
      Sprint(ctx.web_base, "/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo), "/pull/", pr.Number);
  // The base commit is not modelled; the first earlier commit stands in for it.
  std::string base_sha = pr.Commits.empty() ? std::string(40, '0') : pr.Commits.front();
  JsonBuilder b;
  b.BeginObject()
      .Key("url")
      .String(Sprint(repo_url, "/pulls/", pr.Number))
      .Key("id")
      .Int(pr.ID)
      .Key("node_id")
      .String(NodeID("PR", pr.ID))
      .Key("html_url")
      .String(html)
      .Key("diff_url")
      .String(html + ".diff")
      .Key("issue_url")
      .String(Sprint(repo_url, "/issues/", pr.Number))
      .Key("number")
      .Int(pr.Number)
      .Key("state")
      .String(pr.State)
      .Key("locked")
      .Bool(false)
      .Key("title")
      .String(pr.Title)
      .Key("user")
      .Raw(UserJSON(ctx, pr.Author))
      .Key("body")
      .Null()
      .Key("created_at")
      .String(kTimestamp)
      .Key("updated_at")
      .String(kTimestamp)
      .Key("closed_at")
      .Null()
      .Key("merged_at")
      .Null()
      .Key("draft")
      .Bool(false)
      .Key("commits_url")
      .String(Sprint(repo_url, "/pulls/", pr.Number, "/commits"))
      .Key("review_comments_url")
      .String(Sprint(repo_url, "/pulls/", pr.Number, "/comments"))
      .Key("comments_url")
      .String(Sprint(repo_url, "/issues/", pr.Number, "/comments"))
      .Key("head")
      .Raw(BranchJSON(ctx, pr.HeadOwner, pr.HeadRef, pr.HeadSHA))
      .Key("base")
      .Raw(BranchJSON(ctx, pr.Owner, pr.BaseRef, base_sha))
      .Key("author_association")
      .String("OWNER")
      .Key("merged")
      .Bool(false)
      .Key("comments")
      .Int(static_cast<int64_t>(pr.IssueComments.size()))
      .Key("review_comments")
      .Int(0)
      .Key("changed_files")
      .Int(static_cast<int64_t>(ChangedPaths(pr).size()))
      .EndObject();
  return b.Take();
}

// The pull request supplies the repository and the author; sha is not looked up in pr.Commits, so
// checking it is up to the caller.
std::string CommitJSON(const RestContext& ctx, const PullRequest& pr, std::string_view sha) {
  std::string repo_url = RepoURL(ctx, pr);
  JsonBuilder b;
  b.BeginObject()
      .Key("url")
      .String(Sprint(repo_url, "/commits/", sha))
      .Key("sha")
      .String(sha)
      .Key("node_id")
      .String(NodeID("C", StableID(sha)))
      .Key("html_url")
      .String(Sprint(ctx.web_base, "/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo), "/commit/", sha))
      .Key("commit")
      .BeginObject()
      .Key("message")
      .String(Sprint("Commit ", sha))
      .EndObject()
      .Key("author")
      .Raw(UserJSON(ctx, pr.Author))
      .EndObject();
  return b.Take();
}

// The API address names the comment without its pull request, the page address goes through it:
// comment 7 on number 3 gives /issues/comments/7 and /pull/3#issuecomment-7.
std::string IssueCommentJSON(const RestContext& ctx, const PullRequest& pr, const IssueComment& c) {
  std::string repo_url = RepoURL(ctx, pr);
  JsonBuilder b;
  b.BeginObject()
      .Key("url")
      .String(Sprint(repo_url, "/issues/comments/", c.ID))
      .Key("html_url")
      .String(Sprint(ctx.web_base, "/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo), "/pull/", pr.Number,
                     "#issuecomment-", c.ID))
      .Key("issue_url")
      .String(Sprint(repo_url, "/issues/", pr.Number))
      .Key("id")
      .Int(c.ID)
      .Key("node_id")
      .String(NodeID("IC", c.ID))
      .Key("user")
      .Raw(UserJSON(ctx, c.Author))
      .Key("created_at")
      .String(kTimestamp)
      .Key("updated_at")
      .String(kTimestamp)
      .Key("author_association")
      .String("CONTRIBUTOR")
      .Key("body")
      .String(c.Body)
      .EndObject();
  return b.Take();
}

// Path, commit and lines come from the thread, so comments of one thread report the same place;
// ID, author and body come from the comment. review_id is passed through as given.
std::string ReviewCommentJSON(const RestContext& ctx, const PullRequest& pr, const ReviewThread& thread,
                              const ReviewComment& c, int64_t review_id) {
  std::string repo_url = RepoURL(ctx, pr);
  std::string self = Sprint(repo_url, "/pulls/comments/", c.ID);
  std::string html = Sprint(ctx.web_base, "/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo), "/pull/",
                            pr.Number, "#discussion_r", c.ID);
  std::string pull_url = Sprint(repo_url, "/pulls/", pr.Number);
  auto line_or_null = [](JsonBuilder& b, int64_t v) -> JsonBuilder& { return v > 0 ? b.Int(v) : b.Null(); };
  JsonBuilder b;
  b.BeginObject()
      .Key("url")
      .String(self)
      .Key("pull_request_review_id")
      .Int(review_id)
      .Key("id")
      .Int(c.ID)
      .Key("node_id")
      .String(NodeID("PRRC", c.ID))
      .Key("diff_hunk")
      .String(Sprintf("@@ -%d,1 +%d,1 @@", thread.Line, thread.Line))
      .Key("path")
      .String(thread.Path)
      .Key("commit_id")
      .String(thread.CommitID)
      .Key("original_commit_id")
      .String(thread.CommitID)
      .Key("user")
      .Raw(UserJSON(ctx, c.Author))
      .Key("body")
      .String(c.Body)
      .Key("created_at")
      .String(kTimestamp)
      .Key("updated_at")
      .String(kTimestamp)
      .Key("html_url")
      .String(html)
      .Key("pull_request_url")
      .String(pull_url)
      .Key("author_association")
      .String("CONTRIBUTOR");
  // _links stays open across the next three statements, and each link closes its own object; the
  // EndObject after them closes _links, so later keys land on the comment itself.
  b.Key("_links").BeginObject();
  b.Key("self").BeginObject().Key("href").String(self).EndObject();
  b.Key("html").BeginObject().Key("href").String(html).EndObject();
  b.Key("pull_request").BeginObject().Key("href").String(pull_url).EndObject();
  b.EndObject();
  // The current and original members read the same thread fields, so they are equal here.
  b.Key("start_line");
  line_or_null(b, thread.StartLine);
  b.Key("original_start_line");
  line_or_null(b, thread.StartLine);
  b.Key("start_side");
  // The start side goes with the start line: without one, both are null.
  if (thread.StartLine > 0)
    b.String("RIGHT");
  else
    b.Null();
  b.Key("line");
  line_or_null(b, thread.Line);
  b.Key("original_line");
  line_or_null(b, thread.Line);
  b.Key("side").String("RIGHT");
  // A thread whose Line is 0 counts as one on the whole file: line is null and subject_type is
  // "file".
  b.Key("subject_type").String(thread.Line > 0 ? "line" : "file");
  b.EndObject();
  return b.Take();
}

}  // namespace nw::fake_github
