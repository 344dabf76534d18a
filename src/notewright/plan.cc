/*
 * Turns a finding's line range into the ordered places for its review comment.
 */
#include "notewright/plan.h"

namespace nw::notewright {

std::vector<Placement> placementsOf(const NotewrightIssue& issue, bool multiLine) {
  const int64_t first = issue.LineNumber, last = issue.EndLineNumber;
  // An end line before the start also counts as one line: 10 to 0 gives 10.
  if (!multiLine || last <= first) return {{.line = first}};
  return {{.line = last, .startLine = first}, {.line = first, .partial = true}, {.line = last, .partial = true}};
}

}  // namespace nw::notewright
