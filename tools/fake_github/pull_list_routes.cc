#include "fake_github/pull_list_routes.h"

#include <algorithm>
#include <map>

#include "base/format.h"
#include "base/json_writer.h"
#include "base/percent.h"
#include "base/strings.h"
#include "fake_github/rest_input.h"

namespace nw::fake_github {

namespace {

constexpr std::string_view kDocListPulls = "https://docs.github.com/rest/pulls/pulls#list-pull-requests";

std::string HeadOwner(const PullRequest& pr) { return pr.HeadOwner.empty() ? pr.Owner : pr.HeadOwner; }

std::string Branch(const RestContext& ctx, std::string_view owner, std::string_view repo, std::string_view ref,
                   std::string_view sha, bool fork) {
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
      .Key("repo")
      .BeginObject()
      .Key("full_name")
      .String(Sprint(owner, "/", repo))
      .Key("fork")
      .Bool(fork)
      .EndObject()
      .EndObject();
  return b.Take();
}

std::string SimplePullJSON(const RestContext& ctx, const PullRequest& pr) {
  std::string repo_url = RepoURL(ctx, pr);
  std::string head_owner = HeadOwner(pr);
  const std::string base_sha = pr.Commits.empty() ? std::string(40, '0') : pr.Commits.front();
  JsonBuilder b;
  b.BeginObject()
      .Key("url")
      .String(Sprint(repo_url, "/pulls/", pr.Number))
      .Key("id")
      .Int(pr.ID)
      .Key("node_id")
      .String(NodeID("PR", pr.ID))
      .Key("html_url")
      .String(Sprint(ctx.web_base, "/", PercentEncode(pr.Owner), "/", PercentEncode(pr.Repo), "/pull/", pr.Number))
      .Key("number")
      .Int(pr.Number)
      .Key("state")
      .String(pr.State)
      .Key("title")
      .String(pr.Title)
      .Key("user")
      .Raw(UserJSON(ctx, pr.Author))
      .Key("head")
      .Raw(Branch(ctx, head_owner, pr.Repo, pr.HeadRef, pr.HeadSHA, !EqualFold(head_owner, pr.Owner)))
      .Key("base")
      .Raw(Branch(ctx, pr.Owner, pr.Repo, pr.BaseRef, base_sha, false))
      .Key("draft")
      .Bool(false)
      .EndObject();
  return b.Take();
}

}  // namespace

std::optional<HttpResponse> AnswerPullList(const FakeState& state, const RestContext& ctx, const HttpRequest& req,
                                           const std::vector<std::string>& segments) {
  if (req.method != "GET" || segments.size() != 4 || segments[0] != "repos" || segments[3] != "pulls") {
    return std::nullopt;
  }
  const std::string& owner = segments[1];
  const std::string& repo = segments[2];
  if (!RepoExists(state, owner, repo)) return GithubError(404, "Not Found", kDocListPulls);
  std::map<std::string, std::string> params = QueryParams(SplitTarget(req.target).query);
  const std::string wanted_state = params["state"].empty() ? "open" : params["state"];
  const std::string& head = params["head"];
  const size_t colon = head.find(':');

  std::vector<const PullRequest*> listed;
  for (const PullRequest& pr : state.Pulls) {
    if (!EqualFold(pr.Owner, owner) || !EqualFold(pr.Repo, repo)) continue;
    if (wanted_state != "all" && pr.State != wanted_state) continue;
    if (colon != std::string::npos &&
        (!EqualFold(HeadOwner(pr), head.substr(0, colon)) || pr.HeadRef != head.substr(colon + 1))) {
      continue;
    }
    if (!params["base"].empty() && pr.BaseRef != params["base"]) continue;
    listed.push_back(&pr);
  }
  // GitHub's default order: the newest first.
  std::ranges::sort(listed, [](const PullRequest* a, const PullRequest* b) { return a->Number > b->Number; });
  return PagedList(ctx, req, static_cast<int64_t>(listed.size()),
                   [&](size_t i) { return SimplePullJSON(ctx, *listed[i]); });
}

}  // namespace nw::fake_github
