#pragma once
// GET /repos/{o}/{r}/pulls: a repository's pull requests as GitHub lists
// them, filtered by state, head and base, newest first, paged with a Link
// header. Each entry is the pull request as GET /repos/{o}/{r}/pulls/{n}
// gives it, which holds every member of GitHub's shorter listing entry that
// readers use.

#include <optional>
#include <string>
#include <vector>

#include "fake_github/http.h"
#include "fake_github/rest_json.h"
#include "fake_github/state.h"

namespace nw::fake_github {

// The answer when `req` is that listing (`segments` as HandleRest gets
// them); nullopt for any other request. `state` is "open" (the default),
// "closed" or "all"; `head` is "OWNER:BRANCH", matched against the head's
// label (a value without ":" filters nothing); `base` is a branch name. An
// unknown repository is 404. The caller holds the state's lock.
std::optional<HttpResponse> AnswerPullList(const FakeState& state, const RestContext& ctx, const HttpRequest& req,
                                           const std::vector<std::string>& segments);

}  // namespace nw::fake_github
