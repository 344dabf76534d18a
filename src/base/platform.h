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

// ---- Files that come from outside the run (the SARIF importer's inputs and
// outputs): only regular files are read or written, no open waits (a FIFO),
// and every read is bounded.

// A regular file opened for reading piece by piece. Move-only; closes the
// file when destroyed.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Reads up to `size` bytes into `buf`; 0 at the end of the file. The error
  // names the path and the system's reason.
  Result<size_t> Read(char* buf, size_t size);

 private:
  friend Result<InputFile> OpenFileBeneath(const std::string& root, const std::string& relative);
  int fd_ = -1;
  std::string path_;
};

// Opens the file `relative` (a relative path) inside the directory `root`
// for reading. Symbolic links are followed only while they stay inside
// `root`, so no file outside the directory can stand in for one of its own:
// "open PATH: outside ROOT" for a link that leads out, "open PATH: not a
// regular file" for a FIFO, a device (or a link to one) or a directory. The
// open does not wait.
Result<InputFile> OpenFileBeneath(const std::string& root, const std::string& relative);

// Appends `text` to the regular file at `path` (a symbolic link is
// followed), creating it when missing (0666 before the umask). Anything else
// is refused ("open PATH: not a regular file") without waiting and without a
// byte written.
Status AppendToRegularFile(const std::string& path, std::string_view text);

// Writes a file that only its owner may read or write (0600) at `path`, with
// the content `produce` hands to the writer it is given: into a new file
// beside it that then replaces it, so that `path` holds its old content or
// the complete new one. `path` must be missing or a regular file: a symbolic
// link (the file it points to would get the content), a FIFO, a device or a
// directory is refused before anything is changed ("open PATH: a symbolic
// link" / "open PATH: not a regular file"). When no file can be made beside
// it, an existing file is narrowed to 0600 and written in place. When
// `produce` fails, its error is returned and `path` is not touched.
Status WritePrivateFile(const std::string& path, const std::function<Status(const ContentWriter& write)>& produce);

// ---- Stop signals: SIGINT and SIGTERM, with which a user or a CI system
// (a cancelled job) ends a run early.

// Takes over the stop signals for the rest of the process, whatever their
// handling was at start. While no StopSignalDeferral exists, a stop signal
// ends the process at once with 128 + its number. While one exists, it is
// recorded (CaughtStopSignal), and the holder ends the run when it has
// cleaned up.
void HandleStopSignals();

// Holds stop signals back while it lives (see HandleStopSignals), for a
// stretch that leaves something to clean up: a file half written. Does nothing unless HandleStopSignals was called.
class StopSignalDeferral {
 public:
  StopSignalDeferral();
  ~StopSignalDeferral();
  StopSignalDeferral(const StopSignalDeferral&) = delete;
  StopSignalDeferral& operator=(const StopSignalDeferral&) = delete;
};

// The number of the first stop signal held back so far, or 0.
int CaughtStopSignal();

// A whole file's text for parsing. A big regular file is mapped into memory
// rather than copied (the text is not read twice, and no fresh memory is
// touched for it), and the part a reader is done with can be handed back
// (Release), so a big file and what is built from it need not sit in memory
// together. At least `spare` bytes after the text may be read (for readers
// that need padding); they read as zeros. Small files and other kinds are read
// into an ordinary string. Errors as ReadFile's. Move-only.
//
// A mapped file must not shrink while the text is in use (the system would
// end the process on reading past the new end); the pipeline host leaves the
// state file alone while the adapter runs.
class FileText {
 public:
  FileText() = default;
  FileText(FileText&& other) noexcept;
  FileText& operator=(FileText&& other) noexcept;
  ~FileText();

  std::string_view text() const { return {data_, size_}; }
  // How many bytes from text().data() may be read.
  size_t capacity() const { return capacity_; }
  // Hands back the memory that holds text before `offset`. Reading it again
  // still works (it comes from the file again); it only costs time.
  void Release(size_t offset);

 private:
  friend Result<FileText> ReadFileText(const std::string& path, size_t spare);
  friend Result<FileText> ReadRegularFile(const std::string& path, size_t limit, size_t spare);
  // Reads the open file `fd` (and closes it), at most `limit` bytes.
  static Result<FileText> FromDescriptor(int fd, const std::string& path, size_t spare, size_t limit);
  std::string small_;     // a small file, or one that is not mapped
  char* data_ = nullptr;  // small_.data() or the mapping
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t mapped_ = 0;    // length of the mapping; 0 when small_ holds the text
  size_t released_ = 0;  // text before this offset has been handed back
};

Result<FileText> ReadFileText(const std::string& path, size_t spare);

// Reads the regular file at `path` (a symbolic link is followed), of at most
// `limit` bytes, like ReadFileText. Anything else is refused before a byte is
// read: "open PATH: not a regular file" (a FIFO, a device such as /dev/zero,
// a directory; checked on the open descriptor, and the open does not wait),
// "read PATH: larger than LIMIT" (LIMIT as "64 MiB").
Result<FileText> ReadRegularFile(const std::string& path, size_t limit, size_t spare = 0);

// Prepares the memory allocator for about `bytes` of data about to be built
// from many pieces (the records of a big file being read): the heap grows by
// that much in one step, advised for transparent huge pages, blocks of up to
// 32 MiB come from it, and it is not handed back to the system in between.
// Does nothing where the allocator offers no such control, or for a few MiB.
void PrepareHeapForBulkData(size_t bytes);

// Loads the shared library `name` (a file name the system's loader searches
// for, such as "libcurl.so.4") and returns a handle that stays valid for the
// life of the process, or fails with the loader's reason.
Result<void*> LoadSharedLibrary(const std::string& name);

// The address of the function or object `symbol` in a library that
// LoadSharedLibrary returned, or nullptr when it has none.
void* SharedLibrarySymbol(void* library, const char* symbol);

}  // namespace nw::platform
