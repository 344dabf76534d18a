#include "notewright/resolve.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <utility>

#include "base/format.h"
#include "base/strings.h"
#include "log/exported.h"
#include "notewright/comment_format.h"
#include "notewright/writes.h"

namespace nw::notewright {

namespace gh = ::nw::github;

namespace {

constexpr std::string_view kStringType = "string";
constexpr std::string_view kTableType = "table";

// A comment is the program's own only when the token's account wrote it and
// it starts with the full header, so nobody else's comment can claim a
// finding or get rewritten or resolved, and nothing inside a finding's text
// can stand in for the header.
std::optional<UIDAndFrom> OwnHeader(bool viewerDidAuthor, std::string_view body) {
  if (!viewerDidAuthor) return std::nullopt;
  std::optional<UIDAndFrom> header = readCommentHeader(body);
  if (!header || header->UID.empty()) return std::nullopt;
  return header;
}

// The current rows of a matched table finding by identity, remembering the
// order in which identities first occur (a repeated row is one row).
struct CurrentRows {
  std::map<std::string, Record> byID;
  std::vector<std::string> order;

  void Put(const Record& r) {
    std::string id = r.ColumnsID();
    auto [it, inserted] = byID.try_emplace(id, r);
    if (!inserted) return;
    it->second.resolved = false;
    order.push_back(std::move(id));
  }
};

// The writer of a step: the scope's, or a live one kept in `own`.
Writer& WriterFor(const ResolveScope& scope, std::unique_ptr<Writer>& own, apiclient::APIClientImpl& client,
                  const gh::GraphQLEndpoint& endpoint, const State& data) {
  if (scope.writer) return *scope.writer;
  own = NewLiveWriter(client, endpoint, data);
  return *own;
}

// Whether a comment with this header lies outside the scope.
bool OutOfScope(const ResolveScope& scope, const UIDAndFrom& header) {
  return scope.reporters && !scope.reporters->contains(header.From);
}

// The header of a review thread that takes part in the resolution: an open
// thread of the program's own, within the scope.
std::optional<UIDAndFrom> OwnOpenThread(const gh::GithubReviewCommentThread& thread, const ResolveScope& scope) {
  if (thread.Comments.Nodes.empty() || thread.IsResolved) return std::nullopt;
  const gh::GithubReviewCommentNode& first = thread.Comments.Nodes.front();
  std::optional<UIDAndFrom> header = OwnHeader(first.ViewerDidAuthor, first.Body);
  if (!header || OutOfScope(scope, *header)) return std::nullopt;
  return header;
}

bool SameHeads(const std::vector<std::string>& earlier, const std::vector<std::string>& current) {
  return std::ranges::equal(earlier, current,
                            [](const std::string& a, const std::string& b) { return a == canonicalCell(b); });
}

// The table an earlier comment is rewritten with. Rows of the earlier table
// stay in their order, open when the finding still has them and resolved
// otherwise (a repeated row is kept once); the finding's rows the earlier
// table lacks are appended, open. The earlier description and heads are kept
// while the heads are the same; when the finding's heads changed, its
// description and heads are taken and the earlier rows whose column count
// does not fit them are dropped (counted in `dropped`).
CommentTable Rewrite(CommentTable earlier, const NotewrightIssue* matched, size_t* dropped) {
  CurrentRows current;
  CommentTable next;
  next.Description = std::move(earlier.Description);
  next.Heads = std::move(earlier.Heads);
  bool heads_changed = false;
  if (matched) {
    for (const Record& r : matched->CommentTable->Records) current.Put(r);
    if (!SameHeads(next.Heads, matched->CommentTable->Heads)) {
      heads_changed = true;
      next.Description = matched->CommentTable->Description;
      next.Heads = matched->CommentTable->Heads;
    }
  }
  std::set<std::string> seen;
  for (Record& row : earlier.Records) {
    if (heads_changed && row.Columns.size() != next.Heads.size()) {
      ++*dropped;
      continue;
    }
    std::string id = row.ColumnsID();
    if (!seen.insert(id).second) continue;
    // A row present again is open again: parsing never carries a mark over.
    row.resolved = current.byID.erase(id) == 0;
    next.Records.push_back(std::move(row));
  }
  for (const std::string& id : current.order) {
    auto it = current.byID.find(id);
    if (it != current.byID.end()) next.Records.push_back(std::move(it->second));
  }
  return next;
}

}  // namespace

std::set<std::string> reportersOf(const std::vector<NotewrightIssue>& issues) {
  std::set<std::string> out;
  for (const NotewrightIssue& issue : issues) {
    // Read back through a header, so that a reporter compares as a comment
    // written for it reads (escaped, cut when long, invalid UTF-8 replaced).
    if (auto h = readCommentHeader(commentHeader(issue.From, "uid"))) out.insert(h->From);
  }
  return out;
}

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                        [](char a, char b) { return ToLowerASCII(a) == ToLowerASCII(b); });
  return it != text.end();
}

}  // namespace

