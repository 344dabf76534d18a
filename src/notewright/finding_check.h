#pragma once
// The findings of a run, checked once before anything is planned: their
// types, which of them share a UID, and why one cannot be posted, each reason
// in the words the log gives it.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "notewright/plan.h"
#include "notewright/state.h"

namespace nw::notewright {

// One finding as the planner sees it.
struct CheckedFinding {
  const NotewrightIssue* issue = nullptr;  // in the state record, which outlives the check
  bool table = false;                      // a "table" finding; otherwise a "string" one
  // The UID as GitHub holds it (invalid UTF-8 replaced), the form in which a
  // header reads back and findings are matched with earlier comments.
  std::string key;
  // False when an earlier finding of the same type has the same UID: it
  // claims no earlier comment and is never posted.
  bool first = true;
  // Why the table may not be posted (tableProblem); only for tables.
  std::optional<std::string> tableProblem;
  // Why the finding cannot be posted, as the log says it when its turn comes:
  // no UID, a UID too long for the header, a table that may not be posted, a
  // review comment without file or line.
  std::optional<Note> skip;
};

struct CheckedFindings {
  std::vector<CheckedFinding> findings;  // in input order
  // A warning for each finding that shares its type and UID with an earlier
  // one, in input order; said before anything else is done.
  std::vector<Note> duplicates;
};

// Checks every finding. Fails with "Unknown comment type %s from %s" at the
// first one whose type is neither "string" nor "table". `issues` must
// outlive the result.
[[nodiscard]] Result<CheckedFindings> checkFindings(const std::vector<NotewrightIssue>& issues);

// Why the issue's table may not be posted, as the warning says it: it has no
// heads or no records (an absent table counts as empty), a record has not one
// column per head, or its head line is longer than kMaxHeadLineSize. None when
// it may be posted.
[[nodiscard]] std::optional<std::string> tableProblem(const NotewrightIssue& issue);

// Whether the issue's table may be posted (tableProblem); logs the reason at
// warning level when not.
[[nodiscard]] bool isIssueTableValid(const NotewrightIssue& issue);

}  // namespace nw::notewright
