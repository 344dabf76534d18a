#pragma once
// SARIF results turned into the findings notewright posts: a result with a
// file and line in the repository becomes a review comment ("string"), the
// others of a tool are gathered into one table finding of that tool.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "importer/finding_record.h"
#include "importer/fingerprint.h"
#include "importer/sarif.h"
#include "importer/source_text.h"
#include "notewright/state.h"

namespace nw::importer {

struct CollectOptions {
  Level minLevel = Level::kNote;  // results below it are left out
  std::string checkoutRoot;       // where the repository's files are read
  std::string scanRoot;           // where the scanner saw the repository (file: URIs)
};

// How many results went where; for the importer's summary line.
struct CollectCounts {
  int results = 0;     // every result read
  int comments = 0;    // became review-comment findings
  int tableRows = 0;   // became rows of a tool's table (duplicates dropped)
  int belowLevel = 0;  // under the minimum level (or level "none")
  int suppressed = 0;  // suppressed, absent from the baseline, or not a problem (kind pass, ...)
};

class FindingCollector {
 public:
  explicit FindingCollector(CollectOptions options);

  // Adds the findings of every run of `log`, read from the file `name`.
  // Fails, naming the file and the JSON path, on a reference that leads
  // nowhere (a rule or artifact index out of range, a message id no rule or
  // tool defines, a loop of uriBaseIds).
  [[nodiscard]] Status Add(const sarif::Log& log, std::string_view name);

  // The findings so far: review comments in the order read, then one table
  // per tool in the order the tools first appeared. The review comments'
  // UIDs are AssignUIDs' (the checkout's lines are read now): unique, and
  // independent of the order of the results.
  [[nodiscard]] std::vector<notewright::NotewrightIssue> Findings() const;

  // One record per finding of `findings` (as Findings() gave them) and per
  // row of their tables, in that order: where it is, how severe, what it
  // says, for annotations, the job summary and the gate.
  [[nodiscard]] std::vector<FindingRecord> Records(const std::vector<notewright::NotewrightIssue>& findings) const;

  const CollectCounts& Counts() const { return counts_; }

  // Where links to the repository's files point: "https://github.com/
  // OWNER/REPO/blob/SHA" (see BlobBase). Without it no location is linked.
  void LinkLocationsTo(std::string blobBase) { blobBase_ = std::move(blobBase); }

 private:
  struct Table {
    std::string tool;
    std::vector<std::vector<std::string>> rows;
  };
  Status AddResult(const sarif::Run& run, const sarif::Result& result);
  // Adds the row unless the tool's table has it; false when it had.
  bool AddRow(const std::string& tool, std::vector<std::string> row);

  CollectOptions options_;
  SourceTexts sources_;
  // Each rule's help, rendered once for all its results; keyed by the rule in
  // the log being added, so it lives for one Add.
  std::map<const sarif::ReportingDescriptor*, std::string> ruleHelp_;
  std::string blobBase_;
  CollectCounts counts_;
  std::vector<notewright::NotewrightIssue> comments_;  // UIDs not yet set
  std::vector<LocatedResult> identities_;              // one per comment
  std::vector<FindingRecord> commentRecords_;          // one per comment, UIDs not yet set
  std::vector<FindingRecord> rowRecords_;              // one per table row
  std::vector<Table> tables_;
};

}  // namespace nw::importer
