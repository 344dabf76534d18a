// The planner as a pure function: snapshots and findings in, plans out. Each
// plan is shown as one line per step: a Note as the log line it becomes, a
// write as what it would do.

#include "notewright/planner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "notewright/comment_header.h"
#include "notewright/comment_size.h"
#include "notewright/test_findings.h"

namespace nw::notewright {
namespace {

namespace gh = ::nw::github;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::StringIssue;
using testing::TableIssue;

// Shared by the two expected warnings for findings outside the diff, so both have to carry the
// planner's reason word for word.
constexpr std::string_view kOutside = "the issue was discovered outside the diff for this Pull Request";

// Turns a note's level into the prefix of its line, so a step with the right text but the wrong
// level still fails the comparison. Levels not named here become OTHER, which no expected plan
// contains.
std::string LevelLabel(log::LogLevel level) {
  switch (level) {
    case log::DebugLevel: return "DEBUG";
    case log::InfoLevel: return "INFO";
    case log::WarnLevel: return "WARNING";
    case log::ErrorLevel: return "ERROR";
    default: return "OTHER";
  }
}

std::string Lines(const Placement& p) {
  return p.startLine > 0 ? Sprintf("L%d-L%d", p.startLine, p.line) : Sprintf("L%d", p.line);
}

// Flattens a plan into one string per step, in plan order, so comparing two vectors checks the
// kind, the subject and the order of steps at once. Comment bodies are left out on purpose of
// brevity; a test about bodies has to take the step out of the plan itself.
std::vector<std::string> Describe(const Plan& plan) {
  std::vector<std::string> out;
  for (const Step& step : plan.steps) {
    out.push_back(std::visit(
        [](const auto& s) -> std::string {
          using T = std::decay_t<decltype(s)>;
          // The step types have different fields, so each branch must be discarded at compile time
          // for the types it does not fit. The final else takes whatever is left and reads
          // `batched`; a new step type without that field stops compiling there until it gets its
          // own branch.
          if constexpr (std::is_same_v<T, Note>) {
            return LevelLabel(s.level) + ": " + s.text;
          } else if constexpr (std::is_same_v<T, ResolveThread>) {
            return Sprintf("resolve %s of %s", s.threadID, s.uid);
          } else if constexpr (std::is_same_v<T, ResolveThreads>) {
            // A group stays on one line with its own wording, so a group of threads cannot pass
            // for the same threads resolved in separate steps.
            std::string line = "resolve together:";
            for (const ResolveThread& t : s.threads) line += Sprintf(" %s of %s", t.threadID, t.uid);
            return line;
          } else if constexpr (std::is_same_v<T, UpdateComment>) {
            return Sprintf("update %d of %s", s.id, s.uid);
          } else if constexpr (std::is_same_v<T, MinimizeComment>) {
            // Shows both identifiers, the numeric ID and the node ID, so a step that pairs one
            // comment's number with another's node ID is noticed.
            return Sprintf("hide %d (%s) of %s", s.id, s.nodeID, s.uid);
          } else if constexpr (std::is_same_v<T, CreateTable>) {
            return Sprintf("table %s", s.uid);
          } else if constexpr (std::is_same_v<T, PostReviewComment>) {
            // Only the first place is printed, so a step must hold at least one; front() on an
            // empty list is undefined.
            std::string line = Sprintf("review %s on %s:%s", s.issue->UID, s.issue->File, Lines(s.places.front()));
            // The suffix marks a comment whose line is outside the head's diff while the run is on
            // another commit, which keeps it distinct from an ordinary single post.
            if (s.outsideHeadDiff) line += " unless on the head";
            return line;
          } else {
            std::string line = "reviews:";
            for (const Batched& b : s.batched) line += Sprintf(" %s %s", b.issue->UID, Lines(b.place));
            return line;
          }
        },
        step));
  }
  return out;
}

// Builds a thread with exactly one comment. IsResolved keeps its default here; the randomized test
// sets it afterwards.
gh::GithubReviewCommentThread Thread(std::string id, std::string body, bool own = true, bool outdated = false) {
  gh::GithubReviewCommentThread t;
  t.ID = std::move(id);
  // The resolution reads ownership and header from the first comment alone, so this single node
  // decides whether the thread can claim a finding.
  t.Comments.Nodes.push_back({.Body = std::move(body), .ViewerDidAuthor = own});
  t.IsOutdated = outdated;
  return t;
}

// The body starts with the full managed header, without which a thread counts as a person's.
// Threads are matched to findings by UID; the reporter in `from` only matters when the scope is
// limited to certain reporters.
std::string Own(std::string_view uid, std::string_view from = "lint") {
  return commentHeader(from, uid) + "Use a constant.";
}

// The body this program writes for a table finding.
std::string TableBody(const NotewrightIssue& issue) {
  // Needs a finding with a table. For a small table this has to equal the planner's own rendering
  // byte for byte: the unchanged comment "same" expects no step, and any difference would plan an
  // update.
  return commentHeader(issue.From, issue.UID) + issue.CommentTable->ToMarkdownTable();
}

// The node ID is derived from the number, so comment 3 gets "IC_3" and a hide step reads "hide 3
// (IC_3)".
gh::GithubIssueComment Comment(int64_t id, std::string body, bool own = true, bool minimized = false) {
  return {
      .ID = id, .Body = std::move(body), .ViewerDidAuthor = own, .NodeID = Sprint("IC_", id), .IsMinimized = minimized};
}

// Changed files: src/a.cc with head lines 1 to 3 added, logo.png without a
// patch.
gh::PullRequestFiles Files(bool complete = true) {
  gh::PullRequestFiles files;
  gh::GithubPullRequestFile source;
  source.Filename = "src/a.cc";
  source.Patch = "@@ -0,0 +1,3 @@\n+a\n+b\n+c";
  gh::GithubPullRequestFile binary;
  // Patch stays empty, so there are no lines to check a finding against and it is posted on its
  // own instead of being warned about.
  binary.Filename = "logo.png";
  files.Files = {source, binary};
  // When false, a file absent from the list may still be part of the pull request, so its findings
  // are posted alone rather than reported as outside the diff.
  files.Complete = complete;
  return files;
}

// Clears one string field chosen by member pointer. The finding is taken by value, so the caller's
// copy keeps its field.
NotewrightIssue Without(NotewrightIssue issue, std::string NotewrightIssue::* field) {
  issue.*field = "";
  return issue;
}

NotewrightIssue OnLine(NotewrightIssue issue, int64_t line) {
  issue.LineNumber = line;
  return issue;
}

// One scenario: the inputs, then the expected output of Describe in `plan`. Trailing members may
// be omitted and stay empty, as in the tests that inspect the plan themselves.
struct Case {
  const char* name;
  std::vector<NotewrightIssue> findings;
  std::vector<gh::GithubReviewCommentThread> threads{};
  std::vector<gh::GithubIssueComment> comments{};
  // Has three states: no value when no listing was supplied, an error when listing failed, and a
  // listing that may itself be partial.
  std::optional<Result<gh::PullRequestFiles>> files{};
  PlanOptions options{};
  std::vector<std::string> plan{};
};

// Runs the same two stages for each case: check the findings, then plan against the snapshot.
// ASSERT macros need a void function, so a failed check is recorded with EXPECT and an empty plan
// is returned.
Plan PlanOf(const Case& c) {
  Snapshot snapshot;
  snapshot.threads = c.threads;
  snapshot.comments = c.comments;
  snapshot.files = c.files;
  Result<CheckedFindings> findings = checkFindings(c.findings);
  EXPECT_TRUE(findings.has_value()) << c.name;
  return findings ? planRun(snapshot, *findings, c.options) : Plan{};
}

// The pull number only shows up in the warnings about changed files, which is why the expected
// texts say "pull request 7".
const PlanOptions kBatch{.batchReview = true, .pullNumber = 7};

TEST(PlannerTest, PlansFromSnapshotsAndFindings) {
  // One column under two heads, which gives the "1 vs 2" in the expected warning.
  const NotewrightIssue badTable = TableIssue("bad", {{"CVE-2"}});
  NotewrightIssue anon = StringIssue("anon");
  anon.From = "";
  // Three heads against the two of `earlier`, so neither of its two rows fits and the expected
  // note counts 2 dropped.
  NotewrightIssue wider = TableIssue("t1", {{"r1", "a", "high"}}, {"Rule", "File", "Severity"});
  // Used against both unchanged and changed heads. With the same heads, r1 stays open and r0,
  // which the finding no longer has, becomes resolved, so the comment is updated.
  const NotewrightIssue earlier = TableIssue("t1", {{"r1", "a"}, {"r0", "z"}});
  // The size is written out rather than computed: the case builds a UID of kMaxHeaderUIDSize + 1
  // bytes, so changing that limit breaks this text too. The message gives the length instead of
  // the UID.
  const std::string longUID =
      "WARNING: an issue with a uid of 8193 bytes found from lint: a comment header carries at most 8192, skipping it";
  PlanOptions otherCommit = kBatch;
  otherCommit.onHead = false;
  PlanOptions scoped;
  scoped.scope.reporters = std::set<std::string>{"lint"};

  // Expected plans follow the planner's order: duplicate warnings, thread steps, comment steps,
  // then posts with their skip notes in input order, and a batched review last. In the case of
  // copies, comment 1 is hidden already and claims nothing, so 2 keeps t1 and is rewritten; 3 is
  // hidden although its text is current, because only listing order counts; 4 belongs to someone
  // else and is passed over; 6 is another copy of t1, and 7 a copy of 5.
  const std::vector<Case> cases = {
      {"a fresh pull request",
       {StringIssue("s1"), TableIssue("t1", {{"R1", "a.cc"}})},
       {},
       {},
       {},
       {},
       {"review s1 on src/a.cc:L3", "table t1"}},
      {"threads: an open current one claims, an outdated or gone one is resolved, a person's is left alone",
       {StringIssue("s1"), StringIssue("s2"), StringIssue("s3")},
       {Thread("T1", Own("s1")), Thread("T2", Own("s2"), true, true), Thread("T3", Own("gone")),
        Thread("T4", Own("s3"), false)},
       {},
       {},
       {},
       {"resolve T2 of s2", "resolve T3 of gone", "review s2 on src/a.cc:L3", "review s3 on src/a.cc:L3"}},
      {"of two open threads of one finding the first keeps it",
       {StringIssue("s1")},
       {Thread("T1", Own("s1")), Thread("T2", Own("s1"))},
       {},
       {},
       {},
       {"resolve T2 of s1"}},
      {"duplicates: the first of a type is posted, the warning comes first",
       {StringIssue("dup"), TableIssue("dup", {{"a", "b"}}), OnLine(StringIssue("dup"), 9),
        TableIssue("dup", {{"c", "d"}})},
       {},
       {},
       {},
       {},
       {"WARNING: an issue with duplicate uid dup found from lint: another string issue has it, only the first is "
        "posted",
        "WARNING: an issue with duplicate uid dup found from scanner: another table issue has it, only the first is "
        "posted",
        "review dup on src/a.cc:L3", "table dup"}},
      {"a duplicate whose finding has its thread: nothing posted, nothing resolved",
       {StringIssue("dup"), StringIssue("dup")},
       {Thread("T1", Own("dup"))},
       {},
       {},
       {},
       {"WARNING: an issue with duplicate uid dup found from lint: another string issue has it, only the first is "
        "posted"}},
      {"skip reasons in input order between the posts",
       {StringIssue("s1"), TableIssue("", {{"a", "b"}}), Without(StringIssue("nofile"), &NotewrightIssue::File),
        OnLine(StringIssue("noline"), 0), badTable, StringIssue(std::string(kMaxHeaderUIDSize + 1, 'u')), anon,
        TableIssue("t1", {{"CVE-3", "openssl"}})},
       {},
       {},
       {},
       {},
       {"review s1 on src/a.cc:L3", "WARNING: an issue with empty uid found from scanner",
        "DEBUG: The file path of issue lint:nofile is empty, skipping provide review comment",
        "DEBUG: The line number of issue lint:noline is empty, skipping provide review comment",
        "WARNING: The record column count does not match the head count of issue bad from scanner: 1 vs 2", longUID,
        "WARNING: an issue with empty reporter found for uid anon", "review anon on src/a.cc:L3", "table t1"}},
      {"table comments: unchanged left alone, gone rows resolved, no table, invalid finding",
       {TableIssue("same", {{"r1", "a"}}), TableIssue("t1", {{"r1", "a"}}), TableIssue("t2", {{"r", "b"}}),
        TableIssue("t3", {{"one column"}})},
       {},
       {Comment(1, TableBody(TableIssue("same", {{"r1", "a"}}))), Comment(2, TableBody(earlier)),
        Comment(3, commentHeader("scanner", "t2") + "text\n"), Comment(4, TableBody(TableIssue("t3", {{"x", "y"}}))),
        Comment(5, TableBody(TableIssue("gone", {{"x", "y"}})))},
       {},
       {},
       {"update 2 of t1", "ERROR: cannot find table in the comment of t2(3)",
        "WARNING: The record column count does not match the head count of issue t3 from scanner: 1 vs 2",
        "update 5 of gone"}},
      {"copies of a table comment: the first visible one listed is rewritten, the other copies hidden",
       {TableIssue("t1", {{"r1", "a"}})},
       {},
       {Comment(1, TableBody(TableIssue("t1", {{"r0", "z"}})), true, true),
        Comment(2, TableBody(TableIssue("t1", {{"r0", "z"}}))), Comment(3, TableBody(TableIssue("t1", {{"r1", "a"}}))),
        Comment(4, TableBody(TableIssue("t1", {{"r1", "a"}})), false),
        Comment(5, TableBody(TableIssue("gone", {{"x", "y"}}))), Comment(6, TableBody(TableIssue("t1", {{"r0", "z"}}))),
        Comment(7, TableBody(TableIssue("gone", {{"x", "y"}})))},
       {},
       {},
       {"update 2 of t1", "hide 3 (IC_3) of t1", "update 5 of gone", "hide 6 (IC_6) of t1", "hide 7 (IC_7) of gone"}},
      {"a hidden comment claims nothing: its finding is posted anew",
       {TableIssue("t1", {{"r1", "a"}})},
       {},
       {Comment(1, TableBody(TableIssue("t1", {{"r1", "a"}})), true, true)},
       {},
       {},
       {"table t1"}},
      {"changed heads: the earlier rows that do not fit them are dropped",
       {wider},
       {},
       {Comment(5, TableBody(earlier))},
       {},
       {},
       {"INFO: issue comment heads from t1 changed: 2 earlier rows that do not fit them are dropped",
        "update 5 of t1"}},
      {"batched: in the diff as one review at the end, outside warned in order, without a patch alone",
       {StringIssue("s1", "src/a.cc", 1), StringIssue("off", "src/a.cc", 9), StringIssue("bin", "logo.png", 1),
        StringIssue("gone-file", "README.md", 1), StringIssue("s2", "src/a.cc", 2)},
       {},
       {},
       Files(),
       kBatch,
       {Sprint("WARNING: Error while creating PR review comment for Issue Id off: ", kOutside),
        "review bin on logo.png:L1",
        Sprint("WARNING: Error while creating PR review comment for Issue Id gone-file: ", kOutside),
        "reviews: s1 L1 s2 L2"}},
      {"batched: the threads to resolve are resolved together, before the rest",
       {StringIssue("s1", "src/a.cc", 1), TableIssue("t1", {{"r1", "a"}})},
       {Thread("T1", Own("g1")), Thread("T2", Own("s1"), true, true), Thread("T3", Own("g3"))},
       {Comment(5, TableBody(TableIssue("t1", {{"r0", "z"}})))},
       Files(),
       kBatch,
       {"resolve together: T1 of g1 T2 of s1 T3 of g3", "update 5 of t1", "reviews: s1 L1"}},
      {"batched: one thread alone is resolved as without batching",
       {},
       {Thread("T1", Own("g1"))},
       {},
       {},
       kBatch,
       {"resolve T1 of g1"}},
      {"batched, files listed in part: files not listed are posted alone",
       {StringIssue("s1", "src/a.cc", 1), StringIssue("other", "src/b.cc", 1)},
       {},
       {},
       Files(false),
       kBatch,
       {"WARNING: the changed files of pull request 7 are listed only in part (2 listed, GitHub lists at most 3000): "
        "review comments on files not listed are posted one by one",
        "review other on src/b.cc:L1", "reviews: s1 L1"}},
      {"batched, the files cannot be listed: every finding alone",
       {StringIssue("s1", "src/a.cc", 1)},
       {},
       {},
       Result<gh::PullRequestFiles>(Fail("boom")),
       kBatch,
       {"WARNING: cannot list the changed files of pull request 7, posting review comments one by one: boom",
        "review s1 on src/a.cc:L1"}},
      {"batched on another commit than the head: outside the head's diff only GitHub can tell",
       {StringIssue("off", "src/a.cc", 9)},
       {},
       {},
       Files(),
       otherCommit,
       {"review off on src/a.cc:L9 unless on the head"}},
      {"scoped to reporters: another reporter's thread and comment are left alone",
       {StringIssue("s1")},
       {Thread("T1", Own("s1", "other")), Thread("T2", Own("gone"))},
       {Comment(5, TableBody(TableIssue("t9", {{"x", "y"}}, {"Rule", "File"}, "other")))},
       {},
       scoped,
       {"resolve T2 of gone", "review s1 on src/a.cc:L3"}},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the case name tells which one
  // failed.
  for (const Case& c : cases) EXPECT_EQ(Describe(PlanOf(c)), c.plan) << c.name;
}

// No comment outgrows GitHub's limit: a big table is posted with the rows
// that fit, and an earlier comment that grew over many runs is rewritten
// within the limit, its oldest resolved rows left out.
TEST(PlannerTest, BodiesStayWithinTheSizeLimit) {
  NotewrightIssue big = TableIssue("big", {});
  // The number makes each row's identity distinct; repeated rows would count as one and the table
  // could fit after all.
  for (int i = 0; i < 3000; ++i) big.CommentTable->Records.push_back(Record{{"CVE-" + std::to_string(i), "zlib"}});
  // Stands for the earlier comment: 2000 distinct rows already marked resolved, under the same UID
  // as `current`.
  NotewrightIssue grown = TableIssue("t1", {});
  for (int i = 0; i < 2000; ++i)
    grown.CommentTable->Records.push_back(Record{{"old-" + std::to_string(i), "gone.cc"}, true});
  // Its one row is missing from the earlier table, so the rewrite appends it, open, after the 2000
  // old rows.
  NotewrightIssue current = TableIssue("t1", {{"r1", "a.cc"}});
  NotewrightIssue longComment = StringIssue("long");
  longComment.Comment = std::string(100000, 'c');
  // Guards the premise: if the uncut body fitted the limit, the update below would prove nothing
  // about trimming.
  ASSERT_GT(TableBody(grown).size(), kMaxCommentSize);

  const Case c{"size limit", {big, current, longComment}, {}, {Comment(5, TableBody(grown))}};
  const Plan plan = PlanOf(c);
  const std::vector<std::string> steps = Describe(plan);
  // Stops here on a wrong count, since the lines below index the steps directly.
  ASSERT_EQ(steps.size(), 4u) << ::testing::PrintToString(steps);
  // No warning comes with this update: only hidden open rows are reported, and the rows cut here
  // are resolved ones.
  EXPECT_EQ(steps[0], "update 5 of t1");
  // The number of hidden rows depends on how the table renders, so only its presence is checked.
  EXPECT_THAT(steps[1], ::testing::MatchesRegex("WARNING: [0-9]+ open rows of issue big are not shown: its table "
                                                "comment would be too long for GitHub"));
  EXPECT_EQ(steps[2], "table big");
  EXPECT_EQ(steps[3], "review long on src/a.cc:L3");
  const auto& update = std::get<UpdateComment>(plan.steps[0]);
  EXPECT_LE(sizeOnGitHub(update.body), kMaxCommentSize);
  // The open row comes last in the table, so finding it at the end shows that trimming took the
  // old resolved rows and not the current one.
  EXPECT_THAT(update.body, ::testing::EndsWith("| r1 | a.cc | :grey_exclamation: |\n"));
  // Index 2, because the warning about hidden rows takes index 1; std::get throws if the step
  // there is of another type.
  EXPECT_LE(sizeOnGitHub(std::get<CreateTable>(plan.steps[2]).body), kMaxCommentSize);
  const auto& review = std::get<PostReviewComment>(plan.steps[3]);
  EXPECT_LE(sizeOnGitHub(review.body), kMaxCommentSize);
  // The notice is part of the body measured above, so the text must be cut far enough to leave
  // room for it.
  EXPECT_THAT(review.body, ::testing::EndsWith("characters GitHub allows.)"));
}

// 120 gone threads: groups of 50, 50 and 20, in the order listed; without
// batching one step each.
TEST(PlannerTest, BatchedResolutionsComeInGroupsOfAtMostFifty) {
  // With no findings at all, each thread's finding counts as gone.
  Case c{"120 gone threads", {}};
  for (int i = 0; i < 120; ++i) c.threads.push_back(Thread(Sprint("T", i), Own(Sprint("g", i))));
  c.options = kBatch;
  const Plan batched = PlanOf(c);
  std::vector<size_t> sizes;
  std::vector<std::string> order;
  for (const Step& step : batched.steps) {
    const auto* group = std::get_if<ResolveThreads>(&step);
    // A single resolution mixed in among the groups ends the test here, before the pointer is
    // used.
    ASSERT_NE(group, nullptr);
    sizes.push_back(group->threads.size());
    for (const ResolveThread& t : group->threads) order.push_back(t.threadID);
  }
  EXPECT_THAT(sizes, ElementsAre(50, 50, 20));
  ASSERT_EQ(order.size(), 120u);
  // Compares across group borders: T49 must end the first group and T50 start the second.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], Sprint("T", i));

  // Back to the defaults, which do not batch, with the same 120 threads.
  c.options = {};
  const Plan single = PlanOf(c);
  EXPECT_EQ(single.steps.size(), 120u);
  for (const Step& step : single.steps) EXPECT_TRUE(std::holds_alternative<ResolveThread>(step));
}

// wantsChangedFiles answers before any listing exists, so the snapshots carry no files. It should
// ask for one only when batching is on and a string finding with UID, file and line has no open,
// current thread.
TEST(PlannerTest, ChangedFilesAreWantedOnlyWhenAReviewCommentIsLeftToBatch) {
  struct FilesCase {
    const char* name;
    std::vector<NotewrightIssue> findings;
    std::vector<gh::GithubReviewCommentThread> threads;
    bool batch;
    bool wanted;
  };
  const FilesCase cases[] = {
      {"without batching", {StringIssue("s1")}, {}, false, false},
      {"a review comment to post", {StringIssue("s1")}, {}, true, true},
      {"its thread claims it", {StringIssue("s1")}, {Thread("T1", Own("s1"))}, true, false},
      {"its thread is outdated", {StringIssue("s1")}, {Thread("T1", Own("s1"), true, true)}, true, true},
      {"only tables", {TableIssue("t1", {{"a", "b"}})}, {}, true, false},
      {"no line, no file, no UID",
       {OnLine(StringIssue("s1"), 0), Without(StringIssue("s2"), &NotewrightIssue::File), StringIssue("")},
       {},
       true,
       false},
      {"a duplicate of a claimed finding",
       {StringIssue("s1"), StringIssue("s1")},
       {Thread("T1", Own("s1"))},
       true,
       false},
  };
  for (const FilesCase& c : cases) {
    Snapshot snapshot;
    snapshot.threads = c.threads;
    Result<CheckedFindings> findings = checkFindings(c.findings);
    ASSERT_TRUE(findings.has_value()) << c.name;
    EXPECT_EQ(wantsChangedFiles(snapshot, *findings, {.batchReview = c.batch}), c.wanted) << c.name;
  }
}

// Whatever the findings and the threads, no finding is posted twice, a
// finding with an open current thread of its own is not posted, and every
// other finding that can be posted is, once; a thread is resolved only when
// it is the program's own, open, and not the one that keeps a finding.
TEST(PlannerTest, EveryFindingIsPostedOnceOrHasItsThreadForAnyThreads) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 rng(25);
  // Draws from 0 to n - 1, so n must be at least 1; below(6) gives zero to five findings.
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // Few UIDs for up to five findings make duplicates frequent. The empty one can never be claimed,
  // and "b\xff" is invalid UTF-8, so its key differs from its raw UID.
  const std::vector<std::string> uids = {"a", "b", "c", "d", "", "b\xff"};
  for (int round = 0; round < 2000; ++round) {
    std::vector<NotewrightIssue> issues;
    for (int i = below(6); i > 0; --i) {
      const std::string& uid = uids[static_cast<size_t>(below(static_cast<int>(uids.size())))];
      issues.push_back(below(4) == 0 ? TableIssue(uid, {{"r", "f"}}) : StringIssue(uid, "src/a.cc", below(3)));
    }
    Snapshot snapshot;
    for (int i = below(5); i > 0; --i) {
      // Threads draw only from the first four UIDs, so each has a readable header with a UID,
      // which the check at the end relies on.
      gh::GithubReviewCommentThread t =
          Thread(Sprint("T", i), Own(uids[static_cast<size_t>(below(4))]), below(5) != 0, below(4) == 0);
      t.IsResolved = below(5) == 0;
      // Added before the draw below, so there is at least one thread to repeat.
      snapshot.threads.push_back(t);
      // A listing may name a thread twice.
      if (below(4) == 0)
        snapshot.threads.push_back(
            snapshot.threads[static_cast<size_t>(below(static_cast<int>(snapshot.threads.size())))]);
    }
    Result<CheckedFindings> findings = checkFindings(issues);
    ASSERT_TRUE(findings.has_value());
    // Default options neither batch nor limit reporters, so each post and each resolution is a
    // step of its own and can be counted by type.
    const Plan plan = planRun(snapshot, *findings, {});
    const std::string context = ::testing::PrintToString(Describe(plan));

    // The keys of the open, current threads of the program's own.
    const std::set<std::string> held = openThreadUIDs(snapshot.threads, {});
    std::map<std::string, int> posted;
    std::set<std::string> resolved;
    for (const Step& step : plan.steps) {
      // The step carries the finding's raw UID while the expectations use its key, so the UID is
      // repaired first; otherwise "b\xff" would be counted under another name.
      if (const auto* p = std::get_if<PostReviewComment>(&step)) ++posted[utf8::Repair(p->issue->UID)];
      if (const auto* r = std::get_if<ResolveThread>(&step)) resolved.insert(r->threadID);
    }
    std::set<std::string> keys;
    for (const CheckedFinding& f : findings->findings) {
      // The order of the conditions matters: tables and empty UIDs must drop out before the
      // insert, or a table "a" would make a later string finding "a" look like a duplicate.
      if (f.table || f.issue->UID.empty() || !keys.insert(f.key).second) continue;
      // Zero when an open thread holds the finding or it has a reason to be skipped. A skipped
      // finding still stays in `keys`, because a thread can keep it even though it could not be
      // posted.
      const int want = held.contains(f.key) || f.skip ? 0 : 1;
      // Indexing `posted` creates a zero for a key that was not posted, so missing and surplus
      // posts both show up as a wrong count.
      EXPECT_EQ(posted[f.key], want) << f.key << " in " << context;
    }
    std::map<std::string, std::string> keepers;  // UID -> thread ID
    for (const gh::GithubReviewCommentThread& t : snapshot.threads) {
      const bool own = t.Comments.Nodes[0].ViewerDidAuthor && !t.IsResolved;
      const std::string uid = readCommentHeader(t.Comments.Nodes[0].Body)->UID;
      // Works out the keeper separately from the planner. The insert comes last, so a resolved,
      // outdated or foreign thread cannot become keeper. For T4, T2, T4 all on "a", open and
      // current, T4 is stored first, T2 differs and must be resolved, and the second T4 matches
      // and still keeps.
      const bool keeps =
          own && !t.IsOutdated && keys.contains(uid) && keepers.try_emplace(uid, t.ID).first->second == t.ID;
      // Checks both directions: a thread that should be resolved is, and a keeper, a closed thread
      // or a person's thread is not.
      EXPECT_EQ(resolved.contains(t.ID), own && !keeps) << t.ID << " in " << context;
    }
  }
}

}  // namespace
}  // namespace nw::notewright
