// Runs that overlap on one pull request (two pushes in quick succession, a
// re-run while a run is going): two runs of the workflow in process, in two
// threads against the fake GitHub, each holding its first write until both
// have read everything. Whatever they posted twice, one more run leaves
// every finding with exactly one open review thread or one visible table
// comment, and a further run writes nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apiclient/client.h"
#include "base/format.h"
#include "fake_github/server.h"
#include "harness.h"
#include "notewright/comment_header.h"
#include "notewright/run_options.h"
#include "notewright/test_findings.h"
#include "notewright/workflow.h"
#include "sdk/test_support.h"

namespace nw::e2e {
namespace {

using notewright::NotewrightIssue;
using notewright::RunOptions;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

constexpr int kDiffLines = 20;

// Holds the first write of each of `runs` runs until every one of them has
// reached its first write or ended, so that all of them read before any of
// them writes. A run that waits longer than a minute goes on (the test then
// fails on its own terms rather than hanging).
class FirstWritesHeld {
 public:
  explicit FirstWritesHeld(int runs) : waiting_(runs) {}

  // The pause of one run (call once per run): it waits at the first write.
  notewright::Pause PauseOf(size_t run) {
    return [this, run] {
      std::unique_lock<std::mutex> lock(mu_);
      Arrive(run);
      if (!cv_.wait_for(lock, 60s, [this] { return waiting_ == 0; })) timedOut_ = true;
    };
  }
  // Run `run` ended (it may not have written at all).
  void Ended(size_t run) {
    std::lock_guard<std::mutex> lock(mu_);
    Arrive(run);
  }
  bool TimedOut() const {
    std::lock_guard<std::mutex> lock(mu_);
    return timedOut_;
  }

 private:
  void Arrive(size_t run) {
    if (!arrived_.insert(run).second) return;
    --waiting_;
    cv_.notify_all();
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int waiting_;
  std::set<size_t> arrived_;
  bool timedOut_ = false;
};

// The row lines of a table comment that show a row as open.
std::set<std::string> OpenRows(const std::string& body) {
  std::set<std::string> out;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(start, end - start);
    if (line.ends_with("| :grey_exclamation: |")) out.insert(line);
    start = end + 1;
  }
  return out;
}

// The lines of `table`'s rows as a table comment shows them open.
std::set<std::string> RowLines(const notewright::CommentTable& table) {
  std::set<std::string> out;
  for (const notewright::Record& r : table.Records) {
    std::string line = "|";
    for (const std::string& cell : r.Columns) line += " " + cell + " |";
    out.insert(line + " :grey_exclamation: |");
  }
  return out;
}

class OverlapTest : public EndToEndTest {
 protected:
  // Pull request acme/widgets#7 whose diff holds lines 1..kDiffLines of
  // src/a.cc; no comments yet.
  void StartPullRequest() {
    std::string diff;
    for (int l = 1; l <= kDiffLines; ++l) diff += Sprint(l == 1 ? "" : ",", l);
    StartServer(Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                        R"("headSha":"abc123","diff":{"src/a.cc":[%s]}}]})",
                        JSONText(kBotToken), diff));
  }

  notewright::State StateOf(const std::vector<NotewrightIssue>& findings) const {
    notewright::State data;
    data.Environment.Scan.Pull = true;
    data.Github.API.URL = server_->ApiBaseURL();
    data.Github.User.Token = std::string(kBotToken);
    data.Github.Repository.Name = "widgets";
    data.Github.Repository.Owner.Name = "acme";
    data.Github.Repository.Branch.Name = "feature";
    data.Github.Repository.Pull.Number = 7;
    data.Notewright.Issues = findings;
    return data;
  }

  static notewright::RunSeams Seams(notewright::Pause pause) {
    return {.client = [](std::string_view service,
                         std::string_view baseURL) -> Result<std::shared_ptr<apiclient::APIClientImpl>> {
              return apiclient::New(service, baseURL, {apiclient::WithLogSink([](std::string_view) {})});
            },
            .pause = std::move(pause)};
  }

  // One run of the workflow in process; its exit code.
  int64_t RunOnce(const std::vector<NotewrightIssue>& findings, const RunOptions& options) {
    notewright::State data = StateOf(findings);
    return notewright::runWorkflow(data, options, Seams([] {}), nullptr);
  }

