// POSIX implementation of the platform interface. A Windows build replaces
// only this file.
#include "base/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/format.h"

namespace nw::platform {

namespace {

// The system's reason in the lower-case form used by the rest of the
// messages ("no such file or directory").
std::string Reason(int err) {
  std::string r = std::strerror(err);
  if (!r.empty() && r[0] >= 'A' && r[0] <= 'Z') r[0] = static_cast<char>(r[0] - 'A' + 'a');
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

Status WriteInPlace(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(PathError("open", path, errno));
  Status st = WriteAll(fd, content);
  ::close(fd);  // a failed close is not reported
  if (!st) return Fail(Sprintf("write %s: %s", path, st.error().Text()));
  return {};
}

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

Result<std::string> ReadFile(const std::string& path, size_t spare) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<size_t>(st.st_size) + spare);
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
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (data.capacity() < data.size() + spare) data.reserve(data.size() + spare);
  return data;
}

Status WriteFileReplacing(const std::string& path, std::string_view content) {
  return WriteFileReplacingStream(path, [&](const ContentWriter& write) { return write(content); });
}

Status WriteFileReplacingStream(const std::string& path,
                                const std::function<Status(const ContentWriter& write)>& produce) {
  std::string target = ResolveLinks(path);
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = (dir == "/" ? "" : dir) + "/." + base + ".tmpXXXXXX";
  if (dir == ".") tmp = "." + base + ".tmpXXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    // No temporary file beside the target (a read-only directory, say): the
    // file itself may still be writable. Gather everything before truncating.
    std::string content;
    if (auto st = produce([&](std::string_view piece) -> Status {
          content.append(piece);
          return {};
        });
        !st) {
      return st;
    }
    return WriteInPlace(target, content);
  }
  struct stat st;
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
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

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

Status WriteStdout(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }
Status WriteStderr(std::string_view bytes) { return WriteAll(STDERR_FILENO, bytes); }

}  // namespace nw::platform
