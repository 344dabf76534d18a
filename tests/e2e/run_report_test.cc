// The run report a caller gets from the workflow says what happened on
// GitHub: for generated finding sets, seeded comments and refusals, each
// review-comment finding has exactly one outcome, and each outcome matches
// the fake GitHub's state after the run (a posted finding has a new thread,
// an already present one its old thread, one outside the diff or refused
// none), and the resolved threads are exactly the program's open threads
// of gone findings.

#include "notewright/run_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/platform.h"
#include "fake_github/state.h"
#include "fault_rules.h"
#include "harness.h"
#include "notewright/comment_header.h"
#include "notewright/state.h"
#include "notewright/workflow.h"
#include "sdk/sdk.h"
#include "sdk/test_support.h"

namespace nw::e2e {
namespace {

using notewright::FindingOutcome;
using notewright::RefusalKind;
using notewright::RunReport;
using Kind = FindingOutcome::Kind;

constexpr int kDiffLines = 60;  // lines 1..60 of src/a.cc are in the diff

struct Case {
  struct Finding {
    std::string uid;
    int line = 10;
    bool seeded = false;   // an open thread of the program's holds it already
    bool refused = false;  // GitHub answers its comment with a 500
  };
  std::vector<Finding> findings;
  std::vector<std::string> goneThreads;   // UIDs of open threads of findings no longer reported (repeats allowed)
  std::vector<std::string> goneResolved;  // already resolved: nothing to do
  bool readOnly = false;                  // every write refused for the token
};

Case Generate(std::mt19937& rng) {
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Case c;
  const int n = 1 + below(10);
  for (int i = 0; i < n; ++i) {
    Case::Finding f;
    f.uid = Sprintf("lint:F%d", i);
    // Now and then outside the diff, and now and then two findings on one line.
    f.line = below(5) == 0 ? kDiffLines + 1 + below(20) : 1 + below(kDiffLines);
    f.seeded = f.line <= kDiffLines && below(3) == 0;
    f.refused = !f.seeded && f.line <= kDiffLines && below(5) == 0;
    c.findings.push_back(f);
  }
  const int gone = below(4);
  for (int i = 0; i < gone; ++i) {
    const std::string uid = Sprintf("lint:G%d", i);
    c.goneThreads.push_back(uid);
    if (below(3) == 0) c.goneThreads.push_back(uid);  // an earlier duplicate
  }
  if (below(3) == 0) c.goneResolved.push_back("lint:R00");
  c.readOnly = below(8) == 0;
  return c;
}

class RunReportTest : public EndToEndTest {
 protected:
  void Start(const Case& c) {
    fake_github::FakeState state = PullState(kDiffLines);
    fake_github::PullRequest& pr = state.Pulls.at(0);
    int next = 0;
    auto thread = [&](const std::string& uid, int line, bool resolved, const std::string& author) {
      fake_github::ReviewThread th;
      th.ID = Sprintf("T%d", ++next);
      th.Path = "src/a.cc";
      th.Line = line;
      th.CommitID = "abc123";
      th.Resolved = resolved;
      th.Comments.push_back({0, author, Header("lint", uid) + "Avoid magic numbers."});
      pr.ReviewThreads.push_back(std::move(th));
    };
    for (const Case::Finding& f : c.findings) {
      if (f.seeded) thread(f.uid, f.line, false, "nw-bot");
    }
    for (const std::string& uid : c.goneThreads) thread(uid, 5, false, "nw-bot");
    for (const std::string& uid : c.goneResolved) thread(uid, 5, true, "nw-bot");
    thread("lint:G00", 5, false, "alice");  // a person's copy of a header: never the program's
    StartServer(fake_github::DumpState(state));
    if (c.readOnly) {
      for (const auto& rule : ReadOnlyTokenRefusals("https://docs.github.com/rest")) AddFault(rule);
    }
    for (const Case::Finding& f : c.findings) {
      if (f.refused) AddFault(WithAnswer(Matching("POST", "/repos/*", f.uid + " --"), 500, R"({"message":"boom"})"));
    }
  }

  // The UIDs of the program's open threads, with the thread ids.
  std::multimap<std::string, std::string> OpenOwnThreads() {
    std::multimap<std::string, std::string> out;
    for (const auto& t : Pull().ReviewThreads) {
      if (t.Resolved || t.Comments.empty() || t.Comments[0].Author != "nw-bot") continue;
      auto header = notewright::readCommentHeader(t.Comments[0].Body);
      out.emplace(header ? header->UID : "?", t.ID);
    }
    return out;
  }

