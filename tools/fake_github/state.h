#pragma once
// The fake GitHub's whole state: accounts, pull requests, their issue comments
// and review threads. The same records are the seed format read at start-up
// and the dump written by the control endpoint, so a dump can be fed back.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"

namespace nw::fake_github {

// One comment of a review thread.
struct ReviewComment {
  int64_t ID = 0;      // "id": REST id and GraphQL fullDatabaseId; 0 = assign one
  std::string Author;  // "author": login of the account that wrote it
  std::string Body;    // "body"
  static const RecordDescriptor& Descriptor();
};

// A review thread anchored to a file (and line) of a pull request's diff.
struct ReviewThread {
  std::string ID;                       // "id": node id; empty = assign one
  std::string Path;                     // "path"
  int64_t Line = 0;                     // "line": 0 for a thread on the whole file
  int64_t StartLine = 0;                // "startLine": first line of a multi-line thread, else 0
  std::string CommitID;                 // "commitId": the commit it was made on
  bool Resolved = false;                // "resolved"
  std::string ResolvedBy;               // "resolvedBy": login, when resolved through the API
  bool Outdated = false;                // "outdated"
  std::vector<ReviewComment> Comments;  // "comments", oldest first
  static const RecordDescriptor& Descriptor();
};

// One issue comment (the conversation tab of a pull request). Its node id is
// NodeID("IC", ID).
struct IssueComment {
  int64_t ID = 0;                 // "id"; 0 = assign one
  std::string Author;             // "author": login
  std::string Body;               // "body"
  bool Minimized = false;         // "minimized": hidden on the page
  std::string MinimizedReason{};  // "minimizedReason": as GraphQL reads it back ("duplicate", "off-topic", ...)
  static const RecordDescriptor& Descriptor();
};

// A submitted review; its comments are review threads of the pull request.
struct Review {
  int64_t ID = 0;        // "id"; 0 = assign one
  std::string Author;    // "author": login
  std::string Body;      // "body"
  std::string State;     // "state": COMMENTED, APPROVED or CHANGES_REQUESTED
  std::string CommitID;  // "commitId"
  static const RecordDescriptor& Descriptor();
};

// A changed file that the file listing sends once more, after every other
// entry, with a patch of its own (GitHub's listing has been seen to repeat a
// file).
struct RepeatedFile {
  std::string Path;   // "path"
  std::string Patch;  // "patch": "" = the entry has no patch
  static const RecordDescriptor& Descriptor();
};

// One pull request with everything attached to it.
struct PullRequest {
  std::string Owner;                                 // "owner"
  std::string Repo;                                  // "repo"
  int64_t Number = 0;                                // "number"
  int64_t ID = 0;                                    // "id": database id; 0 = assign one
  std::string Title;                                 // "title"
  std::string State;                                 // "state": "open" (default) or "closed"
  std::string Author;                                // "author": login
  std::string HeadRef;                               // "headRef"
  std::string HeadOwner;                             // "headOwner": a fork's owner; empty: Owner
  std::string BaseRef;                               // "baseRef"
  std::string HeadSHA;                               // "headSha"
  std::vector<std::string> Commits;                  // "commits": earlier commits of the branch
  std::map<std::string, std::vector<int64_t>> Diff;  // "diff": path -> lines a comment may target
  std::map<std::string, std::string> Patches;        // "patches": path -> patch the file listing sends ("" = none)
  std::vector<RepeatedFile> RepeatedFiles;           // "repeatedFiles": entries listed a second time
  std::vector<IssueComment> IssueComments;           // "issueComments", oldest first
  std::vector<ReviewThread> ReviewThreads;           // "reviewThreads", oldest first
  std::vector<Review> Reviews;                       // "reviews", oldest first
  static const RecordDescriptor& Descriptor();
};

// The whole state.
struct FakeState {
  std::map<std::string, std::string> Tokens;  // "tokens": access token -> login
  std::vector<PullRequest> Pulls;             // "pulls"
  int64_t NextID = 0;                         // "nextId": next database id to hand out
  static const RecordDescriptor& Descriptor();
};

// Reads a seed (or an earlier dump) and fills in what it leaves out: ids,
// node ids, head SHA, refs, title, state. Fails on invalid JSON, a value of
// the wrong kind, a pull request without owner, repository or positive
// number, and on duplicate pull requests, thread ids or comment ids.
[[nodiscard]] Result<FakeState> ParseState(std::string_view json);

// The state as an indented JSON document.
std::string DumpState(const FakeState& state);

// A fresh database id.
int64_t NewID(FakeState& state);

// The login an access token belongs to, or empty for an unknown token.
std::string LoginForToken(const FakeState& state, std::string_view token);

// Whether some pull request lives in owner/repo (compared without regard to
// ASCII case, as GitHub does).
bool RepoExists(const FakeState& state, std::string_view owner, std::string_view repo);

// The pull request, or nullptr.
PullRequest* FindPull(FakeState& state, std::string_view owner, std::string_view repo, int64_t number);

// An issue comment of a repository by id; `pull` receives its pull request.
IssueComment* FindIssueComment(FakeState& state, std::string_view owner, std::string_view repo, int64_t id,
                               PullRequest** pull);

// An issue comment by node id (any repository); `pull` receives its pull
// request.
IssueComment* FindIssueCommentByNode(FakeState& state, std::string_view nodeID, PullRequest** pull);

// A review thread by node id; `pull` receives its pull request.
ReviewThread* FindThread(FakeState& state, std::string_view id, PullRequest** pull);

// The paths the pull request changes: those of `diff` and `patches`, each
// once, in path order.
std::vector<std::string> ChangedPaths(const PullRequest& pull);

// Whether `line` of `path` is in the pull request's diff; line 0 asks whether
// the file is in the diff at all.
bool InDiff(const PullRequest& pull, std::string_view path, int64_t line);

// Whether lines start..line (start < line) of `path` lie in one hunk: the
// diff lines a seed gives form one hunk per run of consecutive lines.
bool InOneHunk(const PullRequest& pull, std::string_view path, int64_t start, int64_t line);

// The node id GitHub-style identifiers are made of: prefix + "_kwDO" + id.
std::string NodeID(std::string_view prefix, int64_t id);

// A stable positive number for a text, for ids that the state does not keep
// (users, repositories).
int64_t StableID(std::string_view text);

// The state behind a lock; every request works on it with the lock held.
class StateStore {
 public:
  // Runs f(state) with the lock held and returns what it returns.
  template <class F>
  decltype(auto) With(F&& f) {
    std::lock_guard<std::mutex> lock(mu_);
    return f(state_);
  }

 private:
  std::mutex mu_;
  FakeState state_;
};

}  // namespace nw::fake_github
