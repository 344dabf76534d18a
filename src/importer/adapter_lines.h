#pragma once
// The adapter's run inside the importer's process: its log entries shown as
// the job's log lines, and what it did with the findings, from its run
// report, as the counts of the job summary, the step's outputs and the gate.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "importer/annotations.h"
#include "log/logger.h"
#include "notewright/run_report.h"

namespace nw::importer {

// The one message for a read-only token.
std::string ReadOnlyTokenMessage();

// Shows each entry of the adapter at info level and above as
// "LEVEL: message"; with `annotations` (inside GitHub Actions) warnings and
// errors as workflow annotations of the run, so they show beside it. Every
// line goes through the runner-safe output.
class AdapterLines final : public log::LogHook {
 public:
  explicit AdapterLines(bool annotations) : annotating_(annotations) {}

  std::vector<log::LogLevel> Levels() const override;
  Status Fire(const log::LogEntry& entry) override;

  // Says once that the token may only read, as a warning.
  void SayReadOnly();

  // The annotations written so far (they use up the step's allowance).
  const AnnotationCounts& Annotations() const { return annotations_; }

 private:
  void Show(std::string_view level, std::string_view message);

  bool annotating_;
  bool saidReadOnly_ = false;
  AnnotationCounts annotations_;
};

// What the run did, counted.
struct RunTally {
  bool known = false;      // the run got as far as planning its writes: the counts below hold
  int posted = 0;          // review comments and table comments created
  int alreadyPresent = 0;  // findings whose comment was there already
  int resolved = 0;        // review threads resolved
  int outside = 0;         // findings refused as outside the pull request's diff
  int failed = 0;          // findings whose comment could not be created (not for a read-only token)
  bool readOnlyToken = false;
  // The head the pull request moved on to past the scanned commit: the run
  // wrote nothing, the newer commit's run posts.
  std::string supersededBy;
  // The UIDs of the findings refused as outside the diff.
  std::set<std::string> outsideUIDs;
};

RunTally TallyOf(const notewright::RunReport& report);

}  // namespace nw::importer
