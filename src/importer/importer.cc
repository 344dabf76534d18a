#include "importer/importer.h"

#include <filesystem>
#include <set>

#include "base/format.h"
#include "base/output.h"
#include "base/platform.h"
#include "importer/adapter_lines.h"
#include "importer/annotations.h"
#include "importer/command_line.h"
#include "importer/findings.h"
#include "importer/gate.h"
#include "importer/github_reads.h"
#include "importer/outputs.h"
#include "importer/plural.h"
#include "importer/result_text.h"
#include "importer/sarif.h"
#include "importer/state_writer.h"
#include "importer/summary.h"
#include "log/logger.h"
#include "notewright/run_report.h"
#include "notewright/workflow.h"

namespace nw::importer {

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// Every line goes out through the one runner-safe writer: under GitHub
// Actions only Command() can give the runner a command.
void Say(std::string_view text) { (void)out::Line(out::Stream::kStderr, Sprintf("notewright-import: %s\n", text)); }
void Print(std::string_view line) { (void)out::Line(out::Stream::kStdout, std::string(line) + "\n"); }
void Command(std::string_view command) { (void)out::Command(out::Stream::kStdout, command); }

// Paths are UTF-8 texts in the program; std::filesystem is given them as
// such (its narrow strings follow the ANSI code page on Windows).
std::filesystem::path PathOf(const std::string& text) { return std::u8string(text.begin(), text.end()); }
std::string TextOf(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(PathOf(path), ec);
  return ec ? path : TextOf(p.lexically_normal());
}

// --root, else the job's workspace, else the current directory; absolute.
std::string CheckoutRoot(const Options& o, const Environment& env) {
  if (!o.root.empty()) return AbsolutePath(o.root);
  if (auto ws = env("GITHUB_WORKSPACE"); ws && !ws->empty()) return AbsolutePath(*ws);
  std::error_code ec;
  return TextOf(std::filesystem::current_path(ec));
}

// Runs the adapter's workflow on `state` in this process, as notewright
// would run it with -multi-line (findings over several lines carry
// endLineNumber), -batch-review when asked, and `commit` (empty: none) as
// the commit the review comments go on. Its log entries become the job's
// log lines through `lines`. Once GitHub has refused a write for a
// read-only token the writes stop: every later one would be refused too,
// each after a pause of a second.
int RunAdapter(notewright::State& state, bool batchReview, const std::string& commit,
               const std::shared_ptr<AdapterLines>& lines, notewright::RunReport& report) {
  log::Init("notewright", {lines});
  notewright::RunOptions options;
  options.BatchReview = batchReview;
  options.MultiLine = true;
  options.Commit = commit;
  const int64_t code = notewright::runWorkflow(state, options, notewright::RunSeams{}, &report);
  if (report.Count(notewright::RefusalKind::kReadOnlyToken) > 0) lines->SayReadOnly();
  return static_cast<int>(code);
}

// Shows every finding beside the pull request, which got none of them: as
// workflow annotations inside GitHub Actions (as many as the runner keeps
// after those the step wrote already), else as plain lines.
void ShowFindings(const std::vector<FindingRecord>& records, bool inActions, const AnnotationCounts& used) {
  if (!inActions) {
    for (const FindingRecord& f : records) {
      std::string place = f.file.empty() ? "" : f.line > 0 ? Sprintf("%s:%d: ", f.file, f.line) : f.file + ": ";
      Print(Sprintf("%s: %s%s: %s", LevelName(f.level), place, FindingTitle(f), f.message));
    }
    return;
  }
  Annotations shown = AnnotateFindings(records, used);
  for (const std::string& command : shown.commands) Command(command);
  if (shown.notShown > 0) Say(NotShownLine(shown.notShown));
}

// The job summary and the step's outputs, where the job has them.
void WriteJobFiles(const Environment& env, const RunSummary& summary) {
  struct Target {
    std::string_view variable, what;
    std::string text;
  };
  const Target targets[] = {{"GITHUB_STEP_SUMMARY", "the job summary", MarkdownSummary(summary)},
                            {"GITHUB_OUTPUT", "the step's outputs", StepOutputs(CountsOf(summary))}};
  for (const Target& t : targets) {
    std::string path = env(t.variable).value_or("");
    if (path.empty()) continue;
    if (auto st = platform::AppendToRegularFile(path, t.text); !st) {
      Say(Sprintf("%s %s was not written: %s", t.what, t.variable, st.error().Text()));
    }
  }
}

// The gate's outcome for the findings after notewright's run: those it
// refused as outside the diff do not count, or, when the token may only
// read, those the pull request's changed files show outside it.
GateOutcome WeighGate(Level failLevel, const PullRequestContext& ctx, const std::vector<FindingRecord>& records,
                      const RunTally& tally) {
  std::set<std::string> outside;
  if (!tally.readOnlyToken) {
    outside = tally.outsideUIDs;
  } else if (auto read = OutsideDiffOf(ctx, records); read) {
    outside = std::move(*read);
  } else {
    Say(Sprintf("the pull request's changed files cannot be read, so every finding counts for the gate: %s",
                read.error().Text()));
  }
  return WeighFindings(failLevel, records, outside);
}

// `code`, unless a stop signal came meanwhile: then the code that reports
// it, 128 + its number.
int StoppedOr(int code) {
  int sig = platform::CaughtStopSignal();
  return sig != 0 ? 128 + sig : code;
}

}  // namespace

