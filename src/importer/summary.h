#pragma once
// The run's summary in Markdown, for the job summary page of GitHub Actions
// ($GITHUB_STEP_SUMMARY).

#include <string>

#include "importer/adapter_log.h"

namespace nw::importer {

struct RunSummary {
  int findings = 0;         // findings handed to notewright
  int files = 0;            // SARIF files read
  bool pullRequest = true;  // false: the run belongs to no pull request
  int exitCode = 0;         // notewright's
  RunTally tally;
};

// A heading, a table of counts (posted, already present, resolved, outside
// the diff, failed) and, where it applies, the read-only token message.
// "Already present" is what was neither posted nor refused; it is shown only
// when notewright finished its run (exit code 0).
std::string MarkdownSummary(const RunSummary& s);

}  // namespace nw::importer
