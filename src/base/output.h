#pragma once
// The one way out of the process for text: everything the programs print on
// standard output and standard error goes through here.
//
// Under GitHub Actions the runner reads a step's output line by line (lines
// end at CR, LF or CRLF) and takes a line for a workflow command when it
// starts with "::" (after blanks) or holds the legacy "##[" anywhere. Text
// from outside (a finding's rule id, a file name, a server's answer) must
// never become such a line: with runner-safe output on, every line is
// defanged and line breaks inside an entry are shown, not obeyed. The only
// commands that reach the runner are those written with Command().
// Outside GitHub Actions every byte goes out as given.

#include <string>
#include <string_view>

#include "base/error.h"

namespace nw::out {

enum class Stream { kStdout, kStderr };

// Turns runner-safe output on or off for the whole process (off at start).
void SetRunnerSafe(bool on);
[[nodiscard]] bool RunnerSafe();

// Writes one entry meant as one line, such as a log entry: when runner-safe,
// a line feed at its end stays its end, and every CR and LF before it is
// shown as \r and \n.
Status Line(Stream s, std::string_view entry);
// Writes a block of the program's own text of several lines (usage texts,
// the model): when runner-safe, its line feeds stay and every line of it is
// defanged; a CR is shown as \r.
Status Text(Stream s, std::string_view text);
// Writes a workflow command the program means to give (an annotation whose
// data is escaped as the runner's convention asks) as it stands, followed by
// a line feed.
Status Command(Stream s, std::string_view command);

// The runner-safe form of `entry` as Line() writes it; for tests and callers
// that must know the bytes.
std::string RunnerSafeLine(std::string_view entry);
// The runner-safe form of `text` as Text() writes it.
std::string RunnerSafeText(std::string_view text);

}  // namespace nw::out
