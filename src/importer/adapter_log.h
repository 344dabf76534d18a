#pragma once
// Reading notewright's JSON log lines as they come: each is shown again as a
// plain line, and what it says about a finding is counted. GitHub's refusal
// of a read-only token (a pull request from a fork) is said once, with the
// remedies, instead of once per finding.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/annotations.h"

namespace nw::importer {

// GitHub's answer to a write with a token that may only read.
inline constexpr std::string_view kReadOnlyTokenAnswer = "Resource not accessible by integration";

// The one message for a read-only token.
std::string ReadOnlyTokenMessage();

struct RunTally {
  int posted = 0;    // review comments and table comments created
  int resolved = 0;  // review threads resolved
  int outside = 0;   // findings refused as outside the pull request's diff
  int failed = 0;    // findings whose comment could not be created (not for a read-only token)
  bool readOnlyToken = false;
  // "UID: reason" of each review-comment finding refused as outside the diff.
  std::vector<std::string> outsideRefusals;
};

class AdapterLog {
 public:
  // `print` receives every line to show, without a line feed. With
  // `annotations` (inside GitHub Actions) warnings and errors are written as
  // workflow commands, so they show as annotations of the run; they go to
  // `command` (none: `print`), the one way to give the runner a command.
  AdapterLog(std::function<void(std::string_view)> print, bool annotations,
             std::function<void(std::string_view)> command = {})
      : print_(std::move(print)), command_(command ? std::move(command) : print_), annotating_(annotations) {}

  // One line of notewright's standard output. A JSON log line is counted and
  // shown as "LEVEL: message"; any other line is shown as it is.
  void Line(std::string_view line);

  const RunTally& Tally() const { return tally_; }

  // The annotations written so far (they use up the step's allowance).
  const AnnotationCounts& Annotations() const { return annotations_; }

 private:
  void Show(std::string_view level, std::string_view message);

  std::function<void(std::string_view)> print_;
  std::function<void(std::string_view)> command_;
  bool annotating_;
  RunTally tally_;
  AnnotationCounts annotations_;
};

}  // namespace nw::importer
