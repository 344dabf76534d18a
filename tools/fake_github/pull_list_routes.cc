/*
 * Answers one route, the pull request listing of a repository, from the state passed in. A request
 * of another shape gets nullopt; a match is filtered into pointers, sorted by number and rendered
 * through PagedList and PullJSON. The pointers refer into state.Pulls, so the state must not
 * change until the answer is built.
 */
#include "fake_github/pull_list_routes.h"

#include <algorithm>
#include <map>

#include "base/format.h"
#include "base/strings.h"
#include "fake_github/rest_input.h"

namespace nw::fake_github {

namespace {

constexpr std::string_view kDocListPulls = "https://docs.github.com/rest/pulls/pulls#list-pull-requests";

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
  // The reference stays valid although later params[...] lookups may insert empty entries, because
  // std::map never moves its elements.
  const std::string& head = params["head"];
  const size_t colon = head.find(':');

  std::vector<const PullRequest*> listed;
  for (const PullRequest& pr : state.Pulls) {
    if (!EqualFold(pr.Owner, owner) || !EqualFold(pr.Repo, repo)) continue;
    if (wanted_state != "all" && pr.State != wanted_state) continue;
    // For "A-Contributor:patch-1" the owner matches in any case, but the branch must match
    // exactly.
    if (colon != std::string::npos &&
        (!EqualFold(pr.HeadOwner, head.substr(0, colon)) || pr.HeadRef != head.substr(colon + 1))) {
      continue;
    }
    if (!params["base"].empty() && pr.BaseRef != params["base"]) continue;
    listed.push_back(&pr);
  }
  // GitHub's default order: the newest first.
  std::ranges::sort(listed, [](const PullRequest* a, const PullRequest* b) { return a->Number > b->Number; });
  return PagedList(ctx, req, static_cast<int64_t>(listed.size()), [&](size_t i) { return PullJSON(ctx, *listed[i]); });
}

}  // namespace nw::fake_github