  // Two runs started together, on `first` and `second`: neither writes
  // before both have read. Their exit codes.
  std::pair<int64_t, int64_t> RunOverlapping(const std::vector<NotewrightIssue>& first,
                                             const std::vector<NotewrightIssue>& second, const RunOptions& options) {
    FirstWritesHeld held(2);
    int64_t codes[2] = {-1, -1};
    const std::vector<NotewrightIssue>* sets[2] = {&first, &second};
    std::vector<std::thread> runs;
    for (size_t i = 0; i < 2; ++i) {
      runs.emplace_back([&, i] {
        notewright::State data = StateOf(*sets[i]);
        codes[i] = notewright::runWorkflow(data, options, Seams(held.PauseOf(i)), nullptr);
        held.Ended(i);
      });
    }
    for (std::thread& t : runs) t.join();
    EXPECT_FALSE(held.TimedOut()) << "a run waited a minute for the other to read";
    return {codes[0], codes[1]};
  }

  // The program's own open review threads and visible table comments, by
  // UID (each with its bodies, one per thread or comment).
  struct Own {
    std::map<std::string, std::vector<std::string>> threads;
    std::map<std::string, std::vector<std::string>> tables;
  };
  Own OwnComments() {
    Own out;
    fake_github::PullRequest pr = Pull();
    for (const auto& t : pr.ReviewThreads) {
      if (t.Resolved || t.Comments.empty() || t.Comments[0].Author != "nw-bot") continue;
      auto header = notewright::readCommentHeader(t.Comments[0].Body);
      out.threads[header ? header->UID : "?"].push_back(t.Comments[0].Body);
    }
    for (const auto& c : pr.IssueComments) {
      if (c.Minimized || c.Author != "nw-bot") continue;
      auto header = notewright::readCommentHeader(c.Body);
      out.tables[header ? header->UID : "?"].push_back(c.Body);
    }
    return out;
  }

  // Every finding of `findings` has exactly one open thread or one visible
  // table comment, whose open rows are the finding's rows; a gone review
  // finding has no open thread, a gone table finding at most one visible
  // comment, all its rows resolved.
  void ExpectOneCommentPerFinding(const std::vector<NotewrightIssue>& findings, const std::string& context) {
    const Own own = OwnComments();
    std::set<std::string> reviews, tables;
    for (const NotewrightIssue& f : findings) {
      if (f.CommentType == "string") {
        reviews.insert(f.UID);
        auto it = own.threads.find(f.UID);
        EXPECT_TRUE(it != own.threads.end() && it->second.size() == 1) << f.UID << ": " << context;
        continue;
      }
      tables.insert(f.UID);
      auto it = own.tables.find(f.UID);
      if (it == own.tables.end() || it->second.size() != 1) {
        ADD_FAILURE() << f.UID << " has " << (it == own.tables.end() ? 0 : it->second.size())
                      << " visible table comments: " << context;
        continue;
      }
      EXPECT_EQ(OpenRows(it->second[0]), RowLines(*f.CommentTable)) << f.UID << ": " << it->second[0] << context;
    }
    for (const auto& [uid, bodies] : own.threads) {
      EXPECT_TRUE(reviews.contains(uid)) << "an open thread of gone finding " << uid << ": " << context;
    }
    for (const auto& [uid, bodies] : own.tables) {
      if (tables.contains(uid)) continue;
      EXPECT_EQ(bodies.size(), 1u) << "copies of gone table finding " << uid << ": " << context;
      for (const std::string& body : bodies) EXPECT_THAT(OpenRows(body), IsEmpty()) << body << context;
    }
  }
};

// Findings of both types drawn from a small pool of UIDs, so that the sets
// of two runs overlap: review comments on lines of the diff, tables of one
// to three rows out of a pool of rows.
std::vector<NotewrightIssue> Generate(std::mt19937& rng) {
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<NotewrightIssue> out;
  for (int i = 0; i < 6; ++i) {
    if (below(3) == 0) continue;
    out.push_back(notewright::testing::StringIssue(Sprint("s", i), "src/a.cc", 1 + i * 3));
  }
  for (int i = 0; i < 4; ++i) {
    if (below(3) == 0) continue;
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 4; ++r) {
      if (below(2) == 0) rows.push_back({Sprint("R", r), Sprint("f", i, ".cc")});
    }
    if (rows.empty()) rows.push_back({"R0", Sprint("f", i, ".cc")});
    out.push_back(notewright::testing::TableIssue(Sprint("t", i), std::move(rows)));
  }
  if (out.empty()) out.push_back(notewright::testing::TableIssue("t0", {{"R0", "f0.cc"}}));
  return out;
}

