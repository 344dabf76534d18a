#include "notewright/resolve.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "notewright/comment_body.h"
#include "notewright/comment_header.h"
#include "notewright/comment_table.h"

namespace nw::notewright {

namespace gh = ::nw::github;

namespace {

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

void resolveGithubReviewThreads(const std::vector<gh::GithubReviewCommentThread>& threads, IssueMap& issuesByUID,
                                const ResolveScope& scope, Plan& plan) {
  // The thread that keeps each finding: the first open, current one listed.
  std::map<std::string, std::string> keepers;  // UID -> thread ID

  for (const gh::GithubReviewCommentThread& thread : threads) {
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
    plan.steps.emplace_back(ResolveThread{uid, thread.ID});
  }
}

std::set<std::string> openThreadUIDs(const std::vector<gh::GithubReviewCommentThread>& threads,
                                     const ResolveScope& scope) {
  std::set<std::string> uids;
  for (const gh::GithubReviewCommentThread& thread : threads) {
    if (thread.IsOutdated) continue;
    if (std::optional<UIDAndFrom> header = OwnOpenThread(thread, scope)) uids.insert(std::move(header->UID));
  }
  return uids;
}

void resolveGithubIssueComments(const std::vector<gh::GithubIssueComment>& comments, IssueMap& tableIssues,
                                const ResolveScope& scope, Plan& plan) {
  // The UIDs whose first visible comment has been seen: it keeps the UID.
  std::set<std::string> kept;
  for (const gh::GithubIssueComment& comment : comments) {
    // A hidden comment is left as it is, and the finding is shown by a
    // visible one.
    if (comment.IsMinimized) continue;
    // An empty reporter is fine: the header is whole, and a finding without
    // a reporter must find its comment again like any other.
    const std::optional<UIDAndFrom> header = OwnHeader(comment.ViewerDidAuthor, comment.Body);
    if (!header || OutOfScope(scope, *header)) continue;
    if (!kept.insert(header->UID).second) {
      // A copy (runs that overlapped): rewriting it too would keep two
      // tables of one finding on the page for good.
      plan.steps.emplace_back(MinimizeComment{header->UID, comment.ID, comment.NodeID});
      continue;
    }

    const NotewrightIssue* matched = nullptr;
    if (auto it = tableIssues.find(header->UID); it != tableIssues.end()) {
      const CheckedFinding& finding = *it->second;
      // This finding gets no new comment, whatever happens below.
      tableIssues.erase(it);
      if (finding.tableProblem) {
        plan.Say(log::WarnLevel, *finding.tableProblem);
        continue;
      }
      matched = finding.issue;
    }

    std::optional<CommentTable> earlier = parseTableFromComment(comment.Body);
    if (!earlier) {
      plan.Say(log::ErrorLevel, Sprintf("cannot find table in the comment of %s(%d)", header->UID, comment.ID));
      continue;
    }

    size_t dropped = 0;
    const CommentTable next = Rewrite(*std::move(earlier), matched, &dropped);
    if (dropped > 0) {
      plan.Say(log::InfoLevel,
               Sprintf("issue comment heads from %s changed: %d earlier rows that do not fit them are dropped",
                       header->UID, dropped));
    }
    std::optional<TableComment> rendered = renderTableComment(commentHeader(header->From, header->UID), next);
    if (!rendered) {
      plan.Say(log::WarnLevel,
               Sprintf("issue comment %s(%d) cannot be rewritten within GitHub's size limit: its heads are too long",
                       header->UID, comment.ID));
      continue;
    }
    if (rendered->hiddenRows > 0) {
      plan.Say(log::WarnLevel,
               Sprintf("%d open rows of issue %s are not shown: its table comment would be too long for GitHub",
                       rendered->hiddenRows, header->UID));
    }
    // Nothing changed: leave the comment alone (no write, no pause, no
    // "edited" event for subscribers).
    if (rendered->body == comment.Body) continue;
    plan.steps.emplace_back(UpdateComment{header->UID, comment.ID, std::move(rendered->body)});
  }
}

std::vector<const CheckedFinding*> resolveGithubReviewComments(
    const std::vector<gh::GithubReviewCommentThread>& threads, const std::vector<gh::GithubIssueComment>& comments,
    const CheckedFindings& findings, const ResolveScope& scope, Plan& plan) {
  for (const Note& warning : findings.duplicates) plan.steps.emplace_back(warning);

  // Findings without a UID claim nothing; the posting skips them.
  IssueMap issuesByUID;
  IssueMap tableIssues;
  for (const CheckedFinding& f : findings.findings) {
    if (f.issue->UID.empty() || !f.first) continue;
    (f.table ? tableIssues : issuesByUID).emplace(f.key, &f);
  }

  resolveGithubReviewThreads(threads, issuesByUID, scope, plan);
  resolveGithubIssueComments(comments, tableIssues, scope, plan);

  std::vector<const CheckedFinding*> newIssues;
  for (const CheckedFinding& f : findings.findings) {
    if (f.issue->UID.empty()) {
      newIssues.push_back(&f);
      continue;
    }
    if (f.first && (f.table ? tableIssues : issuesByUID).contains(f.key)) newIssues.push_back(&f);
  }
  return newIssues;
}

}  // namespace nw::notewright
