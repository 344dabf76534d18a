// POSIX implementation of the platform interface. A Windows build replaces
// only this file.
#include "base/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/strings.h"

namespace nw::platform {

namespace {

// The system's reason in the lower-case form used by the rest of the
// messages ("no such file or directory").
std::string Reason(int err) {
  std::string r = std::strerror(err);
  if (!r.empty()) r[0] = ToLowerASCII(r[0]);
  return r;
}

Error PathError(std::string_view op, const std::string& path, int err) {
  return Error(Sprintf("%s %s: %s", op, path, Reason(err)));
}

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Reason(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Follows symbolic links so that the file they name is replaced, not the link.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<size_t>(n));
    if (!target.empty() && target[0] == '/') {
      current = target;
    } else {
      size_t slash = current.rfind('/');
      current = slash == std::string::npos ? target : current.substr(0, slash + 1) + target;
    }
  }
  return current;
}

// Overwrites an existing file (or a new one) through `fd` when no replacement
// file can take its place. The new size is reserved first, so that the write
// itself cannot run out of space or into a file-size limit half-way: when the
// reservation fails, the file keeps its content and size.
Status WriteInPlace(int fd, const std::string& path, std::string_view content) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(PathError("stat", path, errno));
  const off_t size = static_cast<off_t>(content.size());
  if (size > 0) {
    if (int err = ::posix_fallocate(fd, 0, size); err != 0) {
      // A failed reservation may still have grown the file; give it its size back.
      [[maybe_unused]] int restored = ::ftruncate(fd, st.st_size);
      return Fail(Sprintf("write %s: %s (the file is unchanged)", path, Reason(err)));
    }
  }
  off_t at = 0;
  while (!content.empty()) {
    ssize_t n = ::pwrite(fd, content.data(), content.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("write", path, errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  if (::ftruncate(fd, size) != 0) return Fail(PathError("write", path, errno));
  if (::fsync(fd) != 0) return Fail(PathError("write", path, errno));
  return {};
}

// Closes a descriptor when it goes out of scope.
struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);  // a failed close is not reported
  }
};

// The template of a temporary file beside `target` (for mkstemp): hidden,
// named after it, in the same directory so that a rename can replace it.
std::string TempPathBeside(const std::string& target) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (dir == ".") return "." + base + ".tmpXXXXXX";
  return (dir == "/" ? "" : dir) + "/." + base + ".tmpXXXXXX";
}

// Fills the temporary file `fd` (named `tmp`) with what `produce` hands on,
// gives it `mode`, makes it durable and renames it over `target`. On any
// failure the temporary file is removed and `target` is left as it was; the
// producer's own error comes back unchanged, a failed write names `path`.
Status FinishReplacement(int fd, const std::string& tmp, const std::string& target, const std::string& path,
                         mode_t mode, const std::function<Status(const ContentWriter& write)>& produce) {
  bool write_failed = false;
  Status st_write = produce([&](std::string_view piece) -> Status {
    Status w = WriteAll(fd, piece);
    if (!w) write_failed = true;
    return w;
  });
  if (st_write && ::fchmod(fd, mode) != 0) write_failed = true, st_write = Fail(Reason(errno));
  if (st_write && ::fsync(fd) != 0) write_failed = true, st_write = Fail(Reason(errno));
  if (::close(fd) != 0 && st_write) write_failed = true, st_write = Fail(Reason(errno));
  if (!st_write) {
    ::unlink(tmp.c_str());
    if (!write_failed) return st_write;  // the producer's own error, unchanged
    return Fail(Sprintf("write %s: %s", path, st_write.error().Text()));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("rename", path, err));
  }
  return {};
}

// Everything `produce` hands on, in one text; its error unchanged.
Result<std::string> Gather(const std::function<Status(const ContentWriter& write)>& produce) {
  std::string content;
  if (auto st = produce([&](std::string_view piece) -> Status {
        content.append(piece);
        return {};
      });
      !st) {
    return Fail(st.error());
  }
  return content;
}

