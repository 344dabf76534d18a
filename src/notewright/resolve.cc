#include "notewright/resolve.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/format.h"
#include "log/exported.h"
#include "notewright/comment_format.h"

namespace nw::notewright {

namespace gh = ::nw::github;

std::function<void()> pauseBeforeWrite = [] {
  // GitHub asks integrators to space out content-creating requests; one
  // second keeps the program clear of its secondary rate limit.
  std::this_thread::sleep_for(std::chrono::seconds(1));
};

namespace {

constexpr std::string_view kStringType = "string";
constexpr std::string_view kTableType = "table";

// A comment is the program's own only when the token's account wrote it and
// it carries the managed marker line, so nobody else's comment can claim a
// finding or get rewritten or resolved.
bool IsOwnComment(bool viewerDidAuthor, std::string_view body) {
  return viewerDidAuthor && holdsManagedMarker(body);
}

// The current rows of a matched table finding by identity, remembering the
// order in which identities first occur.
struct CurrentRows {
  std::map<std::string, Record> byID;
  std::vector<std::string> order;

  void Put(const Record& r) {
    std::string id = r.ColumnsID();
    auto [it, inserted] = byID.insert_or_assign(id, r);
    it->second.resolved = false;
    if (inserted) order.push_back(std::move(id));
  }
};

}  // namespace

Status resolveGithubReviewThreads(apiclient::APIClientImpl& client,
                                  const gh::GraphQLEndpoint& endpoint, const State& data,
                                  IssueMap& issuesByUID) {
  const auto& repo = data.Github.Repository;
  auto threads = gh::GitHubListReviewCommentThreads(client, endpoint, repo.Owner.Name, repo.Name,
                                                    data.Github.User.Token, repo.Pull.Number);
  if (!threads) return Fail(threads.error());

  for (const gh::GithubReviewCommentThread& thread : *threads) {
    if (thread.Comments.Nodes.empty() || thread.IsResolved) continue;
    const gh::GithubReviewCommentNode& first = thread.Comments.Nodes.front();
    if (!IsOwnComment(first.ViewerDidAuthor, first.Body)) continue;
    const std::string uid = parseUIDAndFrom(first.Body).UID;
    if (uid.empty()) continue;

    if (!thread.IsOutdated && issuesByUID.erase(uid) > 0) continue;

    // The finding is gone, or its thread no longer sits on the current diff.
    pauseBeforeWrite();
    gh::StatusResult res =
        gh::GitHubResolveReviewCommentThread(client, endpoint, data.Github.User.Token, thread.ID);
    if (res.Err) {
      log::Errorf("resolve review comment %s error: %s", thread.ID, res.Err->Text());
    } else {
      log::Infof("resolved review comment %s", uid);
    }
  }
  return {};
}

Status resolveGithubIssueComments(apiclient::APIClientImpl& client,
                                  const gh::GraphQLEndpoint& endpoint, const State& data,
                                  IssueMap& tableIssues) {
  const auto& repo = data.Github.Repository;
  const std::string& token = data.Github.User.Token;
  auto comments = gh::GitHubListIssueComments(client, endpoint, repo.Owner.Name, repo.Name, token,
                                              repo.Pull.Number);
  if (!comments) return Fail(comments.error());

  for (const gh::GithubIssueComment& comment : *comments) {
    if (!IsOwnComment(comment.ViewerDidAuthor, comment.Body)) continue;
    const UIDAndFrom header = parseUIDAndFrom(comment.Body);
    if (header.UID.empty() || header.From.empty()) continue;

    CurrentRows current;
    const NotewrightIssue* matched = nullptr;
    if (auto it = tableIssues.find(header.UID); it != tableIssues.end()) {
      matched = it->second;
      // This finding gets no new comment, whatever happens below.
      tableIssues.erase(it);
      if (matched->CommentTable) {
        for (const Record& r : matched->CommentTable->Records) current.Put(r);
      }
      if (!isIssueTableValid(*matched)) continue;
    }

    std::optional<CommentTable> earlier = parseTableFromComment(comment.Body);
    if (!earlier) {
      log::Errorf("cannot find table in the comment of %s(%d)", header.UID, comment.ID);
      continue;
    }
    if (matched && earlier->Heads.size() != matched->CommentTable->Heads.size()) {
      log::Warnf("issue comment heads from %s are not matched", header.UID);
      continue;
    }

    for (Record& row : earlier->Records) {
      // A row present again is open again: parsing never carries a mark over.
      if (current.byID.erase(row.ColumnsID()) == 0) row.resolved = true;
    }
    for (const std::string& id : current.order) {
      auto it = current.byID.find(id);
      if (it != current.byID.end()) earlier->Records.push_back(it->second);
    }

    std::string body = commentHeader(header.From, header.UID) + earlier->ToMarkdownTable();
    // Nothing changed: leave the comment alone (no write, no pause, no
    // "edited" event for subscribers).
    if (body == comment.Body) continue;

    pauseBeforeWrite();
    gh::StatusResult res =
        gh::GitHubUpdateIssueComment(client, repo.Owner.Name, repo.Name, token, comment.ID, body);
    if (res.Err) return Fail(*res.Err);
    log::Infof("updated issue comment %s", header.UID);
  }
  return {};
}

Result<std::vector<NotewrightIssue>> resolveGithubReviewComments(
    apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint, const State& data) {
  const std::vector<NotewrightIssue>& issues = data.Notewright.Issues;
  IssueMap issuesByUID;
  IssueMap tableIssues;
  for (const NotewrightIssue& issue : issues) {
    if (issue.CommentType == kStringType) {
      issuesByUID.insert_or_assign(issue.UID, &issue);
    } else if (issue.CommentType == kTableType) {
      tableIssues.insert_or_assign(issue.UID, &issue);
    } else {
      return Fail(Errorf("Unknown comment type %s from %s", issue.CommentType, issue.From));
    }
  }

  if (auto s = resolveGithubReviewThreads(client, endpoint, data, issuesByUID); !s) {
    return Fail(s.error());
  }
  if (auto s = resolveGithubIssueComments(client, endpoint, data, tableIssues); !s) {
    return Fail(s.error());
  }

  std::vector<NotewrightIssue> newIssues;
  for (const NotewrightIssue& issue : issues) {
    if (issuesByUID.contains(issue.UID)) newIssues.push_back(issue);
    if (tableIssues.contains(issue.UID)) newIssues.push_back(issue);
  }
  return newIssues;
}

}  // namespace nw::notewright