int Run(const std::vector<std::string>& args, const Environment& env) {
  const bool inActions = env("GITHUB_ACTIONS").value_or("") == "true";
  out::SetRunnerSafe(inActions);
  ParsedCommandLine parsed = ParseCommandLine(args);
  if (parsed.outcome == ParsedCommandLine::Outcome::kHelp) {
    (void)out::Text(out::Stream::kStdout, UsageText());
    return 0;
  }
  if (parsed.outcome == ParsedCommandLine::Outcome::kError) {
    Say(parsed.error);
    (void)out::Text(out::Stream::kStderr, UsageText());
    return kUsageError;
  }
  const Options& o = parsed.options;
  if (auto st = CheckOutPath(o, env); !st) {
    Say(st.error().Text());
    return kUsageError;
  }

  auto ctx = ResolveContext(o.context, env);
  if (!ctx) {
    Say(ctx.error().Text());
    return kUsageError;
  }
  if (auto st = CheckComplete(*ctx, o.context); !st) {
    Say(st.error().Text());
    return kUsageError;
  }

  const std::string root = CheckoutRoot(o, env);
  CollectOptions collect{o.minLevel, root, o.scanRoot.empty() ? root : AbsolutePath(o.scanRoot)};
  FindingCollector collector(collect);
  const ScannedCommit commit = ResolveScannedCommit(*ctx, env);
  collector.LinkLocationsTo(BlobBase(commit.serverUrl, ctx->owner, ctx->name, commit.sha));
  for (const std::string& file : o.files) {
    auto log = sarif::ReadLog(file);
    if (!log) {
      Say(log.error().Text());
      return kUsageError;
    }
    if (auto st = collector.Add(*log, file); !st) {
      Say(st.error().Text());
      return kUsageError;
    }
  }
  std::vector<notewright::NotewrightIssue> findings = collector.Findings();
  const std::vector<FindingRecord> records = collector.Records(findings);
  const CollectCounts& c = collector.Counts();
  Say(Sprintf("%s in %s: %s, %s; %d below the minimum level, %d suppressed or not a problem",
              Counted(c.results, "result", "results"), Counted(static_cast<int64_t>(o.files.size()), "file", "files"),
              Counted(c.comments, "review comment", "review comments"), Counted(c.tableRows, "table row", "table rows"),
              c.belowLevel, c.suppressed));

  RunSummary summary;
  summary.findings = static_cast<int>(findings.size());
  summary.files = static_cast<int>(o.files.size());

  if (ctx->lookUp && ctx->number == 0) {
    auto match = FindPullOfRun(*ctx);
    if (!match) {
      Say(Sprintf("cannot find the pull request of the workflow_run: %s", match.error().Text()));
      return kFailure;
    }
    ctx->number = match->number;
    if (ctx->number == 0) {
      ctx->noPullReason = match->note;
    } else {
      if (!match->note.empty()) Say(match->note);
      Say(Sprintf("the workflow_run belongs to pull request #%d, whose head %s:%s is the scanned commit", ctx->number,
                  ctx->lookUp->headOwner, ctx->lookUp->headBranch));
    }
  }
  if (ctx->number == 0 && o.out.empty()) {
    Say(Sprintf("%s: nothing is posted, and notewright is not run", ctx->noPullReason));
    summary.pullRequest = false;
    summary.noPullReason = ctx->noPullReason;
    summary.listed = records;
    WriteJobFiles(env, summary);
    return 0;
  }
  // The state file keeps the last line of findings over several lines.
  notewright::EnableLineSpans(true);
  notewright::State state = BuildState(*ctx, std::move(findings));

  if (!o.out.empty()) {
    // A stop signal waits until the state file is complete or not there.
    platform::StopSignalDeferral deferral;
    if (auto st = WriteStateFile(o.out, state); !st) {
      Say(st.error().Text());
      return kFailure;
    }
    return StoppedOr(0);
  }

  auto lines = std::make_shared<AdapterLines>(inActions);
  notewright::RunReport report(/*stopAtReadOnly=*/true);
  int code = RunAdapter(state, o.batchReview, commit.fromEvent ? commit.sha : "", lines, report);
  const RunTally tally = TallyOf(report);
  summary.exitCode = code;
  summary.tally = tally;
  if (tally.readOnlyToken) {
    ShowFindings(records, inActions, lines->Annotations());
    summary.listed = records;
  }
  if (o.failLevel != Level::kNone) {
    if (!tally.supersededBy.empty()) {
      Say(
          Sprintf("the gate (--fail-level %s) is not weighed: the pull request has moved on to commit %s, whose "
                  "run weighs it",
                  LevelName(o.failLevel), tally.supersededBy));
    } else if (code == 0) {
      GateOutcome gate = WeighGate(o.failLevel, *ctx, records, tally);
      Say(gate.line);
      summary.gate = gate.line;
      if (gate.closed) code = kGateClosed;
    } else {
      Say(Sprintf("the gate (--fail-level %s) is not weighed: notewright ended with exit code %d",
                  LevelName(o.failLevel), code));
    }
  }
  WriteJobFiles(env, summary);
  return code;
}

}  // namespace nw::importer
