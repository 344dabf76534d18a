/*
 * Turns a JSON seed document into the state the fake server works on, turns that state back into
 * JSON, and finds things in it. The descriptors tie each record's members to JSON keys, and both
 * directions use them. Seeding decodes first, then moves the id counter past the ids in use, fills
 * in defaults pull by pull, and checks for duplicates last. The finders return pointers into the
 * state they are given, so these hold only until the vectors inside it change or the state is
 * replaced. Nothing here locks, so callers that share a state between threads must guard it
 * themselves.
 */
#include "fake_github/state.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/strings.h"

namespace nw::fake_github {

// The descriptor is built on the first call and shared afterwards; C++ makes that first
// initialization safe between threads. The last argument of each Field is the key in seeds and
// dumps, so changing it breaks existing seed documents, while renaming the member does not.
const RecordDescriptor& ReviewComment::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<ReviewComment>("ReviewComment")
                                        .Field("ID", &ReviewComment::ID, "id")
                                        .Field("Author", &ReviewComment::Author, "author")
                                        .Field("Body", &ReviewComment::Body, "body")
                                        .Build();
  return d;
}

const RecordDescriptor& ReviewThread::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<ReviewThread>("ReviewThread")
                                        .Field("ID", &ReviewThread::ID, "id")
                                        .Field("Path", &ReviewThread::Path, "path")
                                        .Field("Line", &ReviewThread::Line, "line")
                                        .Field("StartLine", &ReviewThread::StartLine, "startLine")
                                        .Field("CommitID", &ReviewThread::CommitID, "commitId")
                                        .Field("Resolved", &ReviewThread::Resolved, "resolved")
                                        .Field("ResolvedBy", &ReviewThread::ResolvedBy, "resolvedBy")
                                        .Field("Outdated", &ReviewThread::Outdated, "outdated")
                                        .Field("Comments", &ReviewThread::Comments, "comments")
                                        .Build();
  return d;
}

const RecordDescriptor& IssueComment::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<IssueComment>("IssueComment")
                                        .Field("ID", &IssueComment::ID, "id")
                                        .Field("Author", &IssueComment::Author, "author")
                                        .Field("Body", &IssueComment::Body, "body")
                                        .Field("Minimized", &IssueComment::Minimized, "minimized")
                                        .Field("MinimizedReason", &IssueComment::MinimizedReason, "minimizedReason")
                                        .Build();
  return d;
}

const RecordDescriptor& Review::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Review>("Review")
                                        .Field("ID", &Review::ID, "id")
                                        .Field("Author", &Review::Author, "author")
                                        .Field("Body", &Review::Body, "body")
                                        .Field("State", &Review::State, "state")
                                        .Field("CommitID", &Review::CommitID, "commitId")
                                        .Build();
  return d;
}

const RecordDescriptor& RepeatedFile::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<RepeatedFile>("RepeatedFile")
                                        .Field("Path", &RepeatedFile::Path, "path")
                                        .Field("Patch", &RepeatedFile::Patch, "patch")
                                        .Build();
  return d;
}

// The nested lists are described by their own records' descriptors. Some keys differ from the
// member name in more than the first letter, such as headSha for HeadSHA.
const RecordDescriptor& PullRequest::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<PullRequest>("PullRequest")
                                        .Field("Owner", &PullRequest::Owner, "owner")
                                        .Field("Repo", &PullRequest::Repo, "repo")
                                        .Field("Number", &PullRequest::Number, "number")
                                        .Field("ID", &PullRequest::ID, "id")
                                        .Field("Title", &PullRequest::Title, "title")
                                        .Field("State", &PullRequest::State, "state")
                                        .Field("Author", &PullRequest::Author, "author")
                                        .Field("HeadRef", &PullRequest::HeadRef, "headRef")
                                        .Field("HeadOwner", &PullRequest::HeadOwner, "headOwner")
                                        .Field("BaseRef", &PullRequest::BaseRef, "baseRef")
                                        .Field("HeadSHA", &PullRequest::HeadSHA, "headSha")
                                        .Field("Commits", &PullRequest::Commits, "commits")
                                        .Field("Diff", &PullRequest::Diff, "diff")
                                        .Field("Patches", &PullRequest::Patches, "patches")
                                        .Field("RepeatedFiles", &PullRequest::RepeatedFiles, "repeatedFiles")
                                        .Field("IssueComments", &PullRequest::IssueComments, "issueComments")
                                        .Field("ReviewThreads", &PullRequest::ReviewThreads, "reviewThreads")
                                        .Field("Reviews", &PullRequest::Reviews, "reviews")
                                        .Build();
  return d;
}

