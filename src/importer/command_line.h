#pragma once
// The importer's command line:
//   notewright-import [options] SARIF_FILE...
// Options come before the files, with one or two dashes, their values after
// a blank or an equals sign.

#include <string>
#include <vector>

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
// option after the first file give kError.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text, ending with a line feed.
std::string UsageText();

}  // namespace nw::importer
