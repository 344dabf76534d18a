/*
 * Finds the open pull request that belongs to a scanned head and commit, in two steps.
 * ListOpenPullsByHead asks GitHub page by page and checks every entry's head label itself; a
 * failed page discards what was gathered before it. MatchScannedCommit then works on such a list
 * without network calls: it splits the entries by head commit and picks the lowest number that
 * fits. Its number stays 0 when nothing fits, and its note is empty only when exactly one pull
 * request does.
 */
#include "importer/pull_lookup.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "base/strings.h"
#include "github/request_parts.h"
#include "github/review_operations.h"

namespace nw::importer {

namespace {

using apiclient::Receiver;
using apiclient::Value;

constexpr std::string_view kListPullsDesc = "List the open pull requests of a head branch";
constexpr int kPullsPerPage = 100;

// "owner:branch" names the head; the owner's login without regard to case,
// as GitHub compares logins.
bool SameHead(std::string_view label, std::string_view owner, std::string_view branch) {
  // The length test comes first: once it holds, label[owner.size()] lies inside the label and both
  // substr calls are in range. For the owner "acme" and the branch "fix" the label must have 4 + 1
  // + 3 = 8 characters. The branch is compared with regard to case.
  return label.size() == owner.size() + 1 + branch.size() && EqualFold(label.substr(0, owner.size()), owner) &&
         label[owner.size()] == ':' && label.substr(owner.size() + 1) == branch;
}

std::string Short(std::string_view sha) { return std::string(sha.substr(0, 7)); }

std::string Numbers(const std::vector<int64_t>& numbers) {
  std::string out;
  for (int64_t n : numbers) out += (out.empty() ? "#" : ", #") + std::to_string(n);
  return out;
}

}  // namespace

Result<std::vector<github::GithubPullRequest>> ListOpenPullsByHead(apiclient::APIClientImpl& client,
                                                                   std::string_view owner, std::string_view repo,
                                                                   std::string_view accessToken,
                                                                   std::string_view headOwner,
                                                                   std::string_view headBranch) {
  auto base = github::internal::RepoPath(owner, repo);
  if (!base) return Fail(Error::Wrap(kListPullsDesc, base.error()));
  const std::string path = *base + "/pulls";
  const std::string head = Sprint(headOwner, ":", headBranch);

  std::vector<github::GithubPullRequest> out;
  // The page number is counted here rather than taken from the Link URL, so
  // that a next link can never send the token to another host or path.
  for (int page = 1;; ++page) {
    apiclient::RequestMeta meta = github::internal::RestRequest(kListPullsDesc, "GET", path, accessToken, std::nullopt);
    meta.QueryParams = {{"state", Value("open")},
                        {"head", Value(head)},
                        {"per_page", Value(Sprint(kPullsPerPage))},
                        {"page", Value(Sprint(page))}};
    // New for each page, so that entries moved out of one page can't mix with the next answer.
    std::vector<github::GithubPullRequest> pulls;
    github::githubErrorResp failure;
    apiclient::ResponseResult res = client.DoReq(std::move(meta), Receiver::Into(pulls), Receiver::Into(failure));
    if (!res) return Fail(github::internal::ComposeError(failure, res.error()));
    for (github::GithubPullRequest& p : pulls) {
      if (SameHead(p.Head.Label, headOwner, headBranch)) out.push_back(std::move(p));
    }
    // A result without a response object also ends the listing, with what has been gathered so
    // far.
    if (!*res || !github::LinkHasNext((*res)->HeaderValue("Link"))) return out;
    // Reached only when a next link was seen: a listing that ends on page 10 succeeds, one that
    // goes on fails without page 11 being requested.
    if (page == kMaxPullPages) {
      return Fail(
          Errorf("%s: more than %d pages of pull requests with the head %s", kListPullsDesc, kMaxPullPages, head));
    }
  }
}

PullMatch MatchScannedCommit(const std::vector<github::GithubPullRequest>& open, std::string_view head,
                             std::string_view scannedSha) {
  std::vector<int64_t> fit;
  std::vector<int64_t> movedOn;
  for (const github::GithubPullRequest& p : open) {
    (p.Head.SHA == scannedSha ? fit : movedOn).push_back(p.Number);
  }
  // Sorted so that fit.front() is the lowest number and the notes don't depend on the order of the
  // listing.
  std::ranges::sort(fit);
  std::ranges::sort(movedOn);
  PullMatch out;
  if (fit.empty()) {
    out.note = movedOn.empty() ? Sprintf("no open pull request has the head %s", head)
                               : Sprintf(
                                     "no open pull request with the head %s is at the scanned commit %s: %s moved "
                                     "on to another commit (the run for it posts)",
                                     head, Short(scannedSha), Numbers(movedOn));
    return out;
  }
  out.number = fit.front();
  if (fit.size() > 1) {
    out.note = Sprintf("the pull requests %s all have the head %s at commit %s; the findings go to #%d", Numbers(fit),
                       head, Short(scannedSha), out.number);
  }
  return out;
}

}  // namespace nw::importer
