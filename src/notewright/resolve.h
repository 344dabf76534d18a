#pragma once
// Resolution of earlier comments: before anything is posted, the comments that
// earlier runs left on the pull request are compared with the current
// findings. Review threads of gone or outdated findings are resolved, table
// comments get the rows of gone findings marked resolved and new rows
// appended, and findings that already have their comment are not posted again.
//
// Only the program's own comments take part: those written by the token's
// account that carry the full managed header. A person's comment never claims
// a finding and is never touched.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apiclient/api.h"
#include "base/error.h"
#include "github/github.h"
#include "notewright/state.h"

namespace nw::notewright {

class Writer;

// What the resolution step may touch beyond reading.
struct ResolveScope {
  // Where its writes go; none: to GitHub through the client, each after
  // the default pause (pauseBeforeWrite).
  Writer* writer = nullptr;
  // With a value, only earlier comments whose reporter (as their header reads
  // back) is in the set take part; the others are left alone and claim no
  // finding. An empty set leaves every earlier comment alone.
  std::optional<std::set<std::string>> reporters{};
};

// The reporters of `issues` as the headers of their comments read back, for
// ResolveScope::reporters.
[[nodiscard]] std::set<std::string> reportersOf(const std::vector<NotewrightIssue>& issues);

// UID (invalid UTF-8 replaced, as GitHub holds it) to issue, one map per
// comment type; the issues live in the state record, which outlives the map.
using IssueMap = std::map<std::string, const NotewrightIssue*>;

// Runs the whole resolution step and returns the issues still to post, in
// input order, each at most once: of several issues of one type with one UID
// only the first (with a warning for the others), and every issue without a
// UID (the posting run skips those with a warning). Fails on an issue type other than "string" or "table" (before any
// request), when a listing fails, or when updating a comment fails.
[[nodiscard]] Result<std::vector<NotewrightIssue>> resolveGithubReviewComments(
    apiclient::APIClientImpl& client, const ::nw::github::GraphQLEndpoint& endpoint, const State& data,
    const ResolveScope& scope = {});

// Whether a write failed under GitHub's secondary rate limit: a 403 or 429
// answer whose text names the limit (the wording varies). Going on writing
// would only prolong the block, so such a failure ends the run.
[[nodiscard]] bool IsSecondaryRateLimit(const Error& err);

// Resolves the program's own open threads whose finding is gone or outdated,
// and removes from `issuesByUID` the UIDs that an open, current thread claims.
// Of several open, current threads with one UID the first listed keeps the
// finding and the others are resolved; the keeper is never resolved, also
// when the listing names it twice, so a present finding always keeps one
// open thread. Fails when the listing fails or a resolve meets the secondary
// rate limit; any other failed resolve is logged.
[[nodiscard]] Status resolveGithubReviewThreads(apiclient::APIClientImpl& client,
                                                const ::nw::github::GraphQLEndpoint& endpoint, const State& data,
                                                IssueMap& issuesByUID, const ResolveScope& scope = {});

// The UIDs that the program's own open, current review threads carry (those
// that would claim a finding in the resolution step, in the same scope), as
// GitHub holds them now. Fails when the listing fails.
[[nodiscard]] Result<std::set<std::string>> openThreadUIDs(apiclient::APIClientImpl& client,
                                                           const ::nw::github::GraphQLEndpoint& endpoint,
                                                           const State& data, const ResolveScope& scope = {});

// Rewrites the program's own table comments (rows of gone findings resolved,
// new rows appended, under the finding's heads when they changed, trimmed to
// GitHub's size limit; a byte-identical body is not rewritten) and removes
// from `tableIssues` the UIDs that a comment claims. Fails when the listing or an
// update fails.
[[nodiscard]] Status resolveGithubIssueComments(apiclient::APIClientImpl& client,
                                                const ::nw::github::GraphQLEndpoint& endpoint, const State& data,
                                                IssueMap& tableIssues, const ResolveScope& scope = {});

}  // namespace nw::notewright
