#pragma once
// Whether a finding can be posted as its comment type asks.

#include <optional>
#include <string>

#include "notewright/state.h"

namespace nw::notewright {

// Why the issue's table may not be posted, as the warning says it: it has no
// heads or no records (an absent table counts as empty), a record has not one
// column per head, or its head line is longer than kMaxHeadLineSize. None when
// it may be posted.
[[nodiscard]] std::optional<std::string> tableProblem(const NotewrightIssue& issue);

// Whether the issue's table may be posted (tableProblem); logs the reason at
// warning level when not.
[[nodiscard]] bool isIssueTableValid(const NotewrightIssue& issue);

}  // namespace nw::notewright
