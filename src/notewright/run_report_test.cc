/*
 * Checks how a RunReport turns write errors and a plan into one outcome per finding. The first
 * test hands single refusals to a report that was never given a plan. The second goes through a
 * whole run, Planned, then the outcomes, then Finish, once with stopping at a read-only refusal
 * and once without. No request is made: the errors are built by hand from a code and a text.
 */
#include "notewright/run_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "notewright/test_findings.h"

namespace nw::notewright {
namespace {

using Kind = FindingOutcome::Kind;

Error Answer(int code, std::string text) { return Error::WithCode(Error(std::move(text)), code); }

// How GitHub's refusals of a finding's comment are told apart: the
// read-only token (REST's 403 and GraphQL's 200 with errors), the line
// outside the diff (422), anything else.
TEST(RunReportTest, RefusalsAreToldApartByWhatGitHubAnswered) {
  struct Case {
    Error err;
    Kind kind;
    RefusalKind refusal;
  };
  // Neither code nor text decides alone: the same text means the token with 403 or 200 but kOther
  // with 500, and a 403 with another text is kOther too. StoppedError counts as a token refusal,
  // so writes turned away after the stop are sorted like the one that caused it.
  const Case cases[] = {
      {Answer(403, "Resource not accessible by integration"), Kind::kRefused, RefusalKind::kReadOnlyToken},
      {Answer(200, "Resource not accessible by integration"), Kind::kRefused, RefusalKind::kReadOnlyToken},
      {Answer(403, "Must have admin rights to Repository."), Kind::kRefused, RefusalKind::kOther},
      {Answer(422, "Validation Failed: line must be part of the diff"), Kind::kOutsideDiff, RefusalKind::kOutsideDiff},
      {Answer(500, "Resource not accessible by integration"), Kind::kRefused, RefusalKind::kOther},
      {RunReport::StoppedError(), Kind::kRefused, RefusalKind::kReadOnlyToken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err.Text());
    RunReport report;
    // Planned was not called, yet the refusal of an unknown UID must still add an entry.
    report.Refused("u", c.err);
    ASSERT_EQ(report.Findings().size(), 1u);
    EXPECT_EQ(report.Findings()[0].second.kind, c.kind);
    EXPECT_EQ(report.Findings()[0].second.refusal, c.refusal);
    EXPECT_EQ(report.Findings()[0].second.reason, c.err.Text());
    EXPECT_FALSE(report.Stopped()) << "asked not to stop";
  }
}

// Planned findings without a write are already present; those the run did
// not reach are refused when it ends, for the token once it was stopped.
TEST(RunReportTest, TheRunsEndSettlesEveryPlannedFinding) {
  const std::vector<NotewrightIssue> issues = {testing::StringIssue("here"), testing::StringIssue("posted"),
                                               testing::StringIssue("late"), testing::TableIssue("table", {{"a"}}),
                                               testing::StringIssue("outside")};
  Plan plan;
  // The steps point into `issues`, so that vector must outlive the plan and not grow. issues[0]
  // gets no step, which is what makes it already present.
  plan.steps.emplace_back(PostReviewComment{&issues[1], "b", {}, false});
  plan.steps.emplace_back(PostReviewComment{&issues[2], "b", {}, false});
  plan.steps.emplace_back(CreateTable{"table", "t"});
  // No OutsideDiff call follows for this finding; its outcome has to come from the note in the
  // plan.
  plan.steps.emplace_back(Note(log::WarnLevel, "outside the diff", "outside", true));

  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped at the first read-only refusal" : "not stopped");
    RunReport report(stop);
    EXPECT_FALSE(report.HasPlan());
    report.Planned(issues, plan);
    EXPECT_TRUE(report.HasPlan());
    report.Posted("posted");
    report.Refused("table", Answer(403, "Resource not accessible by integration"));
    EXPECT_EQ(report.Stopped(), stop);
    report.Finish();
    ASSERT_EQ(report.Findings().size(), 5u);
    EXPECT_EQ(report.Findings()[0].second.kind, Kind::kAlreadyPresent);
    EXPECT_EQ(report.Findings()[1].second.kind, Kind::kPosted);
    EXPECT_EQ(report.Findings()[2].second.kind, Kind::kRefused);
    EXPECT_EQ(report.Findings()[2].second.refusal, stop ? RefusalKind::kReadOnlyToken : RefusalKind::kOther);
    // Stopped, both "table" and the unreached "late" count for the token, 2 in all; otherwise
    // "late" is kOther and only "table" counts.
    EXPECT_EQ(report.Count(RefusalKind::kReadOnlyToken), stop ? 2 : 1);
    EXPECT_EQ(report.Findings()[4].second.kind, Kind::kOutsideDiff);
    EXPECT_EQ(report.Count(Kind::kAlreadyPresent), 1);
  }
}

}  // namespace
}  // namespace nw::notewright
