#pragma once
// Everything that depends on the operating system lives behind this header, so
// a port touches only platform.cc.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace nw::platform {

// Whether standard output is a terminal (console) right now.
bool StdoutIsConsole();

// Local wall-clock time as "2024-01-15 09:30:05.0420 UTC": the fraction cut
// (not rounded) to four digits, then the zone abbreviation, or +hhmm / -hhmm
// when the zone has none.
std::string LocalTimeText(std::chrono::system_clock::time_point t);

// Local date and time as "2009/01/23 01:23:23", the prefix of the HTTP
// client's retry lines.
std::string LocalDateTimeText(std::chrono::system_clock::time_point t);

// Flushes standard output and error and ends the process with `code` at once
// (no destructors of static objects run).
[[noreturn]] void ExitProcess(int code);

// Reads a whole file. The error names the path and the system's reason:
//   open state.json: no such file or directory
// `spare` bytes of capacity beyond the content are reserved (for readers that
// need padding after the text).
Result<std::string> ReadFile(const std::string& path, size_t spare = 0);

// Fails with "open PATH: not a regular file" when `path` names something
// other than a regular file (or a link to one): a FIFO, which would block an
// open until a writer came, a device such as /dev/zero, which would feed an
// endless read, or a directory. A path that cannot be examined passes, so
// that the open that follows reports why.
Status CheckRegularFile(const std::string& path);

// Replaces the content of the file at `path` so that it holds either its
// complete old or its complete new content: writes a temporary file beside
// the target (following a symbolic link to its target), gives it an existing
// file's owner, group and permission bits (a new file gets 0666 before the
// umask), and renames it over the target. An existing target must be a
// regular file that the caller may open for writing ("open PATH: permission
// denied" / "not a regular file" otherwise, nothing touched). When no
// temporary file can be made in that directory, or the owner cannot be kept,
// the file is written in place, but only after its new size has been
// reserved; when that fails the file is left as it was. A file-size limit
// fails the save (SIGXFSZ is ignored meanwhile) instead of ending the process.
Status WriteFileReplacing(const std::string& path, std::string_view content);

// Receives one piece of a file's content; an error stops the writing.
using ContentWriter = std::function<Status(std::string_view piece)>;

// Like WriteFileReplacing, for content that `produce` hands piece by piece to
// the writer it is given. When `produce` fails, the target is not touched and
// its error is returned. Where no temporary file can be made, all pieces are
// gathered in memory first and then written in place.
Status WriteFileReplacingStream(const std::string& path,
                                const std::function<Status(const ContentWriter& write)>& produce);

// The last element of a path (the file name without its directories).
std::string BaseName(std::string_view path);

// Writes bytes to standard output / standard error unbuffered, in one call
// where the system allows. Returns an error naming the system's reason.
Status WriteStdout(std::string_view bytes);
Status WriteStderr(std::string_view bytes);

// ---- Child processes and private files (the SARIF importer runs the
// adapter on a state file that holds the token).

// Makes sure the file at `path` exists and only its owner may read or write
// it: creates it empty when missing, else narrows its permission bits to
// 0600. WriteFileReplacing keeps those bits when it later replaces the file.
Status MakePrivateFile(const std::string& path);

// Creates a new directory that only its owner may enter (0700) in the
// system's temporary folder, its name starting with `prefix`; returns its
// path. The caller removes it.
Result<std::string> MakePrivateTempDir(std::string_view prefix);

// The absolute path of the running program, or empty when the system does
// not tell.
std::string ExecutablePath();

// The first executable file named `name` in the directories of PATH, or
// empty when there is none.
std::string FindOnPath(std::string_view name);

// Runs the program `argv[0]` with the arguments `argv` (the environment and
// standard input and error are the caller's), hands each line it writes to
// standard output to `on_line` (without the line feed; a last line without
// one too), and waits for it. Returns its exit code, or 128 + the signal
// number when a signal ended it. Fails when it cannot be started.
Result<int> RunProcess(const std::vector<std::string>& argv,
                       const std::function<void(std::string_view line)>& on_line);

}  // namespace nw::platform