// The id counter is part of the document, so a state restored from a dump goes on numbering where
// the dumped one stood.
const RecordDescriptor& FakeState::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<FakeState>("FakeState")
                                        .Field("Tokens", &FakeState::Tokens, "tokens")
                                        .Field("Pulls", &FakeState::Pulls, "pulls")
                                        .Field("NextID", &FakeState::NextID, "nextId")
                                        .Build();
  return d;
}

namespace {

// The highest database id the state already uses.
int64_t MaxID(const FakeState& state) {
  // An empty state gives 0, as does one whose ids are all still unset.
  int64_t max_id = 0;
  for (const PullRequest& pr : state.Pulls) {
    max_id = std::max(max_id, pr.ID);
    for (const IssueComment& c : pr.IssueComments) max_id = std::max(max_id, c.ID);
    for (const Review& r : pr.Reviews) max_id = std::max(max_id, r.ID);
    // Threads have text ids that do not come from the seed's numbers, so only their comments count
    // here.
    for (const ReviewThread& t : pr.ReviewThreads) {
      for (const ReviewComment& c : t.Comments) max_id = std::max(max_id, c.ID);
    }
  }
  return max_id;
}

// A 40-digit commit id that is stable for a pull request number.
std::string DefaultSHA(int64_t number) {
  // Number 7 gives 39 times the letter a and then 7. The padding letter is itself a hex digit, so
  // the result looks like a real commit id. The min keeps the unsigned subtraction from wrapping.
  std::string digits = std::to_string(number);
  return std::string(40 - std::min<size_t>(40, digits.size()), 'a') + digits;
}

// Completes one decoded pull request and rejects what cannot be completed. Only empty or zero
// members are set, so filling a state twice changes nothing the second time. On failure the pull
// may be half filled, which does no harm because ParseState then discards the whole state.
Status FillPull(FakeState& state, PullRequest& pr) {
  if (pr.Owner.empty() || pr.Repo.empty()) return Fail("a pull request needs an owner and a repo");
  if (pr.Number <= 0) return Fail(Sprintf("pull request %s/%s has number %d", pr.Owner, pr.Repo, pr.Number));
  if (pr.ID == 0) pr.ID = NewID(state);
  if (pr.Title.empty()) pr.Title = Sprintf("Pull request %d", pr.Number);
  if (pr.State.empty()) pr.State = "open";
  // This comes after the default, so a missing state passes as open. The comparison is exact:
  // "merged" and "Open" are both refused.
  if (pr.State != "open" && pr.State != "closed") {
    return Fail(Sprintf("pull request %s/%s#%d has state %q (open or closed)", pr.Owner, pr.Repo, pr.Number, pr.State));
  }
  if (pr.Author.empty()) pr.Author = "octocat";
  if (pr.HeadRef.empty()) pr.HeadRef = Sprintf("feature-%d", pr.Number);
  // Without a head owner the branch is taken to live in the same repository, not in a fork.
  if (pr.HeadOwner.empty()) pr.HeadOwner = pr.Owner;
  if (pr.BaseRef.empty()) pr.BaseRef = "main";
  // The head must be settled before the loops below, since reviews and threads without a commit id
  // take it over.
  if (pr.HeadSHA.empty()) pr.HeadSHA = DefaultSHA(pr.Number);
  for (IssueComment& c : pr.IssueComments) {
    // Zero stands for an id the seed did not give.
    if (c.ID == 0) c.ID = NewID(state);
  }
  for (Review& r : pr.Reviews) {
    if (r.ID == 0) r.ID = NewID(state);
    if (r.CommitID.empty()) r.CommitID = pr.HeadSHA;
  }
  for (ReviewThread& t : pr.ReviewThreads) {
    if (t.Path.empty()) return Fail(Sprintf("a review thread of %s/%s#%d has no path", pr.Owner, pr.Repo, pr.Number));
    if (t.CommitID.empty()) t.CommitID = pr.HeadSHA;
    // Comments get their ids before the thread does, because the thread's id is built from the
    // first of them: a first comment with id 1000 gives PRRT_kwDO1000. In the other order, threads
    // with unnumbered comments would all be built from 0. A thread without comments uses up a
    // number of its own.
    for (ReviewComment& c : t.Comments) {
      if (c.ID == 0) c.ID = NewID(state);
    }
    // The node id is taken from the first comment's id, as a stable choice.
    if (t.ID.empty()) t.ID = NodeID("PRRT", t.Comments.empty() ? NewID(state) : t.Comments.front().ID);
  }
  return {};
}

Status CheckUnique(const FakeState& state) {
  std::set<std::string> pulls, threads;
  // Issue comments and review comments have separate sets, so the same number may appear once in
  // each. Both sets span the whole state, so two pull requests cannot share a comment id of one
  // kind.
  std::set<int64_t> issue_ids, review_ids;
  for (const PullRequest& pr : state.Pulls) {
    std::string key = pr.Owner + "/" + pr.Repo + "#" + std::to_string(pr.Number);
    // The finders ignore case in owner and repo, so a/b#1 and A/B#1 would be the same pull to
    // them, and the second could not be reached.
    key = ToLowerASCII(key);
    if (!pulls.insert(key).second) return Fail(Sprintf("duplicate pull request %s", key));
    for (const IssueComment& c : pr.IssueComments) {
      if (!issue_ids.insert(c.ID).second) return Fail(Sprintf("duplicate issue comment id %d", c.ID));
    }
    for (const ReviewThread& t : pr.ReviewThreads) {
      if (!threads.insert(t.ID).second) return Fail(Sprintf("duplicate review thread id %s", t.ID));
      for (const ReviewComment& c : t.Comments) {
        if (!review_ids.insert(c.ID).second) return Fail(Sprintf("duplicate review comment id %d", c.ID));
      }
    }
  }
  return {};
}

}  // namespace

