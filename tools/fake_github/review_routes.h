#pragma once
// The REST routes behind batched posting: the changed files of a pull request
// (paged, each with the patch that is seeded for it or one made from its diff
// lines) and the creation of a review with many comments, all created or,
// when one of them does not fit the diff, none.

#include <string>
#include <string_view>

#include "fake_github/http.h"
#include "fake_github/rest_json.h"
#include "fake_github/state.h"

namespace nw::fake_github {

// The patch the file listing sends for `path`: the seeded one when there is
// one, else one hunk of added lines per run of consecutive diff lines. Empty
// when no patch is sent (seeded as "").
std::string PatchFor(const PullRequest& pr, const std::string& path);

// GitHub's file listing stops at this many entries (30 pages of 100), with no
// next link on the last page, however many files the pull request changes.
inline constexpr size_t kMaxListedFiles = 3000;

// GET /repos/{o}/{r}/pulls/{n}/files: every path of `diff` and `patches`, in
// path order, then the repeated entries, as GitHub's diff entries; the first
// kMaxListedFiles of them.
HttpResponse ListPullFiles(const RestContext& ctx, const PullRequest& pr, const HttpRequest& req);

// POST /repos/{o}/{r}/pulls/{n}/reviews. Only submitted reviews (with an
// event) and comments placed by line on the head side are supported. Every
// comment must fit the diff as review comments do, else GitHub's 422 with
// plain-text errors and nothing is created; otherwise one review thread per
// comment and the review (200).
HttpResponse CreateReview(FakeState& state, const RestContext& ctx, PullRequest& pr, const HttpRequest& req);

}  // namespace nw::fake_github
