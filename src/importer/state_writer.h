#pragma once
// The state file the importer hands to notewright: the findings and the pull
// request's context in notewright's own record types, written with the
// runtime's own writer so notewright reads back exactly what was meant.

#include <string>
#include <vector>

#include "base/error.h"
#include "importer/context.h"
#include "notewright/state.h"

namespace nw::importer {

// The state record for `findings` on the pull request of `ctx`; the run counts
// as a pull request run when the context has a pull request number.
notewright::State BuildState(const PullRequestContext& ctx, std::vector<notewright::NotewrightIssue> findings);

// Writes `state` as a whole state file at `path` (replacing it atomically),
// readable and writable by its owner only, as it holds the token. `path`
// must be missing or a regular file: a symbolic link, a FIFO or a device is
// refused, and left as it is.
[[nodiscard]] Status WriteStateFile(const std::string& path, const notewright::State& state);

}  // namespace nw::importer
