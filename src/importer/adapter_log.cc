/*
 * Turns a stream of output lines into lines to show and counts to report. Line decodes each one,
 * classifies it by level and by how its message starts, updates tally_, and hands the text to
 * Show, which picks between a workflow command and a plain line. tally_ and annotations_ only
 * grow, so one AdapterLog has to see a whole run for its counts to be that run's.
 */
#include "importer/adapter_log.h"

#include "base/descriptor.h"
#include "base/format.h"
#include "base/json_reader.h"
#include "importer/annotations.h"

namespace nw::importer {

namespace {

constexpr std::string_view kReviewCommentRefused = "Error while creating PR review comment for Issue Id ";

struct LogLine {
  std::string Level;
  std::string Msg;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<LogLine>("logLine")
                                          .Field("Level", &LogLine::Level, "level")
                                          .Field("Msg", &LogLine::Msg, "msg")
                                          .Build();
    return d;
  }
};

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change, whatever the locale; other bytes pass through as they are.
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
      kReadOnlyTokenAnswer);
}

void AdapterLog::Show(std::string_view level, std::string_view message) {
  if (annotating_ && (level == "error" || level == "warning")) {
    command_(Sprintf("::%s title=notewright::%s", level, EscapeCommandData(message)));
    // The conditional yields the counter itself, so ++ changes the field. Only messages written as
    // commands count here; without annotating_ both stay 0.
    ++(level == "error" ? annotations_.errors : annotations_.warnings);
    return;
  }
  print_(Sprintf("%s: %s", Upper(level), message));
}

void AdapterLog::Line(std::string_view line) {
  LogLine entry;
  // Text that is JSON but carries no level, such as "{}", is also passed on untouched, as there is
  // nothing to classify it by.
  if (!line.starts_with('{') || !DecodeJSON(line, entry, DecodeMode::kKeepGoing) || entry.Level.empty()) {
    print_(line);
    return;
  }
  const std::string& m = entry.Msg;
  const bool creating = m.starts_with("Error while creating");
  // Testing for info first means an info message that quotes GitHub's refusal is never taken for
  // one.
  if (entry.Level == "info") {
    if (m.starts_with("Created review comment for Issue Id ") ||
        m.starts_with("Created issue comment table for Issues Id ")) {
      ++tally_.posted;
    } else if (m.starts_with("resolved review comment ")) {
      ++tally_.resolved;
    }
  } else if (m.find(kReadOnlyTokenAnswer) != std::string::npos) {
    // Not a failure of the finding: it is shown beside the pull request.
    // Said once, as a warning: nothing failed, but it is worth a look.
    if (!tally_.readOnlyToken) Show("warning", ReadOnlyTokenMessage());
    // The flag also remembers that the warning was given, so it is set after the check above.
    // Returning here keeps these refusals out of the outside and failed counts.
    tally_.readOnlyToken = true;
    return;
  } else if (creating) {
    // A finding refused as outside the diff is a warning; any other refusal
    // of a finding is an error.
    if (entry.Level == "warning") {
      ++tally_.outside;
      // The prefix is cut off, so "Error while creating PR review comment for Issue Id u2:
      // Validation Failed" is kept as "u2: Validation Failed". Refused issue comments are counted
      // but not listed.
      if (m.starts_with(kReviewCommentRefused))
        tally_.outsideRefusals.push_back(m.substr(kReviewCommentRefused.size()));
    } else {
      ++tally_.failed;
    }
  }
  Show(entry.Level, m);
}

}  // namespace nw::importer
