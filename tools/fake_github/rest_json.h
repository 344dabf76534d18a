#pragma once
// GitHub's REST representations of the fake's objects: the members GitHub
// sends for a user, a pull request, an issue comment and a review comment
// (a practical subset, with GitHub's names and kinds).

#include <cstdint>
#include <string>
#include <string_view>

#include "fake_github/state.h"

namespace nw::fake_github {

// Where REST answers point to.
struct RestContext {
  std::string api_base;  // "http://127.0.0.1:PORT", plus "/api/v3" on GitHub Enterprise Server
  std::string web_base;  // "http://127.0.0.1:PORT": html_url and the like
  std::string login;     // the account of the request's token
};

// "{api_base}/repos/{owner}/{repo}" with both names escaped.
std::string RepoURL(const RestContext& ctx, const PullRequest& pr);

// The simple-user object; a login ending in "[bot]" is of type "Bot".
std::string UserJSON(const RestContext& ctx, std::string_view login);

// A pull request as GET /repos/{o}/{r}/pulls/{n} answers it.
std::string PullJSON(const RestContext& ctx, const PullRequest& pr);

// A commit of a pull request as GET /repos/{o}/{r}/pulls/{n}/commits lists it.
std::string CommitJSON(const RestContext& ctx, const PullRequest& pr, std::string_view sha);

// An issue comment as the issue-comment endpoints answer it.
std::string IssueCommentJSON(const RestContext& ctx, const PullRequest& pr, const IssueComment& c);

// A review comment as POST /repos/{o}/{r}/pulls/{n}/comments answers it.
std::string ReviewCommentJSON(const RestContext& ctx, const PullRequest& pr, const ReviewThread& thread,
                              const ReviewComment& c, int64_t review_id);

}  // namespace nw::fake_github
