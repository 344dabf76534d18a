#pragma once
// The importer's run, from the command line to the exit code: read the SARIF
// files, work out the pull request, then either write the state file (--out)
// or run the adapter's workflow in this process, on the state built in
// memory, and take the summary, the outputs and the gate from its report.

#include <string>
#include <vector>

#include "importer/context.h"

namespace nw::importer {

// Runs the importer with `args` (without the program path) in the
// environment `env`. Returns the process's exit code: the adapter's run's (as
// notewright's would be), 0 after --out or -h, 1 when the state file cannot
// be written, 2 for a usage error (also a missing repository, branch or
// token for a pull request) or a malformed input file, 128 + the signal's
// number after a stop signal held back (platform::HandleStopSignals) while
// --out's state file was written. Its own messages go to standard error, the
// adapter's log lines to standard output.
[[nodiscard]] int Run(const std::vector<std::string>& args, const Environment& env);

}  // namespace nw::importer