// Ignores SIGXFSZ while it lives: a file-size limit then fails the write
// with EFBIG, which the caller reports, instead of ending the process before
// it could remove its temporary file.
class IgnoreFileSizeSignal {
 public:
  IgnoreFileSizeSignal() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    saved_ok_ = ::sigaction(SIGXFSZ, &ignore, &saved_) == 0;
  }
  ~IgnoreFileSizeSignal() {
    if (saved_ok_) ::sigaction(SIGXFSZ, &saved_, nullptr);
  }
  IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
  IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

 private:
  struct sigaction saved_{};
  bool saved_ok_ = false;
};

}  // namespace

bool StdoutIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }

std::string LocalTimeText(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  auto secs = std::chrono::floor<std::chrono::seconds>(since);
  int64_t frac_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  time_t tt = static_cast<time_t>(secs.count());
  struct tm tm;
  ::localtime_r(&tt, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
  std::string zone = tm.tm_zone != nullptr ? tm.tm_zone : "";
  // POSIX zones without a name report the offset itself ("+03"); show those,
  // and empty names, as a signed four-digit offset.
  bool named = !zone.empty() && zone[0] != '+' && zone[0] != '-';
  if (!named) {
    long off = tm.tm_gmtoff;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%02d%02d", sign, static_cast<int>(off / 3600 % 100),
                  static_cast<int>((off / 60) % 60));
    zone = buf;
  }
  char out[96];
  std::snprintf(out, sizeof out, "%s.%04lld %s", date, static_cast<long long>(frac_ns / 100000), zone.c_str());
  return out;
}

std::string LocalDateTimeText(std::chrono::system_clock::time_point t) {
  time_t tt = std::chrono::system_clock::to_time_t(t);
  struct tm tm;
  ::localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

void ExitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

namespace {

// A size for messages: "64 MiB", "1 GiB", else in bytes.
std::string SizeText(size_t n) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (n >= (kMiB << 10) && n % (kMiB << 10) == 0) return Sprintf("%d GiB", n / (kMiB << 10));
  if (n >= kMiB && n % kMiB == 0) return Sprintf("%d MiB", n / kMiB);
  return Sprintf("%d bytes", n);
}

Error TooLarge(const std::string& path, size_t limit) {
  return Error(Sprintf("read %s: larger than %s", path, SizeText(limit)));
}

// Reads the rest of an open file, at most `limit` bytes, and closes it.
Result<std::string> ReadOpenFile(int fd, const std::string& path, size_t spare, size_t limit = SIZE_MAX) {
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(std::min(static_cast<size_t>(st.st_size), limit) + spare);
  }
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Fail(PathError("read", path, err));
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > limit - data.size()) {
      ::close(fd);
      return Fail(TooLarge(path, limit));
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (data.capacity() < data.size() + spare) data.reserve(data.size() + spare);
  return data;
}

Error NotRegular(const std::string& path) { return Error(Sprintf("open %s: not a regular file", path)); }

// Opens `path` with `flags` (and `mode` for a file it creates) when it is a
// regular file: anything else is refused from its status before it is
// opened (opening a device can have effects of its own) and again from the
// open descriptor (the name may have changed in between). The open does not
// wait: for a FIFO it returns at once or fails. With Links::kRefuse a
// symbolic link is refused rather than followed.
enum class Links { kFollow, kRefuse };
Result<int> OpenRegular(const std::string& path, int flags, mode_t mode, Links links) {
  struct stat st;
  const int seen = links == Links::kFollow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (seen == 0 && S_ISLNK(st.st_mode)) return Fail(Sprintf("open %s: a symbolic link", path));
  if (seen == 0 && !S_ISREG(st.st_mode)) return Fail(NotRegular(path));
  flags |= O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP && links == Links::kRefuse) return Fail(Sprintf("open %s: a symbolic link", path));
    if (err == ENXIO) return Fail(NotRegular(path));  // a FIFO without a reader, a socket
    return Fail(PathError("open", path, err));
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(NotRegular(path));
  }
  // Reads and writes of a regular file wait for the disk as usual.
  if (int fl = ::fcntl(fd, F_GETFL); fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// Whether the absolute, resolved path `p` lies inside the directory `root`.
bool Beneath(std::string_view p, std::string_view root) {
  if (root == "/") return true;
  return p.size() > root.size() && p.starts_with(root) && p[root.size()] == '/';
}

// The resolved absolute path of `path` (links followed), or the reason it
// has none.
Result<std::string> RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return Fail(Error(Reason(errno)));
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, size_t spare) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  return ReadOpenFile(fd, path, spare);
}

