#include "importer/importer.h"

#include <filesystem>

#include "base/format.h"
#include "base/platform.h"
#include "importer/adapter_log.h"
#include "importer/command_line.h"
#include "importer/findings.h"
#include "importer/result_text.h"
#include "importer/sarif.h"
#include "importer/state_writer.h"
#include "importer/summary.h"

namespace nw::importer {

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

void Say(std::string_view text) { (void)platform::WriteStderr(Sprintf("notewright-import: %s\n", text)); }
void Print(std::string_view line) { (void)platform::WriteStdout(std::string(line) + "\n"); }

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// --root, else the job's workspace, else the current directory; absolute.
std::string CheckoutRoot(const Options& o, const Environment& env) {
  if (!o.root.empty()) return AbsolutePath(o.root);
  if (auto ws = env("GITHUB_WORKSPACE"); ws && !ws->empty()) return AbsolutePath(*ws);
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

// notewright beside this program (an install puts both in one bin/), else
// the first on PATH.
std::string FindNotewright() {
  if (std::string self = platform::ExecutablePath(); !self.empty()) {
    std::filesystem::path beside = std::filesystem::path(self).parent_path() / "notewright";
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return beside.string();
  }
  return platform::FindOnPath("notewright");
}

// Runs notewright on a state file in a private temporary folder, which is
// removed afterwards whatever happened, so the token is left behind nowhere:
// a stop signal meanwhile is passed on to notewright and waited out (the
// caller holds stop signals back). The state file has a name in that folder
// because notewright writes its state file back by name.
Result<int> RunNotewright(const notewright::State& state, bool batchReview, AdapterLog& log) {
  std::string binary = FindNotewright();
  if (binary.empty()) return Fail(Error("cannot find notewright beside this program or on PATH"));
  auto dir = platform::MakePrivateTempDir("notewright-import.");
  if (!dir) return Fail(dir.error());
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{*dir};
  const std::string path = *dir + "/state.json";
  if (auto st = WriteStateFile(path, state); !st) return Fail(st.error());
  if (int sig = platform::CaughtStopSignal(); sig != 0) return 128 + sig;
  std::vector<std::string> argv = {binary, "-new-log", "-json-log"};
  if (batchReview) argv.push_back("-batch-review");
  argv.push_back(path);
  return platform::RunProcess(argv, [&](std::string_view line) { log.Line(line); });
}

// `code`, unless a stop signal came meanwhile: then the code that reports
// it, 128 + its number.
int StoppedOr(int code) {
  int sig = platform::CaughtStopSignal();
  return sig != 0 ? 128 + sig : code;
}

}  // namespace

int Run(const std::vector<std::string>& args, const Environment& env) {
  ParsedCommandLine parsed = ParseCommandLine(args);
  if (parsed.outcome == ParsedCommandLine::Outcome::kHelp) {
    (void)platform::WriteStdout(UsageText());
    return 0;
  }
  if (parsed.outcome == ParsedCommandLine::Outcome::kError) {
    Say(parsed.error);
    (void)platform::WriteStderr(UsageText());
    return kUsageError;
  }
  const Options& o = parsed.options;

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
  const ScannedCommit commit = ResolveScannedCommit(env);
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
  const CollectCounts& c = collector.Counts();
  Say(
      Sprintf("%d results in %d files: %d review comments, %d table rows; %d below the minimum level, "
              "%d suppressed or not a problem",
              c.results, o.files.size(), c.comments, c.tableRows, c.belowLevel, c.suppressed));

  RunSummary summary;
  summary.findings = static_cast<int>(findings.size());
  summary.files = static_cast<int>(o.files.size());
  summary.pullRequest = ctx->number > 0;
  notewright::State state = BuildState(*ctx, std::move(findings));

  // From here on a stop signal waits until nothing is left half done: the
  // state file complete or not there, notewright ended, the private folder
  // gone.
  platform::StopSignalDeferral deferral;
  if (!o.out.empty()) {
    if (auto st = WriteStateFile(o.out, state); !st) {
      Say(st.error().Text());
      return kFailure;
    }
    return StoppedOr(0);
  }

  AdapterLog log(Print, env("GITHUB_ACTIONS").value_or("") == "true");
  auto code = RunNotewright(state, o.batchReview, log);
  if (!code) {
    Say(code.error().Text());
    return StoppedOr(kFailure);
  }
  if (int sig = platform::CaughtStopSignal(); sig != 0) {
    Say(Sprintf("stopped by signal %d; notewright was stopped too, and its private state file removed", sig));
    return 128 + sig;
  }
  summary.exitCode = *code;
  summary.tally = log.Tally();
  if (std::string path = env("GITHUB_STEP_SUMMARY").value_or(""); !path.empty()) {
    if (auto st = platform::AppendToRegularFile(path, MarkdownSummary(summary)); !st) {
      Say(Sprintf("the job summary GITHUB_STEP_SUMMARY was not written: %s", st.error().Text()));
    }
  }
  return *code;
}

}  // namespace nw::importer