Result<FakeState> ParseState(std::string_view json) {
  FakeState state;
  if (Status s = DecodeJSON(json, state); !s) return Fail(s.error());
  // The counter is raised before any pull is filled, and past the ids of all of them. If the
  // second pull has a comment with id 5000, the first pull's missing ids start at 5001 and cannot
  // clash with it. Generated ids start at 1000 or higher, and a larger nextId in the seed is kept.
  state.NextID = std::max({state.NextID, MaxID(state) + 1, int64_t{1000}});
  for (PullRequest& pr : state.Pulls) {
    if (Status s = FillPull(state, pr); !s) return Fail(s.error());
  }
  // Uniqueness is checked after filling, since before it all the ids left out would be 0 and look
  // like duplicates. It also catches a generated thread id that equals one given in the seed.
  if (Status s = CheckUnique(state); !s) return Fail(s.error());
  return state;
}

std::string DumpState(const FakeState& state) {
  // A state holds no raw JSON, so encoding cannot fail.
  return EncodeJSON(state, JsonStyle::kIndented).value_or("{}");
}

// Returns the current number and moves the counter on. Pulls, reviews and both kinds of comment
// draw from this one counter, so generated ids differ across kinds too.
int64_t NewID(FakeState& state) { return state.NextID++; }

// The token must match exactly, including case. An unknown one gives an empty string rather than
// an error.
std::string LoginForToken(const FakeState& state, std::string_view token) {
  auto it = state.Tokens.find(std::string(token));
  return it == state.Tokens.end() ? std::string() : it->second;
}

// There is no list of repositories: one exists only as long as some pull request in the state
// belongs to it.
bool RepoExists(const FakeState& state, std::string_view owner, std::string_view repo) {
  return std::ranges::any_of(
      state.Pulls, [&](const PullRequest& pr) { return EqualFold(pr.Owner, owner) && EqualFold(pr.Repo, repo); });
}