Status CheckRegularFile(const std::string& path) {
  struct stat st;
  // Whatever stat cannot see is left to the open that follows, so that its
  // error (no such file, permission denied) is the one reported.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return Fail(Sprintf("open %s: not a regular file", path));
}

Status WriteFileReplacing(const std::string& path, std::string_view content) {
  return WriteFileReplacingStream(path, [&](const ContentWriter& write) { return write(content); });
}

Status WriteFileReplacingStream(const std::string& path,
                                const std::function<Status(const ContentWriter& write)>& produce) {
  std::string target = ResolveLinks(path);
  IgnoreFileSizeSignal ignoreFileSizeSignal;

  // An existing target must be a regular file the caller may write: renaming
  // over a file bypasses its own permission bits, and a FIFO or a device is
  // no place for a state file. The descriptor also serves the in-place write.
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  FileCloser existing;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return Fail(Sprintf("open %s: not a regular file", path));
    // Read access too where granted: the reservation may have to read blocks
    // on a file system without native preallocation.
    existing.fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (existing.fd < 0 && errno == EACCES)
      existing.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (existing.fd < 0) return Fail(PathError("open", path, errno));
  }

  // Where the atomic path is closed (no temporary file beside the target, or
  // the owner cannot be kept), everything is gathered before the file is
  // touched and then written in place.
  auto inPlace = [&]() -> Status {
    auto content = Gather(produce);
    if (!content) return Fail(content.error());
    FileCloser created;
    int fd = existing.fd;
    if (fd < 0) {
      created.fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (created.fd < 0) return Fail(PathError("open", path, errno));
      fd = created.fd;
    }
    return WriteInPlace(fd, path, *content);
  };

  std::string tmp = TempPathBeside(target);
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return inPlace();
  mode_t mode;
  if (exists) {
    // The replacement takes the file's owner and group before its mode (a
    // change of owner clears set-id bits). Whoever may write a file but not
    // give it away (another user's file in a group-writable directory)
    // writes it in place instead, so it stays its owner's.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return inPlace();
    }
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  return FinishReplacement(fd, tmp, target, path, mode, produce);
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

Status WriteStdout(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }
Status WriteStderr(std::string_view bytes) { return WriteAll(STDERR_FILENO, bytes); }

// ---- Files that come from outside the run.

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  fd_ = std::exchange(other.fd_, -1);
  path_ = std::move(other.path_);
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<size_t> InputFile::Read(char* buf, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buf, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Fail(PathError("read", path_, errno));
  }
}

Result<InputFile> OpenFileBeneath(const std::string& root, const std::string& relative) {
  const std::string path = root + "/" + relative;
  auto realRoot = RealPath(root);
  if (!realRoot) return Fail(Sprintf("open %s: %s", path, realRoot.error().Text()));
  auto real = RealPath(path);
  if (!real) return Fail(Sprintf("open %s: %s", path, real.error().Text()));
  auto outside = [&] { return Fail(Sprintf("open %s: outside %s", path, root)); };
  if (!Beneath(*real, *realRoot)) return outside();
  auto fd = OpenRegular(path, O_RDONLY, 0, Links::kFollow);
  if (!fd) return Fail(fd.error());
  InputFile file;
  file.fd_ = *fd;
  file.path_ = path;
#if defined(__linux__)
  // What was opened, whatever the names pointed at a moment before.
  char opened[PATH_MAX];
  ssize_t n = ::readlink(Sprintf("/proc/self/fd/%d", *fd).c_str(), opened, sizeof opened);
  if (n > 0 && !Beneath(std::string_view(opened, static_cast<size_t>(n)), *realRoot)) return outside();
#endif
  return file;
}