std::string Describe(const std::vector<NotewrightIssue>& findings) {
  std::string out;
  for (const NotewrightIssue& f : findings) {
    out += " " + f.UID;
    if (f.CommentTable) out += Sprint("(", f.CommentTable->Records.size(), " rows)");
  }
  return out;
}

TEST_F(OverlapTest, OverlappingRunsConvergeToOneCommentPerFindingAndThenWriteNothing) {
  sdk::testing::LogCapture logs;
  for (const bool batch : {false, true}) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE(Sprint(batch ? "-batch-review" : "one by one", ", seed ", seed));
      std::mt19937 rng(seed);
      StartPullRequest();
      const RunOptions options{.BatchReview = batch};
      // Sometimes an earlier run left comments that both overlapping runs
      // find; the two runs' findings are the same (a re-run) or not (two
      // pushes).
      const std::vector<NotewrightIssue> earlier = Generate(rng);
      if (seed % 3 != 0) {
        ASSERT_EQ(RunOnce(earlier, options), 0);
      }
      const std::vector<NotewrightIssue> first = Generate(rng);
      const std::vector<NotewrightIssue> second = seed % 2 == 0 ? first : Generate(rng);
      const std::string context =
          Sprint("\nearlier:", Describe(earlier), "\nfirst:", Describe(first), "\nsecond:", Describe(second));

      auto [a, b] = RunOverlapping(first, second, options);
      EXPECT_EQ(a, 0) << context;
      EXPECT_EQ(b, 0) << context;

      logs.Clear();
      ASSERT_EQ(RunOnce(second, options), 0) << context;
      ExpectOneCommentPerFinding(second, context + "\n" + ::testing::PrintToString(logs.Lines()));

      server_->ClearRequests();
      logs.Clear();
      ASSERT_EQ(RunOnce(second, options), 0) << context;
      EXPECT_THAT(Writes(), IsEmpty()) << context << "\n" << ::testing::PrintToString(logs.Lines());
    }
  }
}

// Two runs each posted the table of one finding: the next run keeps the
// first comment, hides the copy as a duplicate and never rewrites it, even
// when the finding changes; a copy hidden by a person is left alone too.
TEST_F(OverlapTest, ACopyOfATableCommentIsHiddenOnceAndThenLeftAlone) {
  const std::string body = TableBody("t1", {{"R1", "a.cc"}}, {false});
  StartServer(Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                      R"("headSha":"abc123","diff":{"src/a.cc":[10]},"issueComments":[)"
                      R"({"id":501,"author":"nw-bot","body":%s},{"id":502,"author":"nw-bot","body":%s},)"
                      R"({"id":503,"author":"nw-bot","body":%s,"minimized":true,"minimizedReason":"off-topic"}]}]})",
                      JSONText(kBotToken), JSONText(body), JSONText(body), JSONText(body)));
  Inputs in;
  in.issues = {TableIssue("t1", {{"R1", "a.cc"}})};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.lines, ElementsAre("INFO: hid issue comment t1(502) as a duplicate"));
  EXPECT_THAT(Writes(), ElementsAre("POST /graphql"));
  fake_github::PullRequest pr = Pull();
  EXPECT_FALSE(pr.IssueComments[0].Minimized);
  EXPECT_TRUE(pr.IssueComments[1].Minimized);
  EXPECT_EQ(pr.IssueComments[1].MinimizedReason, "duplicate");
  EXPECT_EQ(pr.IssueComments[2].MinimizedReason, "off-topic");

  // A row more: only the kept comment is rewritten.
  server_->ClearRequests();
  in.issues = {TableIssue("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}})};
  r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.lines, ElementsAre("INFO: updated issue comment t1"));
  EXPECT_THAT(Writes(), ElementsAre("PATCH /repos/acme/widgets/issues/comments/501"));
  pr = Pull();
  EXPECT_EQ(pr.IssueComments[0].Body, TableBody("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}}, {false, false}));
  EXPECT_EQ(pr.IssueComments[1].Body, body);
  EXPECT_EQ(pr.IssueComments[2].Body, body);

  server_->ClearRequests();
  r = Run(in);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(Writes(), IsEmpty());
}

}  // namespace
}  // namespace nw::e2e
