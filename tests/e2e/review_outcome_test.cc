// A batched run whose review request fails, at each point where it can: a
// refusal or a failure before GitHub creates the review, and each way the
// answer can be lost after GitHub created it (a 500 or 502, a dropped
// connection, an answer that comes after the deadline). For generated sets
// of findings, the run leaves every finding on the pull request exactly
// once, and the next run writes nothing. The workflow runs in process over
// the real client, under a one-second deadline (the program's own is two
// minutes and takes no setting), against the fake GitHub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "apiclient/client.h"
#include "base/format.h"
#include "base/utf8.h"
#include "fake_github/server.h"
#include "fault_rules.h"
#include "harness.h"
#include "notewright/comment_header.h"
#include "notewright/hostile_texts.h"
#include "notewright/options_handle.h"
#include "notewright/review_batches.h"
#include "notewright/run_options.h"
#include "notewright/state.h"
#include "notewright/test_findings.h"
#include "notewright/workflow.h"
#include "sdk/test_support.h"

namespace nw::e2e {
namespace {

using namespace std::chrono_literals;
using notewright::NotewrightIssue;
using ::testing::IsEmpty;

constexpr std::string_view kReviewsPath = "/repos/acme/widgets/pulls/7/reviews";
// Lines 1..kDiffLines of src/a.cc are in the diff; logo.png comes without a
// patch.
constexpr int kDiffLines = 300;

// The review request, which the tests make fail.
fake_github::FaultRule ReviewRequest() { return Matching("POST", kReviewsPath); }

// Findings on src/a.cc (most on the diff, some below it) and on logo.png,
// with UIDs that now and then hold hostile texts (invalid UTF-8 included),
// each distinct; enough of them, at times, for three reviews.
std::vector<NotewrightIssue> GenerateFindings(notewright::testing::HostileTexts& gen) {
  std::vector<NotewrightIssue> out;
  const size_t n = 1 + gen.Below(gen.Below(2) == 0 ? 260 : 30);
  for (size_t i = 0; i < n; ++i) {
    std::string uid = Sprint("f", i, gen.Below(3) == 0 ? ":" + gen.Next(2) : "");
    if (i > 0 && gen.Below(15) == 0) {
      out.push_back(notewright::testing::StringIssue(std::move(uid), "logo.png", 1));
      continue;
    }
    // The first always lies on the diff, so that a review is made.
    const int64_t line = 1 + static_cast<int64_t>(gen.Below(i == 0 ? kDiffLines : kDiffLines + 20));
    out.push_back(notewright::testing::StringIssue(std::move(uid), "src/a.cc", line));
  }
  return out;
}

class ReviewOutcomeTest : public EndToEndTest {
 protected:
  void StartPullRequest() {
    std::string diff;
    for (int l = 1; l <= kDiffLines; ++l) diff += Sprint(l == 1 ? "" : ",", l);
    StartServer(Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                        R"("headSha":"abc123","diff":{"src/a.cc":[%s],"logo.png":[1]},"patches":{"logo.png":""}}]})",
                        JSONText(kBotToken), diff));
  }

  // One batched run of the workflow on `findings`; returns its exit code.
  int64_t RunBatched(const std::vector<NotewrightIssue>& findings) {
    notewright::State data;
    data.Environment.Scan.Pull = true;
    data.Github.API.URL = server_->ApiBaseURL();
    data.Github.User.Token = std::string(kBotToken);
    data.Github.Repository.Name = "widgets";
    data.Github.Repository.Owner.Name = "acme";
    data.Github.Repository.Branch.Name = "feature";
    data.Github.Repository.Pull.Number = 7;
    data.Notewright.Issues = findings;
    ClientConstructorGuard guard([](std::string_view service, std::string_view baseURL) {
      return apiclient::New(
          service, baseURL,
          {apiclient::WithTransportSettings({.Deadline = 1s}), apiclient::WithLogSink([](std::string_view) {})});
    });
    sdk::testing::LogCapture logs;
    notewright::testing::OptionsHandle handle;
    handle.options.BatchReview = true;
    const int64_t code = notewright::notewrightWorkflowWith(handle, data, {.pause = [] {}});
    last_logs_ = logs.Lines();
    return code;
  }

  // How many open threads of the program's own carry each UID.
  std::map<std::string, int> OpenThreadsByUID() {
    std::map<std::string, int> out;
    for (const auto& t : Pull().ReviewThreads) {
      if (t.Resolved || t.Comments.empty() || t.Comments[0].Author != "nw-bot") continue;
      auto header = notewright::readCommentHeader(t.Comments[0].Body);
      ++out[header ? header->UID : "?"];
    }
    return out;
  }

