// The Windows platform layer: the same promises as on POSIX systems in
// Windows' terms (security descriptors instead of modes, device names and
// named pipes instead of FIFOs and /dev), and what only Windows needs: UTF-8
// paths through the wide API, a save that waits out another process holding
// the file, and a DLL search that never looks in the current folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/platform.h"
#include "base/scratch_dir.h"
#include "base/test_files.h"

namespace nw::platform {
namespace {

namespace fs = std::filesystem;

using TempDir = testing::ScratchDir;
using testing::OwnerOnly;

// UTF-8 texts as paths and back, whatever the code page.
fs::path PathOf(const std::string& text) { return std::u8string(text.begin(), text.end()); }

std::string Slurp(const std::string& p) {
  std::ifstream in(PathOf(p), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t EntriesIn(const std::string& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(PathOf(dir)), fs::directory_iterator{}));
}

std::string SaveOutcome(const std::string& path, std::string_view content) {
  Status st = WriteFileReplacing(path, content);
  return st ? "ok" : st.error().Text();
}

// ---- Another process that holds a file open: the test program started
// again with NW_TEST_HOLD=PATH;MILLISECONDS opens PATH without sharing it
// for writing or deleting (as a virus scanner may), says so on standard
// output, holds it that long and ends, before any test runs.
const bool kHolder = [] {
  const char* hold = std::getenv("NW_TEST_HOLD");
  if (hold == nullptr) return false;
  std::string request(hold);
  const size_t semi = request.rfind(';');
  std::wstring path = PathOf(request.substr(0, semi)).wstring();
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD written;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), h == INVALID_HANDLE_VALUE ? "x" : "held",
              h == INVALID_HANDLE_VALUE ? 1 : 4, &written, nullptr);
  ::Sleep(static_cast<DWORD>(std::atoi(request.substr(semi + 1).c_str())));
  ::CloseHandle(h);
  std::_Exit(0);
}();

class Holder {
 public:
  // Starts the holder and waits until it has the file open.
  Holder(const std::string& path, int millis) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::SetEnvironmentVariableW(L"NW_TEST_HOLD", PathOf(path + ";" + std::to_string(millis)).wstring().c_str());
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    ::CreatePipe(&read, &write, &sa, 0);
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\"";
    started_ = ::CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_) != 0;
    ::SetEnvironmentVariableW(L"NW_TEST_HOLD", nullptr);
    ::CloseHandle(write);
    char buf[8] = {};
    DWORD n = 0;
    if (started_) ::ReadFile(read, buf, 4, &n, nullptr);
    ::CloseHandle(read);
    held_ = std::string(buf, n) == "held";
  }
  ~Holder() {
    if (!started_) return;
    ::WaitForSingleObject(pi_.hProcess, 60000);
    ::CloseHandle(pi_.hProcess);
    ::CloseHandle(pi_.hThread);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return held_; }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
  bool held_ = false;
};

TEST(WindowsPlatformTest, LocalTimeTextEndsWithTheOffset) {
  using namespace std::chrono;
  auto t = system_clock::time_point(sys_days{2024y / 1 / 15} + 9h + 30min + 5s + 42099us);
  struct Zone {
    const char* tz;
    std::string want;
  };
  const Zone zones[] = {
      {"UTC0", "2024-01-15 09:30:05.0420 +0000"},
      {"IST-5:30", "2024-01-15 15:00:05.0420 +0530"},
      {"EST5", "2024-01-15 04:30:05.0420 -0500"},
  };
  for (const Zone& z : zones) {
    ::_putenv_s("TZ", z.tz);
    ::_tzset();
    EXPECT_EQ(LocalTimeText(t), z.want) << z.tz;
  }
  ::_putenv_s("TZ", "UTC0");
  ::_tzset();
  EXPECT_EQ(LocalDateTimeText(t), "2024/01/15 09:30:05");
  ::_putenv_s("TZ", "");
  ::_tzset();
}

TEST(WindowsPlatformTest, ReadsNameThePathAndTheReason) {
  TempDir dir;
  const std::string missing = dir / "missing.json";
  for (const std::string& got : {ReadFile(missing).error().Text(), ReadFileText(missing, 8).error().Text(),
                                 ReadRegularFile(missing, 100).error().Text()}) {
    EXPECT_EQ(got, "open " + missing + ": no such file or directory");
  }
  const std::string small = dir.Write("small", std::string(100, 's'));
  auto text = ReadFileText(small, 64);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), std::string(100, 's'));
  EXPECT_GE(text->capacity(), 164u);
  EXPECT_EQ(ReadRegularFile(small, 99).error().Text(), "read " + small + ": larger than 99 bytes");
}

