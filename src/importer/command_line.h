#pragma once
// The importer's command line:
//   notewright-import [options] [--] SARIF_FILE...
// Options come before the files, with one or two dashes, their values after
// a blank or an equals sign; after "--" every argument is a file.

#include <string>
#include <vector>

#include "base/error.h"
#include "importer/context.h"
#include "importer/findings.h"

namespace nw::importer {

struct Options {
  std::string out;  // empty: run notewright
  Level minLevel = Level::kNote;
  Level failLevel = Level::kNone;  // kNone: no gate
  ContextFlags context;
  std::string root;      // empty: $GITHUB_WORKSPACE, else the current directory
  std::string scanRoot;  // empty: the root
  bool batchReview = true;
  std::vector<std::string> files;
};

struct ParsedCommandLine {
  enum class Outcome { kRun, kHelp, kError } outcome = Outcome::kRun;
  Options options;
  std::string error;  // kError: what is wrong, one line
};

// Parses the arguments (without the program path). -h / --help gives kHelp;
// an unknown option, a missing value, a bad level, no SARIF file or an
// option after the first file give kError. An argument after "--" is a
// file, even one that starts with "-".
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Whether the state file may go where --out names, to be checked before
// anything is read: while a token is in hand (the variable --token-env names
// is set and not empty) it must lie outside the checkout (--root, else
// $GITHUB_WORKSPACE, else the current directory) and outside
// $GITHUB_WORKSPACE, where a later step could commit it, cache it or upload
// it with an artifact. A path counts as inside as written (made absolute,
// "." and ".." taken away) and with the links of its existing folders
// followed. Fails (a usage error) naming the folder; without --out or
// without a token anything goes.
[[nodiscard]] Status CheckOutPath(const Options& options, const Environment& env);

// The usage text, ending with a line feed.
std::string UsageText();

}  // namespace nw::importer