Status AppendToRegularFile(const std::string& path, std::string_view text) {
  auto fd = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, 0666, Links::kFollow);
  if (!fd) return Fail(fd.error());
  FileCloser closer{*fd};
  if (auto st = WriteAll(*fd, text); !st) return Fail(Sprintf("write %s: %s", path, st.error().Text()));
  return {};
}

Status WritePrivateFile(const std::string& path, const std::function<Status(const ContentWriter& write)>& produce) {
  // Refused before anything is touched: a link would hand the content to
  // the file it names, and a device's mode is not this program's to change.
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) return Fail(Sprintf("open %s: a symbolic link", path));
  if (exists && !S_ISREG(st.st_mode)) return Fail(NotRegular(path));
  IgnoreFileSizeSignal ignoreFileSizeSignal;
  std::string tmp = TempPathBeside(path);
  // mkstemp makes the file 0600 whatever the umask, and never follows a link.
  int fd = ::mkstemp(tmp.data());
  if (fd >= 0) return FinishReplacement(fd, tmp, path, path, 0600, produce);
  const int err = errno;
  if (!exists) return Fail(PathError("open", path, err));
  // No file can be made beside it: the file itself, made private before
  // the content is written.
  auto content = Gather(produce);
  if (!content) return Fail(content.error());
  auto opened = OpenRegular(path, O_RDWR, 0, Links::kRefuse);
  if (!opened) return Fail(opened.error());
  FileCloser closer{*opened};
  if (::fchmod(*opened, 0600) != 0) return Fail(PathError("chmod", path, errno));
  return WriteInPlace(*opened, path, *content);
}

// ---- Stop signals.

namespace {

// The state of the stop signals, shared with their handler; only
// sig_atomic_t values are safe to touch from it.
volatile sig_atomic_t g_stopDeferrals = 0;  // StopSignalDeferral objects alive
volatile sig_atomic_t g_stopCaught = 0;     // the first signal held back

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

extern "C" void OnStopSignal(int sig) {
  if (g_stopDeferrals == 0) ::_exit(128 + sig);
  if (g_stopCaught == 0) g_stopCaught = sig;
}

sigset_t StopSignalSet() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : kStopSignals) ::sigaddset(&set, sig);
  return set;
}

}  // namespace

void HandleStopSignals() {
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  action.sa_mask = StopSignalSet();
  action.sa_flags = SA_RESTART;
  for (int sig : kStopSignals) ::sigaction(sig, &action, nullptr);
}

StopSignalDeferral::StopSignalDeferral() { g_stopDeferrals = g_stopDeferrals + 1; }
StopSignalDeferral::~StopSignalDeferral() { g_stopDeferrals = g_stopDeferrals - 1; }

int CaughtStopSignal() { return g_stopCaught; }

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Files below this size are read into an ordinary string: start-up, not
// memory, is what small files cost.
constexpr size_t kBigFile = size_t{4} << 20;

size_t PageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

FileText::FileText(FileText&& other) noexcept { *this = std::move(other); }

FileText& FileText::operator=(FileText&& other) noexcept {
  if (this == &other) return *this;
  if (mapped_ != 0) ::munmap(data_, mapped_);
  small_ = std::move(other.small_);
  size_ = other.size_;
  capacity_ = other.capacity_;
  mapped_ = other.mapped_;
  released_ = other.released_;
  data_ = mapped_ != 0 ? other.data_ : small_.data();
  other.data_ = nullptr;
  other.size_ = other.capacity_ = other.mapped_ = other.released_ = 0;
  return *this;
}

FileText::~FileText() {
  if (mapped_ != 0) ::munmap(data_, mapped_);
}

