/*
 * Turns the adapter's log entries and its run report into output lines and counts. Entries come in
 * through Fire and the read-only notice through SayReadOnly; both end in Show, which chooses
 * between an annotation and a plain line and keeps the annotation counts. TallyOf is independent
 * of that object and builds a fresh RunTally from the report alone.
 */
#include "importer/adapter_lines.h"

#include "base/format.h"
#include "base/output.h"

namespace nw::importer {

namespace {

// Changes only the letters a to z and leaves other bytes as they are, so the result does not
// depend on the locale.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string ReadOnlyTokenMessage() {
  return Sprintf(
      "The token may not write to this pull request: GitHub answered %q. The findings are shown as "
      "annotations of this run and listed in its job summary instead. A workflow started by a pull request "
      "from a fork gets a read-only token. To comment on such pull requests, upload the SARIF files as an "
      "artifact and post them from a workflow_run workflow, or run this step in a workflow triggered by "
      "pull_request_target (it has the base repository's token; never build or run the pull request's code "
      "there). Otherwise grant the job \"pull-requests: write\" and \"issues: write\".",
      notewright::kReadOnlyTokenAnswer);
}

std::vector<log::LogLevel> AdapterLines::Levels() const {
  return {log::PanicLevel, log::FatalLevel, log::ErrorLevel, log::WarnLevel, log::InfoLevel};
}

Status AdapterLines::Fire(const log::LogEntry& entry) {
  Show(log::LevelName(entry.Level()), entry.Message());
  return {};
}

void AdapterLines::SayReadOnly() {
  if (saidReadOnly_) return;
  saidReadOnly_ = true;
  Show("warning", ReadOnlyTokenMessage());
}

void AdapterLines::Show(std::string_view level, std::string_view message) {
  // The message is escaped because a line break would end the workflow command. With annotations
  // off, or at another level, the entry becomes a plain line such as "INFO: text".
  if (annotating_ && (level == "error" || level == "warning")) {
    (void)out::Command(out::Stream::kStdout, Sprintf("::%s title=notewright::%s", level, EscapeCommandData(message)));
    ++(level == "error" ? annotations_.errors : annotations_.warnings);
    return;
  }
  (void)out::Line(out::Stream::kStdout, Sprintf("%s: %s\n", Upper(level), message));
}

RunTally TallyOf(const notewright::RunReport& report) {
  using Kind = notewright::FindingOutcome::Kind;
  RunTally t;
  t.known = report.HasPlan();
  t.supersededBy = report.SupersededBy();
  for (const auto& [uid, f] : report.Findings()) {
    switch (f.kind) {
      case Kind::kPosted: ++t.posted; break;
      case Kind::kAlreadyPresent: ++t.alreadyPresent; break;
      case Kind::kOutsideDiff:
        ++t.outside;
        t.outsideUIDs.insert(uid);
        break;
      case Kind::kRefused:
        // A read-only token sets a flag and leaves failed alone: three findings refused for it
        // give failed 0, three refused as failures of another kind give 3.
        if (f.refusal == notewright::RefusalKind::kReadOnlyToken) {
          t.readOnlyToken = true;
        } else {
          ++t.failed;
        }
        break;
    }
  }
  t.resolved = static_cast<int>(report.ResolvedThreads().size());
  return t;
}

}  // namespace nw::importer