bool IsSecondaryRateLimit(const Error& err) {
  const int status = err.Code();
  return (status == 403 || status == 429) && ContainsIgnoringCase(err.Text(), "secondary rate limit");
}

Status resolveGithubReviewThreads(apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint,
                                  const State& data, IssueMap& issuesByUID, const ResolveScope& scope) {
  std::unique_ptr<Writer> ownWriter;
  Writer& writer = WriterFor(scope, ownWriter, client, endpoint, data);
  const auto& repo = data.Github.Repository;
  auto threads = gh::GitHubListReviewCommentThreads(client, endpoint, repo.Owner.Name, repo.Name,
                                                    data.Github.User.Token, repo.Pull.Number);
  if (!threads) return Fail(threads.error());

  // The thread that keeps each finding: the first open, current one listed.
  std::map<std::string, std::string> keepers;  // UID -> thread ID

  for (const gh::GithubReviewCommentThread& thread : *threads) {
    const std::optional<UIDAndFrom> header = OwnOpenThread(thread, scope);
    if (!header) continue;
    const std::string& uid = header->UID;

    if (!thread.IsOutdated) {
      if (issuesByUID.erase(uid) > 0) {
        keepers.emplace(uid, thread.ID);
        continue;
      }
      // The keeper itself, listed once more: it still holds its finding.
      if (auto keeper = keepers.find(uid); keeper != keepers.end() && keeper->second == thread.ID) continue;
    }

    // The finding is gone, its thread no longer sits on the current diff, or
    // an earlier thread keeps it (a review that was posted twice).
    Status res = writer.ResolveThread(uid, thread.ID);
    if (!res) {
      // Going on under the secondary rate limit would only prolong the block.
      if (IsSecondaryRateLimit(res.error())) return res;
      log::Errorf("resolve review comment %s error: %s", thread.ID, res.error().Text());
    } else if (!writer.DryRun()) {
      log::Infof("resolved review comment %s", uid);
    }
  }
  return {};
}

Result<std::set<std::string>> openThreadUIDs(apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint,
                                             const State& data, const ResolveScope& scope) {
  const auto& repo = data.Github.Repository;
  auto threads = gh::GitHubListReviewCommentThreads(client, endpoint, repo.Owner.Name, repo.Name,
                                                    data.Github.User.Token, repo.Pull.Number);
  if (!threads) return Fail(threads.error());
  std::set<std::string> uids;
  for (const gh::GithubReviewCommentThread& thread : *threads) {
    if (thread.IsOutdated) continue;
    if (std::optional<UIDAndFrom> header = OwnOpenThread(thread, scope)) uids.insert(std::move(header->UID));
  }
  return uids;
}