// Owner and repo match without regard to case. CheckUnique allows one such pull in a parsed state,
// so the first match is the only one.
PullRequest* FindPull(FakeState& state, std::string_view owner, std::string_view repo, int64_t number) {
  for (PullRequest& pr : state.Pulls) {
    if (pr.Number == number && EqualFold(pr.Owner, owner) && EqualFold(pr.Repo, repo)) return &pr;
  }
  return nullptr;
}

// Searches every pull of the repository, since the caller has a comment id but no pull number. On
// a match, pull is set to the owner of the comment, so it must not be null; without one it is left
// as it was.
IssueComment* FindIssueComment(FakeState& state, std::string_view owner, std::string_view repo, int64_t id,
                               PullRequest** pull) {
  for (PullRequest& pr : state.Pulls) {
    if (!EqualFold(pr.Owner, owner) || !EqualFold(pr.Repo, repo)) continue;
    for (IssueComment& c : pr.IssueComments) {
      if (c.ID == id) {
        *pull = &pr;
        return &c;
      }
    }
  }
  return nullptr;
}

IssueComment* FindIssueCommentByNode(FakeState& state, std::string_view nodeID, PullRequest** pull) {
  for (PullRequest& pr : state.Pulls) {
    for (IssueComment& c : pr.IssueComments) {
      // An issue comment stores no node id, so each one's is built and compared, for example
      // IC_kwDO1000 for id 1000. This avoids having to parse ids that come from a client.
      if (NodeID("IC", c.ID) == nodeID) {
        *pull = &pr;
        return &c;
      }
    }
  }
  return nullptr;
}

ReviewThread* FindThread(FakeState& state, std::string_view id, PullRequest** pull) {
  for (PullRequest& pr : state.Pulls) {
    for (ReviewThread& t : pr.ReviewThreads) {
      // Thread ids are stored, not derived, because a seed may choose its own, such as T1.
      if (t.ID == id) {
        *pull = &pr;
        return &t;
      }
    }
  }
  return nullptr;
}

std::vector<std::string> ChangedPaths(const PullRequest& pull) {
  std::vector<std::string> paths;
  for (const auto& [path, lines] : pull.Diff) paths.push_back(path);
  for (const auto& [path, patch] : pull.Patches) {
    // A path may have both diff lines and a patch, and must be listed once: lines for b and
    // patches for a and b give a, b. Sorting makes the order independent of which of the two a
    // path came from.
    if (!pull.Diff.contains(path)) paths.push_back(path);
  }
  std::ranges::sort(paths);
  return paths;
}

bool InDiff(const PullRequest& pull, std::string_view path, int64_t line) {
  auto it = pull.Diff.find(std::string(path));
  if (it == pull.Diff.end()) return false;
  return line == 0 || std::ranges::find(it->second, line) != it->second.end();
}

bool InOneHunk(const PullRequest& pull, std::string_view path, int64_t start, int64_t line) {
  // A range needs at least two lines, so start equal to line is refused. The cap on the length
  // bounds the loop below, which looks up every line.
  if (start >= line || line - start > 100000) return false;
  // A hunk is taken to be an unbroken run of diff lines. With 20, 21 and 23 in the diff, 20 to 21
  // passes, and 20 to 23 fails at 22.
  for (int64_t l = start; l <= line; ++l) {
    if (!InDiff(pull, path, l)) return false;
  }
  return true;
}

int64_t StableID(std::string_view text) {
  uint32_t h = 2166136261u;  // FNV-1a
  // The bytes are read as unsigned so that those above 127 hash the same on every platform, and
  // the multiplication is meant to wrap at 32 bits.
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  // The result lies between 1000 and 100000999. It depends on the text alone and uses no counter,
  // but two different texts can give the same number.
  return 1000 + (h % 100000000u);
}

// The prefix keeps kinds apart: an issue comment and a thread with the number 1000 become
// IC_kwDO1000 and PRRT_kwDO1000.
std::string NodeID(std::string_view prefix, int64_t id) { return Sprint(prefix, "_kwDO", id); }

}  // namespace nw::fake_github
