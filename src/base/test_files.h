#pragma once
// For tests: the special files and file modes they need, in the form each
// system has. Where a system lacks one (Windows has no FIFO in its file
// system; Wine makes no symbolic links), the helper says so and the test
// leaves out or skips what depends on it, with the reason.

#include <string>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <vector>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nw::platform::testing {

// Something at `path` that is not a regular file and would block an open or
// a read if treated as one: a FIFO. Windows has no FIFO in its file system;
// its named pipes live in the device namespace, and the path of one stands
// in ("\\.\pipe\nw-NAME"). Returns the path to use, or empty on failure.
inline std::string MakeNonRegular(const std::string& path) {
#if defined(_WIN32)
  return "\\\\.\\pipe\\nw-" + path.substr(path.find_last_of("/\\") + 1);
#else
  return ::mkfifo(path.c_str(), 0644) == 0 ? path : std::string();
#endif
}

// A device that reads without end.
#if defined(_WIN32)
inline constexpr const char* kEndlessDevice = "NUL";
#else
inline constexpr const char* kEndlessDevice = "/dev/zero";
#endif

// Makes `link` a symbolic link to `target` (as written: relative to the
// link's folder, or absolute). False where the system made none: Windows
// without the right to make links, and Wine, which reports success but
// leaves no link.
inline bool MakeSymlink(const std::string& target, const std::string& link) {
#if defined(_WIN32)
  std::filesystem::path t(target);
  std::wstring wt = t.make_preferred().wstring();
  std::wstring wl = std::filesystem::path(link).make_preferred().wstring();
  std::filesystem::path resolved = t.is_absolute() ? t : std::filesystem::path(link).parent_path() / t;
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (std::filesystem::is_directory(resolved)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  if (!::CreateSymbolicLinkW(wl.c_str(), wt.c_str(), flags)) return false;
  return (::GetFileAttributesW(wl.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         ::GetFileAttributesW(wl.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  return ::symlink(target.c_str(), link.c_str()) == 0;
#endif
}

// Whether only the file's owner may read or write it: mode 0600 on POSIX
// systems; on Windows a protected DACL with one entry, for the current user.
inline bool OwnerOnly(const std::string& path) {
#if defined(_WIN32)
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring w = std::filesystem::path(path).wstring();
  if (::GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &sd) != ERROR_SUCCESS) {
    return false;
  }
  bool only = false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(sd, &control, &revision);
  ACL_SIZE_INFORMATION info{};
  void* ace = nullptr;
  HANDLE token = nullptr;
  if (dacl != nullptr && (control & SE_DACL_PROTECTED) != 0 &&
      ::GetAclInformation(dacl, &info, sizeof info, AclSizeInformation) && info.AceCount == 1 &&
      ::GetAce(dacl, 0, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
      ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size);
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      only =
          ::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
    }
    ::CloseHandle(token);
  }
  ::LocalFree(sd);
  return only;
#else
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
#endif
}

// Why this system cannot show whether a file is private, or empty when it
// can: Wine keeps no security descriptor of a file (it makes one up from the
// file's POSIX mode bits, and changes neither).
inline std::string PrivacyUnseen() {
#if defined(_WIN32)
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
    return "Wine keeps no security descriptor of a file: whether it is private cannot be seen here";
  }
#endif
  return "";
}

// Lets everyone read the file and its owner write it (0644), so that a test
// can see a save narrow it; on Windows the file's inherited defaults stand.
inline bool MakeShared(const std::string& path) {
#if defined(_WIN32)
  return ::GetFileAttributesW(std::filesystem::path(path).wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  return ::chmod(path.c_str(), 0644) == 0;
#endif
}

}  // namespace nw::platform::testing
