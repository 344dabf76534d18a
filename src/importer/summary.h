#pragma once
// The run's summary in Markdown, for the job summary page of GitHub Actions
// ($GITHUB_STEP_SUMMARY).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/adapter_lines.h"
#include "importer/finding_record.h"

namespace nw::importer {

struct RunSummary {
  int findings = 0;          // findings handed to the adapter
  int files = 0;             // SARIF files read
  bool pullRequest = true;   // false: the run belongs to no pull request
  std::string noPullReason;  // why not, when known
  int exitCode = 0;          // the adapter's run's
  RunTally tally;
  std::string gate;  // what the gate says; empty: no gate
  // The findings to list one by one: those the pull request does not show
  // (a read-only token, no pull request).
  std::vector<FindingRecord> listed;
};

// What the run did with the findings, as the summary and the step's outputs
// give it.
struct RunCounts {
  int findings = 0;
  int posted = 0;
  // Findings whose comment was there already; unknown (nullopt) when the
  // run ended before it knew (an error reading the pull request).
  std::optional<int> alreadyPresent;
  int resolved = 0;
  int outside = 0;
  int failed = 0;
};
RunCounts CountsOf(const RunSummary& s);

// A heading, a table of counts (posted, already present, resolved, outside
// the diff, failed) and, where it applies, the read-only token message, the
// gate's line and the table of listed findings. "Already present" is shown
// as "–" when the run ended before it knew.
std::string MarkdownSummary(const RunSummary& s);

// `text` as the text of a Markdown table cell that GitHub shows as its
// characters on one line: a scanner's text can neither end the cell nor
// become a link, an image, HTML or emphasis.
std::string MarkdownCell(std::string_view text);

// The findings as a Markdown table: level, file, line, rule, message.
std::string FindingsTable(const std::vector<FindingRecord>& findings);

}  // namespace nw::importer