void FileText::Release(size_t offset) {
  if (mapped_ == 0) return;
  size_t end = std::min(offset, size_) & ~(PageSize() - 1);
  if (end <= released_) return;
  // The pages are the file's, unchanged: the system drops them from this
  // process and reads them from the file again should they be touched.
  ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

Result<FileText> ReadFileText(const std::string& path, size_t spare) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  return FileText::FromDescriptor(fd, path, spare, SIZE_MAX);
}

Result<FileText> ReadRegularFile(const std::string& path, size_t limit, size_t spare) {
  auto fd = OpenRegular(path, O_RDONLY, 0, Links::kFollow);
  if (!fd) return Fail(fd.error());
  return FileText::FromDescriptor(*fd, path, spare, limit);
}

Result<FileText> FileText::FromDescriptor(int fd, const std::string& path, size_t spare, size_t limit) {
  FileText out;
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && static_cast<size_t>(st.st_size) > limit) {
    ::close(fd);
    return Fail(TooLarge(path, limit));
  }
  if (regular && static_cast<size_t>(st.st_size) >= kBigFile) {
    size_t size = static_cast<size_t>(st.st_size);
    size_t page = PageSize();
    size_t length = (size + spare + page - 1) & ~(page - 1);
    // Zeroed memory as long as the text and the spare bytes, with the file
    // mapped over its beginning: the spare bytes never fall past the mapping.
    void* area = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area != MAP_FAILED) {
      void* text = ::mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0);
      if (text != MAP_FAILED) {
        ::close(fd);
        out.data_ = static_cast<char*>(text);
        out.size_ = size;
        out.capacity_ = length;
        out.mapped_ = length;
        return out;
      }
      ::munmap(area, length);
    }
  }
  auto text = ReadOpenFile(fd, path, spare, limit);
  if (!text) return Fail(text.error());
  out.small_ = std::move(*text);
  out.data_ = out.small_.data();
  out.size_ = out.small_.size();
  out.capacity_ = out.small_.capacity();
  return out;
}

void PrepareHeapForBulkData(size_t bytes) {
#if defined(__GLIBC__)
  if (bytes < 4 * kHugePage) return;
  // Blocks up to 32 MiB (glibc's limit) come from the heap instead of mappings
  // of their own, and freeing never shrinks the heap (which would hand back
  // the advised stretch).
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<size_t>(bytes * 2, INT_MAX)));
  // Ask for one block more than the heap's free top holds, so that the heap
  // grows now, by the block and a pad of `bytes`, while nothing is in it yet.
  ::mallopt(M_TOP_PAD, static_cast<int>(std::min<size_t>(bytes, INT_MAX)));
  char* before = static_cast<char*>(::sbrk(0));
  size_t top = ::mallinfo2().keepcost;
  // volatile: the compiler would otherwise drop a block that is freed unused.
  void* volatile block = ::malloc(top + 4096);
  char* after = static_cast<char*>(::sbrk(0));
  ::free(block);
  ::mallopt(M_TOP_PAD, 128 << 10);  // later growth as usual
  // NOLINTNEXTLINE(performance-no-int-to-ptr): sbrk's failure value
  if (before == reinterpret_cast<char*>(-1) || after <= before) return;
  auto start = (reinterpret_cast<uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
  auto end = reinterpret_cast<uintptr_t>(after) & ~(kHugePage - 1);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a huge page
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)bytes;
#endif
}

Result<void*> LoadSharedLibrary(const std::string& name) {
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return Fail(Sprintf("cannot load %s: %s", name, why != nullptr ? why : "unknown reason"));
  }
  return library;
}

void* SharedLibrarySymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

}  // namespace nw::platform

// Big C++ allocations (a JSON parser's index of a big document, the list of
// records read from it) get their own mapping from the allocator; advise it
// for transparent huge pages before anything touches it. The sanitizers bring
// their own allocation functions, which stay.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NW_SANITIZED_ALLOCATION 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NW_SANITIZED_ALLOCATION 1
#endif
#if !defined(NW_SANITIZED_ALLOCATION)
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  constexpr std::size_t kBigBlock = std::size_t{16} << 20;
  if (n >= kBigBlock) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    auto start = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHuge - 1);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a huge page
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a huge page
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  return p;
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