  int64_t Run(const Case& c, bool batch, RunReport& report) {
    std::string issues;
    for (const Case::Finding& f : c.findings) {
      issues += (issues.empty() ? "" : ",") + StringIssue(f.uid, "src/a.cc", f.line);
    }
    const std::string path = (dir_ / "state.json").string();
    EXPECT_TRUE(platform::WriteFileReplacing(
        path, Sprintf(R"({"data":{"github":{"repository":{"name":"widgets","pull":{"number":7},)"
                      R"("owner":{"name":"acme"},"branch":{"name":"feature"}},"user":{"token":%s},)"
                      R"("api":{"url":%s}},"notewright":{"issues":[%s]},"environment":{"scan":{"pull":true}}}})",
                      JSONText(kBotToken), JSONText(server_->ApiBaseURL()), issues)));
    notewright::State data;
    sdk::stateFile<notewright::State> file;
    file.Data = &data;
    Status loaded = sdk::Load(path, file);
    EXPECT_TRUE(loaded) << loaded.error().Text();
    sdk::testing::LogCapture logs;
    notewright::RunOptions options;
    options.BatchReview = batch;
    const int64_t code = notewright::runWorkflow(data, options, {.pause = [] {}}, &report);
    logs_ = logs.Lines();
    return code;
  }

  std::vector<std::string> logs_;
};

TEST_F(RunReportTest, PropertyTheReportAgreesWithGitHubAfterTheRun) {
  std::mt19937 rng(20270104);
  for (int round = 0; round < 40; ++round) {
    const Case c = Generate(rng);
    for (bool batch : {false, true}) {
      SCOPED_TRACE(Sprintf("round %d, %s", round, batch ? "-batch-review" : "one by one"));
      Start(c);
      const auto before = OpenOwnThreads();
      RunReport report(/*stopAtReadOnly=*/true);
      ASSERT_EQ(Run(c, batch, report), 0) << ::testing::PrintToString(logs_);
      const auto after = OpenOwnThreads();
      std::map<std::string, FindingOutcome> outcomes;
      for (const auto& [uid, o] : report.Findings()) {
        EXPECT_TRUE(outcomes.emplace(uid, o).second) << "two outcomes for " << uid;
      }
      ASSERT_EQ(outcomes.size(), c.findings.size()) << ::testing::PrintToString(logs_);
      EXPECT_EQ(report.Count(Kind::kPosted) + report.Count(Kind::kAlreadyPresent) + report.Count(Kind::kOutsideDiff) +
                    report.Count(Kind::kRefused),
                static_cast<int>(c.findings.size()));
      for (const Case::Finding& f : c.findings) {
        SCOPED_TRACE(f.uid);
        const FindingOutcome& o = outcomes.at(f.uid);
        const size_t had = before.count(f.uid);
        const size_t has = after.count(f.uid);
        switch (o.kind) {
          case Kind::kPosted:
            EXPECT_EQ(had, 0u);
            EXPECT_EQ(has, 1u);
            break;
          case Kind::kAlreadyPresent:
            EXPECT_EQ(had, 1u);
            EXPECT_EQ(has, 1u);
            break;
          case Kind::kOutsideDiff:
            EXPECT_GT(f.line, kDiffLines);
            EXPECT_EQ(has, 0u);
            break;
          case Kind::kRefused:
            EXPECT_EQ(had, 0u);
            EXPECT_EQ(has, 0u);
            EXPECT_EQ(o.refusal, c.readOnly ? RefusalKind::kReadOnlyToken : RefusalKind::kOther) << o.reason;
            break;
        }
        // What decides the outcome: the seed, the diff and the refusals.
        // With -batch-review the listing of changed files tells what lies
        // outside the diff, without a request; else only GitHub's answer does.
        const bool outside = f.line > kDiffLines;
        const Kind want = f.seeded           ? Kind::kAlreadyPresent
                          : outside && batch ? Kind::kOutsideDiff
                          : c.readOnly       ? Kind::kRefused
                          : outside          ? Kind::kOutsideDiff
                          : f.refused        ? Kind::kRefused
                                             : Kind::kPosted;
        EXPECT_EQ(o.kind, want) << o.reason << "\n" << ::testing::PrintToString(logs_);
      }
      // Resolved: every open thread of the program's whose finding is gone,
      // each once; none with a read-only token.
      std::multiset<std::string> gone;
      if (!c.readOnly) gone.insert(c.goneThreads.begin(), c.goneThreads.end());
      const std::vector<std::string>& resolved = report.ResolvedThreads();
      EXPECT_EQ(std::multiset<std::string>(resolved.begin(), resolved.end()), gone);
      for (const std::string& uid : gone) EXPECT_EQ(after.count(uid), 0u) << uid << " is still open";
      EXPECT_EQ(report.Stopped(), c.readOnly);
      server_.reset();
    }
  }
}

}  // namespace
}  // namespace nw::e2e