// Device names (in any folder, with any extension), named pipes and folders
// are refused by every open of an outside file and by the save, before they
// are opened.
TEST(WindowsPlatformTest, OnlyRegularFilesAreReadOrWritten) {
  TempDir dir;
  fs::create_directory(PathOf(dir / "folder"));
  const std::vector<std::string> paths = {
      "NUL", "nul.json", dir / "CON", dir / "com1.txt", "\\\\.\\pipe\\nw-test", dir / "folder"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string want = "open " + path + ": not a regular file";
    ASSERT_FALSE(CheckRegularFile(path));
    EXPECT_EQ(CheckRegularFile(path).error().Text(), want);
    EXPECT_EQ(SaveOutcome(path, "{}\n"), want);
    EXPECT_EQ(ReadRegularFile(path, 100).error().Text(), want);
    EXPECT_EQ(AppendToRegularFile(path, "x").error().Text(), want);
    EXPECT_EQ(WritePrivateFile(path, [](const ContentWriter& w) { return w("x"); }).error().Text(), want);
  }
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  const std::string summary = dir / "summary.md";
  ASSERT_TRUE(AppendToRegularFile(summary, "one\n"));
  ASSERT_TRUE(AppendToRegularFile(summary, "two\n"));
  EXPECT_EQ(Slurp(summary), "one\ntwo\n");
  EXPECT_TRUE(CheckRegularFile(summary));
  EXPECT_TRUE(CheckRegularFile(dir / "missing.json"));
}

