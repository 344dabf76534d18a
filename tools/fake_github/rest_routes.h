#pragma once
// GitHub's REST routes that the fake serves: read a pull request, create a
// review comment (checked against the configured diff lines), list the
// changed files and create a review (review_routes.h), create, update
// (PATCH), read and list issue comments (paged, with a Link header). Every
// other route answers 404 as GitHub does for a route it does not have.

#include <string>
#include <vector>

#include "fake_github/http.h"
#include "fake_github/rest_json.h"
#include "fake_github/state.h"

namespace nw::fake_github {

// Answers one authenticated REST request. `segments` are the decoded path
// segments after the API prefix ("repos", owner, repo, ...). The caller holds
// the state's lock.
HttpResponse HandleRest(FakeState& state, const RestContext& ctx, const HttpRequest& req,
                        const std::vector<std::string>& segments);

}  // namespace nw::fake_github
