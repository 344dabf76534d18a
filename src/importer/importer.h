#pragma once
// The importer's run, from the command line to the exit code: read the SARIF
// files, work out the pull request, then either write the state file or run
// notewright on a private copy and pass its exit code on.

#include <string>
#include <vector>

#include "importer/context.h"

namespace nw::importer {

// Runs the importer with `args` (without the program path) in the
// environment `env`. Returns the process's exit code: notewright's, 0 after
// --out or -h, 1 when the state file cannot be written or notewright cannot
// be found or started, 2 for a usage error (also a missing repository,
// branch or token for a pull request) or a malformed input file, 128 + the
// signal's number after a stop signal held back (platform::HandleStopSignals)
// while the state file was written or notewright ran. Its own messages go to
// standard error, notewright's log lines to standard output.
[[nodiscard]] int Run(const std::vector<std::string>& args, const Environment& env);

}  // namespace nw::importer