// The save replaces the file whole; an existing file keeps its attributes
// and security, a read-only one is refused as unwritable, and nothing is
// left beside it.
TEST(WindowsPlatformTest, SaveReplacesTheWholeFileAndKeepsItsAttributes) {
  TempDir dir;
  const std::string target = dir.Write("state.json", "old");
  const std::wstring w = PathOf(target).wstring();
  ASSERT_TRUE(::SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(SaveOutcome(target, "new content\n"), "ok");
  EXPECT_EQ(Slurp(target), "new content\n");
  EXPECT_NE(::GetFileAttributesW(w.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  ASSERT_TRUE(::SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(SaveOutcome(target, "newer"), "open " + target + ": permission denied");
  EXPECT_EQ(Slurp(target), "new content\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  ::SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_NORMAL);

  // A producer that fails leaves the file and the folder as they were.
  auto failing = WriteFileReplacingStream(target, [](const ContentWriter& write) -> Status {
    if (auto st = write("half"); !st) return st;
    return Fail(Error("cannot encode"));
  });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().Text(), "cannot encode");
  EXPECT_EQ(Slurp(target), "new content\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  // A relative path is saved where it points from the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(PathOf(dir.path()));
  EXPECT_EQ(SaveOutcome("relative.json", "{}"), "ok");
  EXPECT_EQ(SaveOutcome(".\\state.json", "relative"), "ok");
  fs::current_path(before);
  EXPECT_EQ(Slurp(dir / "relative.json"), "{}");
  EXPECT_EQ(Slurp(target), "relative");
}

// Another process holding the file (without sharing its deletion) makes the
// replacement wait, not fail; one that holds it for longer than the save
// waits fails the save with the file whole and nothing left beside it.
TEST(WindowsPlatformTest, SaveWaitsWhileAnotherProcessHoldsTheFile) {
  TempDir dir;
  const std::string target = dir.Write("state.json", "old");
  {
    Holder holder(target, 1500);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SaveOutcome(target, "new"), "ok");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
        << "the file was replaced while another process held it";
  }
  EXPECT_EQ(Slurp(target), "new");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  {
    Holder holder(target, 8000);
    ASSERT_TRUE(holder.held());
    const std::string outcome = SaveOutcome(target, "newer");
    EXPECT_TRUE(outcome.starts_with("rename " + target + ": ")) << outcome;
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
  }
}

// Names outside the ANSI code page: the state file, its folder, and the
// files the importer reads from a checkout.
TEST(WindowsPlatformTest, PathsAreUTF8) {
  TempDir dir;
  const std::string folder = dir / "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";  // "résumé 日本"
  ASSERT_TRUE(fs::create_directory(PathOf(folder)));
  const std::string state = folder + "/\xCE\xB1\xCE\xB2.json";  // "αβ.json"
  ASSERT_EQ(SaveOutcome(state, "{\"\xE2\x9C\x93\":1}"), "ok");
  // The file has the name given, not the bytes read in another code page.
  EXPECT_TRUE(fs::exists(fs::path(u8"r\u00e9sum\u00e9 \u65e5\u672c") / u8"\u03b1\u03b2.json") ||
              fs::exists(PathOf(dir.path()) / u8"r\u00e9sum\u00e9 \u65e5\u672c" / u8"\u03b1\u03b2.json"));
  EXPECT_EQ(ReadFile(state).value_or(""), "{\"\xE2\x9C\x93\":1}");
  auto text = ReadRegularFile(state, 100);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "{\"\xE2\x9C\x93\":1}");
  ASSERT_TRUE(WritePrivateFile(state, [](const ContentWriter& w) { return w("private"); }));
  EXPECT_TRUE(OwnerOnly(state) || !testing::PrivacyUnseen().empty());
  ASSERT_TRUE(AppendToRegularFile(folder + "/\xC3\xBC.md", "\xC3\xBC\n"));
  EXPECT_EQ(Slurp(folder + "/\xC3\xBC.md"), "\xC3\xBC\n");

  fs::create_directory(PathOf(folder + "/src"));
  ASSERT_EQ(SaveOutcome(folder + "/src/\xC3\xA4.c", "inside\n"), "ok");
  auto in = OpenFileBeneath(folder, "src/\xC3\xA4.c");
  ASSERT_TRUE(in) << in.error().Text();
  char buf[16];
  auto n = in->Read(buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "inside\n");
  EXPECT_EQ(OpenFileBeneath(folder, "missing.c").error().Text(),
            "open " + folder + "/missing.c: no such file or directory");
}

TEST(WindowsPlatformTest, OpenFileBeneathKeepsToTheFolder) {
  TempDir dir;
  fs::create_directories(PathOf(dir / "repo/src"));
  dir.Write("secret", "outside\n");
  dir.Write("repo/src/a.c", "inside\n");
  const std::string repo = dir / "repo";
  struct Case {
    std::string relative;
    std::string want;  // the content, or the error
  };
  std::vector<Case> cases = {
      {"src/a.c", "inside\n"},
      {"src\\a.c", "inside\n"},
      {"SRC/A.C", "inside\n"},
      {"src/../../secret", "open " + repo + "/src/../../secret: outside " + repo},
      {"src", "open " + repo + "/src: not a regular file"},
      {"NUL", "open " + repo + "/NUL: not a regular file"},
      {"missing", "open " + repo + "/missing: no such file or directory"},
  };
  const bool links = testing::MakeSymlink(dir / "secret", repo + "/abs");
  if (links) cases.push_back({"abs", "open " + repo + "/abs: outside " + repo});
  for (const Case& c : cases) {
    auto f = OpenFileBeneath(repo, c.relative);
    std::string got;
    if (f) {
      char buf[64];
      auto n = f->Read(buf, sizeof buf);
      got = n ? std::string(buf, *n) : n.error().Text();
    } else {
      got = f.error().Text();
    }
    EXPECT_EQ(got, c.want) << c.relative;
  }
  if (!links) GTEST_SKIP() << "this system makes no symbolic links: the case of a link out was left out";
}

// Where Linux makes a file 0600, Windows gives it a DACL of the current user
// alone, inherited from nothing; the save keeps that.
TEST(WindowsPlatformTest, PrivateFiles) {
  if (auto why = testing::PrivacyUnseen(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  auto text = [](std::string_view t) { return [t](const ContentWriter& write) { return write(t); }; };
  ASSERT_TRUE(WritePrivateFile(dir / "new.json", text("fresh")));
  EXPECT_TRUE(OwnerOnly(dir / "new.json"));
  EXPECT_EQ(Slurp(dir / "new.json"), "fresh");

  const std::string old = dir.Write("old.json", "kept");
  ASSERT_FALSE(OwnerOnly(old)) << "a new file in the scratch folder is private already: the test shows nothing";
  ASSERT_TRUE(WritePrivateFile(old, text("new")));
  EXPECT_TRUE(OwnerOnly(old));
  EXPECT_EQ(Slurp(old), "new");
  ASSERT_EQ(SaveOutcome(old, "newer"), "ok");
  EXPECT_TRUE(OwnerOnly(old)) << "the save widened a private file";
  EXPECT_FALSE(WritePrivateFile(dir / "missing/x.json", text("x")));

  auto failing = WritePrivateFile(old, [](const ContentWriter& write) -> Status {
    if (auto st = write("half"); !st) return st;
    return Fail(Error("cannot encode"));
  });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().Text(), "cannot encode");
  EXPECT_EQ(Slurp(old), "newer");
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(WindowsPlatformTest, BaseNameTakesBothSeparatorsAndDrives) {
  EXPECT_EQ(BaseName("C:\\Tools\\notewright.exe"), "notewright.exe");
  EXPECT_EQ(BaseName("C:/Tools/notewright.exe"), "notewright.exe");
  EXPECT_EQ(BaseName("bin\\"), "bin");
  EXPECT_EQ(BaseName("C:notewright.exe"), "notewright.exe");
  EXPECT_EQ(BaseName("notewright.exe"), "notewright.exe");
}

// A DLL is looked for beside the program and in System32 only: one of the
// same name in the current folder or on PATH is never loaded.
TEST(WindowsPlatformTest, LibrariesComeFromTheProgramsFolderOnly) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const fs::path programDir = fs::path(self).parent_path();
  const fs::path probe = programDir / "probe" / "nw_probe.dll";
  ASSERT_TRUE(fs::exists(probe)) << probe.string();
  TempDir dir;
  fs::copy_file(probe, PathOf(dir / "nw_probe.dll"));
  const fs::path before = fs::current_path();
  fs::current_path(PathOf(dir.path()));
  std::wstring path(32768, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  ::SetEnvironmentVariableW(L"PATH", (PathOf(dir.path()).wstring() + L";" + path).c_str());

  auto fromCurrent = LoadSharedLibrary("nw_probe.dll");
  // The ordinary search would have found it: the refusal is the search's.
  HMODULE ordinary = ::LoadLibraryW(L"nw_probe.dll");
  EXPECT_NE(ordinary, nullptr);
  if (ordinary != nullptr) ::FreeLibrary(ordinary);
  fs::current_path(before);
  ::SetEnvironmentVariableW(L"PATH", path.c_str());
  ASSERT_FALSE(fromCurrent) << "a DLL in the current folder was loaded";
  EXPECT_TRUE(fromCurrent.error().Text().starts_with("cannot load nw_probe.dll: ")) << fromCurrent.error().Text();

  // Beside the program it is found, and its symbols with it.
  const fs::path beside = programDir / "nw_probe.dll";
  fs::copy_file(probe, beside, fs::copy_options::overwrite_existing);
  auto loaded = LoadSharedLibrary("nw_probe.dll");
  ASSERT_TRUE(loaded) << loaded.error().Text();
  auto answer = reinterpret_cast<int (*)()>(SharedLibrarySymbol(*loaded, "nw_probe_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(SharedLibrarySymbol(*loaded, "no_such_symbol"), nullptr);
  ::FreeLibrary(static_cast<HMODULE>(*loaded));
  std::error_code ec;
  fs::remove(beside, ec);
  // A system DLL comes from System32.
  EXPECT_TRUE(LoadSharedLibrary("ws2_32.dll"));
}

// A console's Ctrl+C ends the run at once with 128 + SIGINT, or is held
// back while a StopSignalDeferral lives.
TEST(WindowsPlatformTest, ConsoleStopsEndAtOnceUnlessHeldBack) {
  if (::GetConsoleWindow() == nullptr) GTEST_SKIP() << "no console here, to which a Ctrl+C could be sent";
  // The Ctrl+C reaches every process of the console: this one ignores it
  // meanwhile (the child takes it back with HandleStopSignals).
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  struct Restore {
    ~Restore() { ::SetConsoleCtrlHandler(nullptr, FALSE); }
  } restore;
  EXPECT_EXIT(
      {
        HandleStopSignals();
        {
          StopSignalDeferral held;
          if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) std::_Exit(4);
          ::Sleep(500);
        }
        std::_Exit(CaughtStopSignal() == 2 ? 3 : 1);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        HandleStopSignals();
        if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) std::_Exit(4);
        ::Sleep(2000);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(128 + 2), "");
}

// What the POSIX suite checks and Windows has no form of.
TEST(WindowsPlatformTest, PosixOnlyCases) {
  GTEST_SKIP() << "POSIX only: permission bits and the umask (Windows files have security descriptors, "
                  "checked above), a file-size limit (RLIMIT_FSIZE, SIGXFSZ), keeping another user's owner "
                  "and group (run as root), FIFOs in the file system";
}

}  // namespace
}  // namespace nw::platform