  void ExpectEveryFindingOnceAfter(const fake_github::FaultRule& failure, std::string_view seen);

  std::vector<std::string> last_logs_;
};

// For generated finding sets, one review failing as `failure` says (the run
// logs `seen` about it): the run leaves each finding that fits the diff in
// exactly one open thread of its own (none for the others), and the rerun
// writes nothing.
void ReviewOutcomeTest::ExpectEveryFindingOnceAfter(const fake_github::FaultRule& failure, std::string_view seen) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(Sprint("seed ", seed));
    notewright::testing::HostileTexts gen(seed);
    const std::vector<NotewrightIssue> findings = GenerateFindings(gen);
    std::map<std::string, int> want;
    size_t onDiff = 0;
    for (const NotewrightIssue& f : findings) {
      if (f.File == "src/a.cc" && f.LineNumber > kDiffLines) continue;  // refused: outside the diff
      ++want[utf8::Repair(f.UID)];
      if (f.File == "src/a.cc") ++onDiff;
    }
    const size_t reviews = (onDiff + notewright::kMaxReviewComments - 1) / notewright::kMaxReviewComments;

    StartPullRequest();
    fake_github::FaultRule rule = failure;
    rule.Nth = static_cast<int64_t>(1 + gen.Below(reviews));
    AddFault(rule);

    ASSERT_EQ(RunBatched(findings), 0) << ::testing::PrintToString(last_logs_);
    EXPECT_TRUE(std::ranges::any_of(last_logs_, [&](const std::string& l) { return l.find(seen) != l.npos; }))
        << ::testing::PrintToString(last_logs_);
    EXPECT_EQ(OpenThreadsByUID(), want) << ::testing::PrintToString(last_logs_);
    EXPECT_EQ(Pull().Reviews.size(), reviews - (rule.AfterEffect ? 0 : 1)) << ::testing::PrintToString(last_logs_);

    server_->ClearFaults();
    server_->ClearRequests();
    ASSERT_EQ(RunBatched(findings), 0) << ::testing::PrintToString(last_logs_);
    EXPECT_THAT(Writes(), IsEmpty()) << ::testing::PrintToString(last_logs_);
    EXPECT_EQ(OpenThreadsByUID(), want) << ::testing::PrintToString(last_logs_);
    server_.reset();
  }
}

using fake_github::FaultRule;

constexpr std::string_view kRefused = "was refused, posting them one by one";
constexpr std::string_view kUnclear = "got no clear answer, reading back";

TEST_F(ReviewOutcomeTest, PropertyRefusedReview) {
  ExpectEveryFindingOnceAfter(
      WithAnswer(ReviewRequest(), 422, R"({"message":"Unprocessable Entity","errors":["Refused"]})"), kRefused);
}

TEST_F(ReviewOutcomeTest, Property500BeforeTheReviewIsCreated) {
  ExpectEveryFindingOnceAfter(WithAnswer(ReviewRequest(), 500, R"({"message":"Server Error"})"), kUnclear);
}

TEST_F(ReviewOutcomeTest, PropertyConnectionDroppedBeforeTheReviewIsCreated) {
  ExpectEveryFindingOnceAfter(Dropped(ReviewRequest()), kUnclear);
}

TEST_F(ReviewOutcomeTest, Property500AfterTheReviewIsCreated) {
  ExpectEveryFindingOnceAfter(WithAnswer(LosingTheAnswer(ReviewRequest()), 500, R"({"message":"Server Error"})"),
                              kUnclear);
}

TEST_F(ReviewOutcomeTest, Property502AfterTheReviewIsCreated) {
  ExpectEveryFindingOnceAfter(WithAnswer(LosingTheAnswer(ReviewRequest()), 502, "<html>Bad Gateway</html>"), kUnclear);
}

TEST_F(ReviewOutcomeTest, PropertyConnectionDroppedAfterTheReviewIsCreated) {
  ExpectEveryFindingOnceAfter(Dropped(LosingTheAnswer(ReviewRequest())), kUnclear);
}

TEST_F(ReviewOutcomeTest, PropertyAnswerStalledPastTheDeadlineAfterTheReviewIsCreated) {
  // The answer would come, well after the one-second deadline.
  ExpectEveryFindingOnceAfter(Delayed(LosingTheAnswer(ReviewRequest()), 2000), kUnclear);
}

}  // namespace
}  // namespace nw::e2e
