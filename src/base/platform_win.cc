// Windows implementation of the platform interface (the build picks it
// instead of platform.cc). Texts are UTF-8 everywhere in the program; every
// path is turned into UTF-16 here and handed to the wide Windows functions,
// so a file name outside the ANSI code page works whatever that page is.
// The programs also carry a manifest that makes UTF-8 their code page, for
// their arguments and environment (utf8_manifest.rc).
//
// The system's errors are reported with the texts the POSIX build gives for
// the same cause ("no such file or directory", "permission denied"), so that
// a message means the same on both systems.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/platform.h"
#include "base/strings.h"

namespace nw::platform {

namespace {

std::wstring Widen(std::string_view s) {
  if (s.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The system's reason for `err` in the lower-case form of the rest of the
// messages.
std::string Reason(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return "no such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return "the file is in use by another process";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "no space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "file exists";
    case ERROR_DIRECTORY: return "not a directory";
    case ERROR_FILENAME_EXCED_RANGE: return "file name too long";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "cannot allocate memory";
    default: break;
  }
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string r = n > 0 ? Narrow(std::wstring_view(text, n)) : Sprintf("system error %d", err);
  if (text != nullptr) ::LocalFree(text);
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ' || r.back() == '.')) r.pop_back();
  if (!r.empty()) r[0] = ToLowerASCII(r[0]);
  return r;
}

Error PathError(std::string_view op, const std::string& path, DWORD err) {
  return Error(Sprintf("%s %s: %s", op, path, Reason(err)));
}

Error NotRegular(const std::string& path) { return Error(Sprintf("open %s: not a regular file", path)); }

// Closes a handle when it goes out of scope.
struct HandleCloser {
  HANDLE h = INVALID_HANDLE_VALUE;
  HandleCloser() = default;
  explicit HandleCloser(HANDLE handle) : h(handle) {}
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  ~HandleCloser() { Close(); }
  bool Close() {
    if (h == INVALID_HANDLE_VALUE) return true;
    bool ok = ::CloseHandle(h) != 0;
    h = INVALID_HANDLE_VALUE;
    return ok;
  }
  HANDLE Release() { return std::exchange(h, INVALID_HANDLE_VALUE); }
};

// The full path of `path` (relative to the current directory, '/' or '\').
// MoveFileExW is given full paths only.
std::wstring FullPath(const std::string& path) {
  std::wstring w = Widen(path);
  DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// The names Windows keeps for devices in every folder (NUL, CON, COM1, ...),
// and paths into the device namespace (\\.\pipe\x): never a regular file.
bool NamesDevice(const std::string& path) {
  if (path.starts_with("\\\\.\\") || path.starts_with("//./")) return true;
  size_t slash = path.find_last_of("/\\:");
  std::string base = ToLowerASCII(slash == std::string::npos ? path : path.substr(slash + 1));
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const char* d : kDevices) {
    if (base == d) return true;
  }
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

// Whether an open handle is a regular file: on a disk, not a folder.
bool IsRegularHandle(HANDLE h) {
  if (::GetFileType(h) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` with `access` when it is a regular file: a device name or a
// folder is refused before the open (opening a device can have effects of
// its own), anything else after it, from the handle. `disposition` as
// CreateFileW's. A symbolic link is followed.
Result<HANDLE> OpenRegular(const std::string& path, DWORD access, DWORD disposition) {
  if (NamesDevice(path)) return Fail(NotRegular(path));
  std::wstring w = Widen(path);
  DWORD attrs = ::GetFileAttributesW(w.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(NotRegular(path));
  HANDLE h = ::CreateFileW(w.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(PathError("open", path, ::GetLastError()));
  if (!IsRegularHandle(h)) {
    ::CloseHandle(h);
    return Fail(NotRegular(path));
  }
  return h;
}

Status WriteAllHandle(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) return Fail(Reason(::GetLastError()));
    bytes.remove_prefix(written);
  }
  return {};
}

// A CRT descriptor for `h` (which it then owns), for the classes whose
// state the header keeps as an int.
int DescriptorOf(HANDLE h) {
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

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

// Reads the rest of an open file, at most `limit` bytes.
Result<std::string> ReadHandle(HANDLE h, const std::string& path, size_t spare, size_t limit = SIZE_MAX) {
  std::string data;
  LARGE_INTEGER size;
  if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    data.reserve(std::min(static_cast<size_t>(size.QuadPart), limit) + spare);
  }
  char buf[1 << 16];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      DWORD err = ::GetLastError();
      if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) break;  // the writer is gone: the end
      return Fail(PathError("read", path, err));
    }
    if (n == 0) break;
    if (n > limit - data.size()) return Fail(TooLarge(path, limit));
    data.append(buf, n);
  }
  if (data.capacity() < data.size() + spare) data.reserve(data.size() + spare);
  return data;
}

// Overwrites the open file `h` with `content` when no replacement file can
// take its place. The new size is reserved first, so that the write itself
// cannot run out of space half-way: when that fails, the file keeps its
// content and size.
Status WriteInPlace(HANDLE h, const std::string& path, std::string_view content) {
  LARGE_INTEGER old;
  if (!::GetFileSizeEx(h, &old)) return Fail(PathError("stat", path, ::GetLastError()));
  LARGE_INTEGER want;
  want.QuadPart = static_cast<LONGLONG>(content.size());
  if (want.QuadPart > old.QuadPart) {
    FILE_ALLOCATION_INFO alloc{};
    alloc.AllocationSize = want;
    if (!::SetFileInformationByHandle(h, FileAllocationInfo, &alloc, sizeof alloc)) {
      return Fail(Sprintf("write %s: %s (the file is unchanged)", path, Reason(::GetLastError())));
    }
  }
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return Fail(PathError("write", path, ::GetLastError()));
  if (auto st = WriteAllHandle(h, content); !st) return Fail(Sprintf("write %s: %s", path, st.error().Text()));
  if (!::SetFilePointerEx(h, want, nullptr, FILE_BEGIN) || !::SetEndOfFile(h) || !::FlushFileBuffers(h)) {
    return Fail(PathError("write", path, ::GetLastError()));
  }
  return {};
}

// The folder and file name of a full path.
std::pair<std::wstring, std::wstring> SplitPath(const std::wstring& full) {
  size_t sep = full.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return {L".", full};
  return {full.substr(0, sep), full.substr(sep + 1)};
}

// A new, empty file beside `target` (a full path), named after it, made
// with `security` (null: the folder's inherited defaults). Its name goes to
// `tmp`.
HANDLE CreateTempBeside(const std::wstring& target, SECURITY_ATTRIBUTES* security, std::wstring& tmp) {
  auto [dir, base] = SplitPath(target);
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L".tmp%08x%04x", static_cast<unsigned>(rd()), counter.fetch_add(1) & 0xffff);
    tmp = dir + L"\\." + base + suffix;
    HANDLE h = ::CreateFileW(tmp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0, security, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Whether a failed rename may succeed when tried again: another process (a
// virus scanner, an indexer, a reader without FILE_SHARE_DELETE) holds the
// file for a moment.
bool Transient(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION ||
         err == ERROR_UNABLE_TO_REMOVE_REPLACED || err == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         err == ERROR_USER_MAPPED_FILE;
}

// How long a replacement is retried while another process holds the file.
constexpr DWORD kRetryMillis = 5000;

// Puts the finished file `tmp` in the place of `target` in one step (a
// rename that replaces), retried while another process holds the target.
// ReplaceFileW is not used: where it fails half-way it may leave a file of
// its own beside the target (Wine does), and what it would keep of the old
// file (attributes, security) the save gives the new one itself.
DWORD Rename(const std::wstring& tmp, const std::wstring& target) {
  DWORD waited = 0;
  DWORD pause = 10;
  for (;;) {
    if (::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD err = ::GetLastError();
    if (!Transient(err) || waited >= kRetryMillis) return err;
    ::Sleep(pause);
    waited += pause;
    pause = std::min<DWORD>(pause * 2, 250);
  }
}

// Fills the temporary file `h` (named `tmp`) with what `produce` hands on,
// makes it durable and puts it in the place of `target`. On any failure the
// temporary file is removed and `target` is left as it was; the producer's
// own error comes back unchanged, a failed write names `path`.
Status FinishReplacement(HANDLE h, const std::wstring& tmp, const std::wstring& target, const std::string& path,
                         const std::function<Status(const ContentWriter& write)>& produce) {
  HandleCloser file(h);
  bool write_failed = false;
  Status st_write = produce([&](std::string_view piece) -> Status {
    Status w = WriteAllHandle(h, piece);
    if (!w) write_failed = true;
    return w;
  });
  if (st_write && !::FlushFileBuffers(h)) write_failed = true, st_write = Fail(Reason(::GetLastError()));
  if (!file.Close() && st_write) write_failed = true, st_write = Fail(Reason(::GetLastError()));
  if (!st_write) {
    ::DeleteFileW(tmp.c_str());
    if (!write_failed) return st_write;  // the producer's own error, unchanged
    return Fail(Sprintf("write %s: %s", path, st_write.error().Text()));
  }
  if (DWORD err = Rename(tmp, target); err != 0) {
    ::DeleteFileW(tmp.c_str());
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

// The path a handle's file has once every link is followed, without the
// "\\?\" prefix: "C:\work\repo\src\a.cc", "\\server\share\x".
std::wstring FinalPath(HANDLE h) {
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n + 1);
  }
  if (out.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + out.substr(8);
  if (out.starts_with(L"\\\\?\\")) return out.substr(4);
  return out;
}

// Case-insensitive, as Windows compares file names.
bool SameName(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whether the final path `p` lies inside the folder `root` (also final).
bool Beneath(std::wstring_view p, std::wstring_view root) {
  while (!root.empty() && (root.back() == L'\\' || root.back() == L'/')) root.remove_suffix(1);
  return p.size() > root.size() + 1 && SameName(p.substr(0, root.size()), root) &&
         (p[root.size()] == L'\\' || p[root.size()] == L'/');
}

// A security descriptor that lets only the current user at a file: its
// owner, with a DACL of one entry that inherits nothing from the folder.
// Where Linux makes a file 0600.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    HANDLE token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    HandleCloser closer(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return;
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &sid)) return;
    std::wstring sddl = std::wstring(L"O:") + sid + L"D:P(A;;FA;;;" + sid + L")";
    ::LocalFree(sid);
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd_, nullptr)) {
      sd_ = nullptr;
      return;
    }
    attrs_.nLength = sizeof attrs_;
    attrs_.lpSecurityDescriptor = sd_;
    attrs_.bInheritHandle = FALSE;
  }
  ~PrivateSecurity() {
    if (sd_ != nullptr) ::LocalFree(sd_);
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  SECURITY_ATTRIBUTES* Attributes() { return sd_ != nullptr ? &attrs_ : nullptr; }

  // Gives the open file `h` this security instead of what it had.
  DWORD Apply(HANDLE h) {
    if (sd_ == nullptr) return ERROR_INVALID_SECURITY_DESCR;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(sd_, &present, &dacl, &defaulted)) return ::GetLastError();
    return ::SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, dacl, nullptr);
  }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  SECURITY_ATTRIBUTES attrs_{};
};

// Text for the console: it takes UTF-16, whatever its code page.
Status WriteConsoleText(HANDLE h, std::string_view bytes) {
  std::wstring w = Widen(bytes);
  std::wstring_view rest = w;
  while (!rest.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 16384));
    DWORD written = 0;
    if (!::WriteConsoleW(h, rest.data(), chunk, &written, nullptr)) return Fail(Reason(::GetLastError()));
    if (written == 0) break;
    rest.remove_prefix(written);
  }
  return {};
}

// Bytes to a standard handle: unchanged to a file or pipe (no "\r" added to
// "\n"), as text to a console.
Status WriteStandard(DWORD which, std::string_view bytes) {
  HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return Fail(Reason(ERROR_INVALID_HANDLE));
  DWORD mode;
  if (::GetConsoleMode(h, &mode)) return WriteConsoleText(h, bytes);
  return WriteAllHandle(h, bytes);
}

}  // namespace

// A console counts when it shows colours: Windows 10 and later take the
// terminal sequences once asked to, an older console prints them as text and
// is then treated like a file.
bool StdoutIsConsole() {
  HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

namespace {

// The local broken-down time of `tt` and its offset from UTC in seconds.
struct tm LocalTime(time_t tt, long* offset) {
  struct tm local{};
  __time64_t t64 = tt;
  ::_localtime64_s(&local, &t64);
  if (offset != nullptr) {
    struct tm copy = local;
    *offset = static_cast<long>(::_mkgmtime64(&copy) - t64);
  }
  return local;
}

}  // namespace

// Windows names its zones ("W. Europe Standard Time") but has no
// abbreviations for them: the offset from UTC stands where POSIX systems
// print one, as they do for a zone without a name.
std::string LocalTimeText(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  auto secs = std::chrono::floor<std::chrono::seconds>(since);
  int64_t frac_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  long off = 0;
  struct tm tm = LocalTime(static_cast<time_t>(secs.count()), &off);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char out[96];
  std::snprintf(out, sizeof out, "%s.%04lld %c%02d%02d", date, static_cast<long long>(frac_ns / 100000), sign,
                static_cast<int>(off / 3600 % 100), static_cast<int>((off / 60) % 60));
  return out;
}

std::string LocalDateTimeText(std::chrono::system_clock::time_point t) {
  struct tm tm = LocalTime(std::chrono::system_clock::to_time_t(t), nullptr);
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
  HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(PathError("open", path, ::GetLastError()));
  HandleCloser closer(h);
  return ReadHandle(h, path, spare);
}

Status CheckRegularFile(const std::string& path) {
  if (NamesDevice(path)) return Fail(NotRegular(path));
  // Whatever cannot be examined is left to the open that follows, so that
  // its error (no such file, permission denied) is the one reported.
  DWORD attrs = ::GetFileAttributesW(Widen(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) return {};
  return Fail(NotRegular(path));
}

Status WriteFileReplacing(const std::string& path, std::string_view content) {
  return WriteFileReplacingStream(path, [&](const ContentWriter& write) { return write(content); });
}

Status WriteFileReplacingStream(const std::string& path,
                                const std::function<Status(const ContentWriter& write)>& produce) {
  std::wstring target = FullPath(path);
  // An existing target must be a regular file the caller may write. Its
  // handle names the file a link leads to (that file is replaced, not the
  // link) and serves the in-place write.
  HandleCloser existing;
  DWORD attrs = ::GetFileAttributesW(target.c_str());
  const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    if (NamesDevice(path) || (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(NotRegular(path));
    // A read-only file is not to be written, whoever may replace it.
    if ((attrs & FILE_ATTRIBUTE_READONLY) != 0) return Fail(PathError("open", path, ERROR_ACCESS_DENIED));
    existing.h = ::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    // Another process that holds the file open without sharing it keeps it
    // from being opened for writing, not from being replaced once it lets
    // go: the replacement waits for that.
    if (existing.h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION) {
      existing.h = ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (existing.h == INVALID_HANDLE_VALUE) return Fail(PathError("open", path, ::GetLastError()));
    if (!IsRegularHandle(existing.h)) return Fail(NotRegular(path));
    if (std::wstring final = FinalPath(existing.h); !final.empty()) target = final;
  } else if (NamesDevice(path)) {
    return Fail(NotRegular(path));
  }

  std::wstring tmp;
  HANDLE h = CreateTempBeside(target, nullptr, tmp);
  if (h == INVALID_HANDLE_VALUE) {
    // No file can be made beside it: everything is gathered before the
    // file is touched, then written in place.
    auto content = Gather(produce);
    if (!content) return Fail(content.error());
    if (existing.h == INVALID_HANDLE_VALUE) {
      existing.h = ::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
      if (existing.h == INVALID_HANDLE_VALUE) return Fail(PathError("open", path, ::GetLastError()));
    }
    return WriteInPlace(existing.h, path, *content);
  }
  // The old file's attributes (hidden, archive, not indexed) and its DACL
  // (who may read it) pass to the new one; its owner is the caller's, who
  // may write it.
  constexpr DWORD kKept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (exists && (attrs & kKept) != 0) {
    FILE_BASIC_INFO basic{};  // zero times: left as they are
    basic.FileAttributes = attrs & kKept;
    ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
  }
  if (exists) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &sd) == ERROR_SUCCESS) {
      SECURITY_DESCRIPTOR_CONTROL control = 0;
      DWORD revision = 0;
      ::GetSecurityDescriptorControl(sd, &control, &revision);
      const SECURITY_INFORMATION which =
          DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
      ::SetSecurityInfo(h, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
      ::LocalFree(sd);
    }
  }
  existing.Close();
  return FinishReplacement(h, tmp, target, path, produce);
}

std::string BaseName(std::string_view path) {
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  while (path.size() > 1 && sep(path.back())) path.remove_suffix(1);
  size_t at = path.find_last_of("/\\");
  // "C:name" is the file "name" in drive C's current folder.
  if (at == std::string_view::npos && path.size() > 2 && path[1] == ':') at = 1;
  if (at == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(at + 1));
}

Status WriteStdout(std::string_view bytes) { return WriteStandard(STD_OUTPUT_HANDLE, bytes); }
Status WriteStderr(std::string_view bytes) { return WriteStandard(STD_ERROR_HANDLE, bytes); }

// ---- Files that come from outside the run.

InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::_close(fd_);
  fd_ = std::exchange(other.fd_, -1);
  path_ = std::move(other.path_);
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::_close(fd_);
}

Result<size_t> InputFile::Read(char* buf, size_t size) {
  DWORD n = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!::ReadFile(HandleOf(fd_), buf, want, &n, nullptr)) {
    DWORD err = ::GetLastError();
    if (err == ERROR_HANDLE_EOF) return size_t{0};
    return Fail(PathError("read", path_, err));
  }
  return static_cast<size_t>(n);
}

Result<InputFile> OpenFileBeneath(const std::string& root, const std::string& relative) {
  const std::string path = root + "/" + relative;
  HANDLE r =
      ::CreateFileW(Widen(root).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (r == INVALID_HANDLE_VALUE) return Fail(PathError("open", path, ::GetLastError()));
  HandleCloser rootCloser(r);
  const std::wstring realRoot = FinalPath(r);
  auto outside = [&] { return Fail(Sprintf("open %s: outside %s", path, root)); };
  if (NamesDevice(relative)) return Fail(NotRegular(path));
  // A relative path that climbs out by name is refused before anything
  // outside is opened.
  {
    std::wstring full = FullPath(path);
    std::wstring rootFull = FullPath(root);
    if (!Beneath(full, rootFull)) return outside();
  }
  std::wstring w = Widen(path);
  DWORD attrs = ::GetFileAttributesW(w.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return Fail(PathError("open", path, ::GetLastError()));
  // What the open reached, whatever the names pointed at: links and
  // junctions are followed, and must end inside the root.
  HANDLE h =
      ::CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(PathError("open", path, ::GetLastError()));
  HandleCloser file(h);
  if (realRoot.empty() || !Beneath(FinalPath(h), realRoot)) return outside();
  if (!IsRegularHandle(h)) return Fail(NotRegular(path));
  InputFile in;
  in.fd_ = DescriptorOf(file.Release());
  if (in.fd_ < 0) return Fail(Sprintf("open %s: %s", path, Reason(ERROR_TOO_MANY_OPEN_FILES)));
  in.path_ = path;
  return in;
}

Status AppendToRegularFile(const std::string& path, std::string_view text) {
  auto h = OpenRegular(path, FILE_APPEND_DATA, OPEN_ALWAYS);
  if (!h) return Fail(h.error());
  HandleCloser closer(*h);
  if (auto st = WriteAllHandle(*h, text); !st) return Fail(Sprintf("write %s: %s", path, st.error().Text()));
  return {};
}

Status WritePrivateFile(const std::string& path, const std::function<Status(const ContentWriter& write)>& produce) {
  // Refused before anything is touched: a link would hand the content to
  // the file it names, and a device is no place for it.
  const std::wstring target = FullPath(path);
  DWORD attrs = ::GetFileAttributesW(target.c_str());
  const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
  if (exists && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Fail(Sprintf("open %s: a symbolic link", path));
  if (NamesDevice(path) || (exists && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)) return Fail(NotRegular(path));
  PrivateSecurity security;
  std::wstring tmp;
  HANDLE h = CreateTempBeside(target, security.Attributes(), tmp);
  if (h != INVALID_HANDLE_VALUE) {
    // The new file keeps its own security: the old file's must not pass to it.
    return FinishReplacement(h, tmp, target, path, produce);
  }
  const DWORD err = ::GetLastError();
  if (!exists) return Fail(PathError("open", path, err));
  // No file can be made beside it: the file itself, made private before
  // the content is written.
  auto content = Gather(produce);
  if (!content) return Fail(content.error());
  auto opened = OpenRegular(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, OPEN_EXISTING);
  if (!opened) return Fail(opened.error());
  HandleCloser closer(*opened);
  if (DWORD e = security.Apply(*opened); e != ERROR_SUCCESS) return Fail(PathError("chmod", path, e));
  return WriteInPlace(*opened, path, *content);
}

// ---- Stop signals: Ctrl+C, Ctrl+Break and the console's close, which a
// console control handler receives on a thread of its own. They are reported
// as SIGINT (Ctrl+C) and SIGTERM (the others), as on POSIX systems.

namespace {

std::atomic<int> g_stopDeferrals{0};  // StopSignalDeferral objects alive
std::atomic<int> g_stopCaught{0};     // the first signal held back

constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;

BOOL WINAPI OnConsoleControl(DWORD event) {
  const int sig = event == CTRL_C_EVENT ? kSigInt : kSigTerm;
  if (g_stopDeferrals.load() == 0) ExitProcess(128 + sig);
  int none = 0;
  g_stopCaught.compare_exchange_strong(none, sig);
  // For the close of the console Windows ends the process when the handler
  // returns: wait for the holder to finish its clean-up meanwhile.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    while (g_stopDeferrals.load() != 0) ::Sleep(10);
  }
  return TRUE;
}

}  // namespace

void HandleStopSignals() {
  // A process started with Ctrl+C ignored gets it again.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopSignalDeferral::StopSignalDeferral() { g_stopDeferrals.fetch_add(1); }
StopSignalDeferral::~StopSignalDeferral() { g_stopDeferrals.fetch_sub(1); }

int CaughtStopSignal() { return g_stopCaught.load(); }

// ---- Whole files. Windows builds read them into memory: the mapping that
// saves a copy on Linux would need the spare bytes after the text to be
// handled on its own, for files that are small in practice here.

FileText::FileText(FileText&& other) noexcept { *this = std::move(other); }

FileText& FileText::operator=(FileText&& other) noexcept {
  if (this == &other) return *this;
  small_ = std::move(other.small_);
  size_ = other.size_;
  capacity_ = other.capacity_;
  mapped_ = 0;
  released_ = 0;
  data_ = small_.data();
  other.data_ = nullptr;
  other.size_ = other.capacity_ = other.mapped_ = other.released_ = 0;
  return *this;
}

FileText::~FileText() = default;

void FileText::Release(size_t) {}

Result<FileText> ReadFileText(const std::string& path, size_t spare) {
  HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(PathError("open", path, ::GetLastError()));
  int fd = DescriptorOf(h);
  if (fd < 0) return Fail(Sprintf("open %s: %s", path, Reason(ERROR_TOO_MANY_OPEN_FILES)));
  return FileText::FromDescriptor(fd, path, spare, SIZE_MAX);
}

Result<FileText> ReadRegularFile(const std::string& path, size_t limit, size_t spare) {
  auto h = OpenRegular(path, GENERIC_READ, OPEN_EXISTING);
  if (!h) return Fail(h.error());
  LARGE_INTEGER size;
  if (::GetFileSizeEx(*h, &size) && static_cast<uint64_t>(size.QuadPart) > limit) {
    ::CloseHandle(*h);
    return Fail(TooLarge(path, limit));
  }
  int fd = DescriptorOf(*h);
  if (fd < 0) return Fail(Sprintf("open %s: %s", path, Reason(ERROR_TOO_MANY_OPEN_FILES)));
  return FileText::FromDescriptor(fd, path, spare, limit);
}

Result<FileText> FileText::FromDescriptor(int fd, const std::string& path, size_t spare, size_t limit) {
  auto text = ReadHandle(HandleOf(fd), path, spare, limit);
  ::_close(fd);
  if (!text) return Fail(text.error());
  FileText out;
  out.small_ = std::move(*text);
  out.data_ = out.small_.data();
  out.size_ = out.small_.size();
  out.capacity_ = out.small_.capacity();
  return out;
}

void PrepareHeapForBulkData(size_t) {}

// Only the program's own folder and System32 are searched: a DLL of the same
// name in the current folder or on PATH (put there by whoever controls the
// checkout) is never loaded.
Result<void*> LoadSharedLibrary(const std::string& name) {
  HMODULE library = ::LoadLibraryExW(Widen(name).c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return Fail(Sprintf("cannot load %s: %s", name, Reason(::GetLastError())));
  return reinterpret_cast<void*>(library);
}

void* SharedLibrarySymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace nw::platform
