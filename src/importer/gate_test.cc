/*
 * Checks WeighFindings on one fixed list of findings at each fail level, comparing the count, the
 * closed flag and the exact wording, then checks the message of a gate that stays open.
 */
#include "importer/gate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "importer/test_records.h"

namespace nw::importer {
namespace {

// A review-comment finding `uid` on line `line` (0: a table row).
FindingRecord Finding(std::string uid, Level level, int64_t line = 4) {
  return testing::Finding(level, "a.c", line, "m", std::move(uid));
}

TEST(GateTest, CountsFindingsAtOrAboveTheLevelInTheDiff) {
  const std::vector<FindingRecord> findings = {
      Finding("e1", Level::kError),   Finding("e2", Level::kError),  Finding("w1", Level::kWarning),
      Finding("n1", Level::kNote),    Finding("out", Level::kError), Finding("", Level::kError, 0),
      Finding("t", Level::kError, 0),
  };
  const std::set<std::string> outside = {"out"};
  struct Case {
    Level level;
    int count;
    std::string line;
  };
  const Case cases[] = {
      {Level::kNone, 0, ""},
      {Level::kError, 2, "2 findings at or above level error are in the pull request's diff (--fail-level error)"},
      {Level::kWarning, 3,
       "3 findings at or above level warning are in the pull request's diff (--fail-level warning)"},
      {Level::kNote, 4, "4 findings at or above level note are in the pull request's diff (--fail-level note)"},
  };
  for (const Case& c : cases) {
    GateOutcome g = WeighFindings(c.level, findings, outside);
    EXPECT_EQ(g.count, c.count) << LevelName(c.level);
    EXPECT_EQ(g.closed, c.count > 0) << LevelName(c.level);
    EXPECT_EQ(g.line, c.line) << LevelName(c.level);
  }
  // Each finding fails for its own reason: one is below the level, the other outside the diff.
  GateOutcome open =
      WeighFindings(Level::kError, {Finding("w", Level::kWarning), Finding("out", Level::kError)}, outside);
  EXPECT_FALSE(open.closed);
  EXPECT_EQ(open.line, "no finding at or above level error is in the pull request's diff");
}

}  // namespace
}  // namespace nw::importer