Status resolveGithubIssueComments(apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint,
                                  const State& data, IssueMap& tableIssues, const ResolveScope& scope) {
  std::unique_ptr<Writer> ownWriter;
  Writer& writer = WriterFor(scope, ownWriter, client, endpoint, data);
  const auto& repo = data.Github.Repository;
  const std::string& token = data.Github.User.Token;
  auto comments = gh::GitHubListIssueComments(client, endpoint, repo.Owner.Name, repo.Name, token, repo.Pull.Number);
  if (!comments) return Fail(comments.error());

  for (const gh::GithubIssueComment& comment : *comments) {
    // An empty reporter is fine: the header is whole, and a finding without
    // a reporter must find its comment again like any other.
    const std::optional<UIDAndFrom> header = OwnHeader(comment.ViewerDidAuthor, comment.Body);
    if (!header || OutOfScope(scope, *header)) continue;

    const NotewrightIssue* matched = nullptr;
    if (auto it = tableIssues.find(header->UID); it != tableIssues.end()) {
      matched = it->second;
      // This finding gets no new comment, whatever happens below.
      tableIssues.erase(it);
      if (!isIssueTableValid(*matched)) continue;
    }

    std::optional<CommentTable> earlier = parseTableFromComment(comment.Body);
    if (!earlier) {
      log::Errorf("cannot find table in the comment of %s(%d)", header->UID, comment.ID);
      continue;
    }

    size_t dropped = 0;
    const CommentTable next = Rewrite(*std::move(earlier), matched, &dropped);
    if (dropped > 0) {
      log::Infof("issue comment heads from %s changed: %d earlier rows that do not fit them are dropped", header->UID,
                 dropped);
    }
    std::optional<TableComment> rendered = renderTableComment(commentHeader(header->From, header->UID), next);
    if (!rendered) {
      log::Warnf("issue comment %s(%d) cannot be rewritten within GitHub's size limit: its heads are too long",
                 header->UID, comment.ID);
      continue;
    }
    if (rendered->hiddenRows > 0) {
      log::Warnf("%d open rows of issue %s are not shown: its table comment would be too long for GitHub",
                 rendered->hiddenRows, header->UID);
    }
    // Nothing changed: leave the comment alone (no write, no pause, no
    // "edited" event for subscribers).
    if (rendered->body == comment.Body) continue;

    if (Status res = writer.UpdateIssueComment(header->UID, comment.ID, rendered->body); !res) return res;
    if (!writer.DryRun()) log::Infof("updated issue comment %s", header->UID);
  }
  return {};
}

Result<std::vector<NotewrightIssue>> resolveGithubReviewComments(apiclient::APIClientImpl& client,
                                                                 const gh::GraphQLEndpoint& endpoint, const State& data,
                                                                 const ResolveScope& scope) {
  const std::vector<NotewrightIssue>& issues = data.Notewright.Issues;
  for (const NotewrightIssue& issue : issues) {
    if (issue.CommentType != kStringType && issue.CommentType != kTableType) {
      return Fail(Errorf("Unknown comment type %s from %s", issue.CommentType, issue.From));
    }
  }

  // A review comment and a table comment are told apart by their type, so a
  // string and a table finding may share a UID. Within one type the first
  // finding with a UID is the one; later ones are not posted. UIDs are keyed
  // as GitHub holds them (invalid UTF-8 replaced), which is how they are read
  // back. Findings without a UID claim nothing; the posting run skips them.
  IssueMap issuesByUID;
  IssueMap tableIssues;
  for (const NotewrightIssue& issue : issues) {
    if (issue.UID.empty()) continue;
    IssueMap& map = issue.CommentType == kStringType ? issuesByUID : tableIssues;
    if (!map.try_emplace(sanitizeUTF8(issue.UID), &issue).second) {
      log::Warnf("an issue with duplicate uid %s found from %s: another %s issue has it, only the first is posted",
                 issue.UID, issue.From, issue.CommentType);
    }
  }

  if (auto s = resolveGithubReviewThreads(client, endpoint, data, issuesByUID, scope); !s) {
    return Fail(s.error());
  }
  if (auto s = resolveGithubIssueComments(client, endpoint, data, tableIssues, scope); !s) {
    return Fail(s.error());
  }

  std::vector<NotewrightIssue> newIssues;
  for (const NotewrightIssue& issue : issues) {
    if (issue.UID.empty()) {
      newIssues.push_back(issue);
      continue;
    }
    const IssueMap& map = issue.CommentType == kStringType ? issuesByUID : tableIssues;
    auto it = map.find(sanitizeUTF8(issue.UID));
    if (it != map.end() && it->second == &issue) newIssues.push_back(issue);
  }
  return newIssues;
}

}  // namespace nw::notewright
