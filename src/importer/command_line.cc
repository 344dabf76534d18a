#include "importer/command_line.h"

#include <cctype>
#include <filesystem>
#include <span>

#include "base/format.h"
#include "log/sink.h"
#include "sdk/flags.h"

namespace nw::importer {

namespace {

namespace fs = std::filesystem;

// Keeps what the flag parser writes, so its message can be shown with the
// importer's own usage text instead of the parser's.
class KeepSink final : public log::Sink {
 public:
  // Appends, so a message written in several pieces is kept whole.
  Status Write(std::string_view bytes) override {
    text.append(bytes);
    return {};
  }
  std::string text;
};

// The importer's flags, bound to `o` and to the texts of the two levels.
void DefineFlags(sdk::FlagSet& flags, Options& o, std::string& minLevel, std::string& failLevel) {
  flags.String(&o.out, "out", "", "");
  flags.String(&minLevel, "min-level", "note", "");
  flags.String(&failLevel, "fail-level", "none", "");
  flags.String(&o.context.repo, "repo", "", "");
  flags.String(&o.context.pr, "pr", "", "");
  flags.String(&o.context.branch, "branch", "", "");
  flags.String(&o.context.apiUrl, "api-url", "", "");
  flags.String(&o.context.tokenEnv, "token-env", "GITHUB_TOKEN", "");
  flags.String(&o.root, "root", "", "");
  flags.String(&o.scanRoot, "scan-root", "", "");
  flags.Bool(&o.batchReview, "batch-review", true, "");
}

// Whether the flag parser takes all of `args` as options and their values,
// leaving nothing over.
bool AllOptions(std::span<const std::string> args) {
  Options scratch;
  std::string minLevel;
  std::string failLevel;
  sdk::FlagSet flags("notewright-import", std::make_shared<KeepSink>());
  DefineFlags(flags, scratch, minLevel, failLevel);
  return flags.Parse({args.begin(), args.end()}) == sdk::FlagSet::Outcome::kOk && flags.Args().empty();
}

// `path` made absolute and lexically normal, without a final separator.
fs::path Absolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

// Whether `path` is `folder` or lies below it, component by component (so
// /w/repo-other is not inside /w/repo).
bool Within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const fs::path& part : folder) {
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

// Within, both as written and with the links of the folders that exist
// followed: a link outside that leads into `folder` counts as inside.
bool Inside(const fs::path& path, const fs::path& folder) {
  if (Within(path, folder)) return true;
  std::error_code ec;
  fs::path realPath = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path realFolder = fs::weakly_canonical(folder, ec);
  return !ec && Within(realPath, realFolder);
}

}  // namespace

Status CheckOutPath(const Options& o, const Environment& env) {
  if (o.out.empty() || env(o.context.tokenEnv).value_or("").empty()) return {};
  const std::string workspace = env("GITHUB_WORKSPACE").value_or("");
  const std::string checkout = !o.root.empty() ? o.root : !workspace.empty() ? workspace : ".";
  const fs::path out = Absolute(o.out);
  struct Folder {
    std::string_view what;
    std::string path;
  };
  for (const Folder& f : {Folder{"checkout", checkout}, Folder{"workspace", workspace}}) {
    if (f.path.empty()) continue;
    const fs::path folder = Absolute(f.path);
    if (!Inside(out, folder)) continue;
    return Fail(
        Errorf("--out %s: the state file holds the token, and would put it into the %s (%s); choose a path "
               "outside it",
               o.out, f.what, folder.string()));
  }
  return {};
}

std::string UsageText() {
  return "Usage: notewright-import [options] [--] SARIF_FILE...\n"
         "\n"
         "Turns the results of SARIF 2.1.0 files into review comments on a GitHub pull\n"
         "request. It runs notewright's own run in this process, as `notewright -multi-line\n"
         "-batch-review -commit SHA` would (SHA: the commit the event names; without\n"
         "-batch-review when --batch-review=false), or writes the state file for such a run\n"
         "with --out.\n"
         "\n"
         "Options:\n"
         "  --out FILE          write the state file to FILE (mode 0600) and stop; with a token,\n"
         "                      FILE must lie outside the checkout and $GITHUB_WORKSPACE\n"
         "  --min-level LEVEL   note | warning | error (default: note)\n"
         "  --fail-level LEVEL  none | note | warning | error (default: none): exit 1 when a finding\n"
         "                      at or above LEVEL is in the pull request's diff after the run\n"
         "  --repo OWNER/NAME   the repository (default: $GITHUB_REPOSITORY)\n"
         "  --pr NUMBER         the pull request (default: from $GITHUB_EVENT_PATH)\n"
         "  --branch NAME       its head branch (default: from $GITHUB_EVENT_PATH, else $GITHUB_HEAD_REF)\n"
         "  --api-url URL       GitHub's API (default: $GITHUB_API_URL, else GitHub's public API)\n"
         "  --token-env NAME    the environment variable holding the token (default: GITHUB_TOKEN)\n"
         "  --root DIR          the repository's checkout (default: $GITHUB_WORKSPACE, else the\n"
         "                      current directory)\n"
         "  --scan-root DIR     where the scanner saw the checkout, when it ran elsewhere (in a\n"
         "                      container, say); file: URIs are relative to it (default: --root)\n"
         "  --batch-review=BOOL post the comments as one review (default: true)\n"
         "  --                  the end of the options: what follows are SARIF files, even when\n"
         "                      they start with \"-\"\n"
         "\n"
         "Without a pull request (a push, a schedule, a workflow_dispatch) nothing is posted\n"
         "and nothing is run. A workflow_run event's pull request is the one GitHub\n"
         "names in it, else the open one whose head is the run's head branch at its commit.\n"
         "When the token may only read (a pull request from a fork), the findings are shown\n"
         "as annotations of the run and listed in the job summary instead.\n"
         "\n"
         "Exit codes: the run's, as notewright's would be, when it posts, else 0 (also\n"
         "without a pull request and with a read-only token); 1 when the gate closes\n"
         "(--fail-level) or the state file cannot be written; 2 on a usage error or\n"
         "malformed input.\n";
}

namespace {

// The flag parser names a flag with one dash ("-out"); the message names it
// as the user wrote it ("--out"), so that it can be found on the command line.
std::string FlagsAsGiven(std::string message, const std::vector<std::string>& args) {
  auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_'; };
  for (size_t at = message.find(" -"); at != std::string::npos; at = message.find(" -", at + 2)) {
    size_t end = at + 2;
    while (end < message.size() && nameChar(message[end])) ++end;
    const std::string name = message.substr(at + 2, end - at - 2);
    if (name.empty()) continue;
    for (const std::string& a : args) {
      if (a == "--") break;
      const size_t dashes = a.find_first_not_of('-');
      if (dashes == 0 || dashes == std::string::npos) continue;
      if (a.compare(dashes, name.size(), name) != 0) continue;
      if (a.size() != dashes + name.size() && a[dashes + name.size()] != '=') continue;
      message.replace(at + 1, 1, a.substr(0, dashes));
      break;
    }
  }
  return message;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine out;
  Options& o = out.options;
  auto kept = std::make_shared<KeepSink>();
  sdk::FlagSet flags("notewright-import", kept);
  std::string minLevel;
  std::string failLevel;
  DefineFlags(flags, o, minLevel, failLevel);

  auto fail = [&](std::string message) {
    out.outcome = ParsedCommandLine::Outcome::kError;
    out.error = std::move(message);
    return out;
  };
  switch (flags.Parse(args)) {
    case sdk::FlagSet::Outcome::kHelp: out.outcome = ParsedCommandLine::Outcome::kHelp; return out;
    case sdk::FlagSet::Outcome::kError:
      // The parser's message is its first line; the usage text follows it.
      return fail(FlagsAsGiven(kept->text.substr(0, kept->text.find('\n')), args));
    case sdk::FlagSet::Outcome::kOk: break;
  }
  auto level = ParseLevel(minLevel);
  if (!level || *level == Level::kNone) {
    return fail(Sprintf("--min-level: %q is not note, warning or error", minLevel));
  }
  o.minLevel = *level;
  auto gate = ParseLevel(failLevel);
  if (!gate) return fail(Sprintf("--fail-level: %q is not none, note, warning or error", failLevel));
  o.failLevel = *gate;
  if (o.context.tokenEnv.empty()) return fail("--token-env: the name of a variable is needed");
  o.files = flags.Args();
  if (o.files.empty()) return fail("no SARIF file given");
  // The parser ends the options at "--" and drops it. The files follow such
  // an end when the argument before them is a "--" that the options before
  // it do not take as a value ("--out --" names a file "--"); everything
  // after it is a file then, whatever it starts with.
  const size_t taken = args.size() - o.files.size();
  const bool ended = taken > 0 && args[taken - 1] == "--" && AllOptions(std::span(args).first(taken - 1));
  if (ended) return out;
  for (const std::string& f : o.files) {
    if (f.size() > 1 && f[0] == '-') return fail(Sprintf("%s: options go before the SARIF files", f));
  }
  return out;
}

}  // namespace nw::importer
