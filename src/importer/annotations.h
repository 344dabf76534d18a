#pragma once
// Findings as GitHub Actions annotations: one workflow command per finding
// ("::error file=F,line=L,endLine=E,title=T::MESSAGE"), written to standard
// output, which the runner turns into annotations of the run and of the
// pull request's changed files. The runner keeps only a few per step and
// per job and drops the rest without a word, so the most severe are chosen.

#include <string>
#include <string_view>
#include <vector>

#include "importer/finding_record.h"

namespace nw::importer {

// What the runner keeps: per step, this many error, warning and notice
// annotations each; per job, this many in all.
inline constexpr int kStepErrorAnnotations = 10;
inline constexpr int kStepWarningAnnotations = 10;
inline constexpr int kStepNoticeAnnotations = 10;
inline constexpr int kJobAnnotations = 50;

// Annotations the step has written already (notewright's own errors and
// warnings shown as annotations), which use up the same allowance.
struct AnnotationCounts {
  int errors = 0;
  int warnings = 0;
  int notices = 0;
};

// The runner's escaping of a command's message: %, CR and LF.
std::string EscapeCommandData(std::string_view s);

// The runner's escaping of a command's property value: as the message, and
// also ":" and ",", which would end the property.
std::string EscapeCommandProperty(std::string_view s);

// The workflow command for one finding: `error`, `warning` or `notice` from
// its level; `file`, `line` and `endLine` as far as it has them (none for a
// finding without a file); the title "TOOL: RULE".
std::string AnnotationCommand(const FindingRecord& f);

struct Annotations {
  std::vector<std::string> commands;  // errors, then warnings, then notices, each in the findings' order
  int notShown = 0;                   // findings left out for the runner's limits
};

// The commands for as many of `findings` as the runner will keep after
// `used`: the most severe first, in their order within a level.
Annotations AnnotateFindings(const std::vector<FindingRecord>& findings, AnnotationCounts used);

// The line that says how many findings are not shown, and where they are.
std::string NotShownLine(int notShown);

}  // namespace nw::importer
