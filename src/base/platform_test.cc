#include "base/platform.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/scratch_dir.h"

namespace nw::platform {
namespace {

namespace fs = std::filesystem;

using TempDir = testing::ScratchDir;

std::string Slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(PlatformTest, LocalTimeTextCutsFractionAndNamesZone) {
  using namespace std::chrono;
  // 2024-01-15 09:30:05.042099 UTC
  auto t = sys_days{2024y / 1 / 15} + 9h + 30min + 5s + 42099us;
  {
    ZoneGuard z("UTC");
    EXPECT_EQ(LocalTimeText(system_clock::time_point(t)), "2024-01-15 09:30:05.0420 UTC");
    EXPECT_EQ(LocalDateTimeText(system_clock::time_point(t)), "2024/01/15 09:30:05");
  }
  {
    ZoneGuard z("<+0530>-5:30");  // a zone whose abbreviation is its offset
    EXPECT_EQ(LocalTimeText(system_clock::time_point(t)), "2024-01-15 15:00:05.0420 +0530");
  }
}

TEST(PlatformTest, ReadFileNamesPathAndReason) {
  TempDir dir;
  auto r = ReadFile(dir / "missing.json");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "open " + (dir / "missing.json") + ": no such file or directory");
}

TEST(PlatformTest, FileTextHoldsTheWholeFileAndZeroedSpareBytes) {
  TempDir dir;
  constexpr size_t kSpare = 64;
  // Sizes around the point where files are mapped rather than read, one of
  // them ending just short of a page boundary so the spare bytes cross it.
  const size_t kSizes[] = {0, 1, 5000, (size_t{4} << 20) - 1, (size_t{4} << 20) + 4096 - 10, size_t{9} << 20};
  for (size_t size : kSizes) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    std::ofstream(dir / "f.json", std::ios::binary | std::ios::trunc) << content;
    auto file = ReadFileText(dir / "f.json", kSpare);
    ASSERT_TRUE(file.has_value()) << size;
    ASSERT_EQ(file->text().size(), size);
    EXPECT_TRUE(file->text() == content) << size;
    ASSERT_GE(file->capacity(), size + kSpare) << size;

    // What was handed back reads the same; it only comes from the file again.
    file->Release(size / 2);
    file->Release(size / 3);
    file->Release(size + 100);
    FileText moved = std::move(*file);
    EXPECT_TRUE(moved.text() == content) << size;
    if (size >= (size_t{4} << 20)) {
      // A mapped file: the spare bytes past its end read as zeros.
      for (size_t i = 0; i < kSpare; ++i) ASSERT_EQ(moved.text().data()[size + i], '\0') << size;
    }
  }
  auto missing = ReadFileText(dir / "missing.json", kSpare);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "open " + (dir / "missing.json") + ": no such file or directory");
}

TEST(PlatformTest, WriteReplacingKeepsModeAndFollowsLinks) {
  TempDir dir;
  std::string target = dir / "state.json";
  {
    std::ofstream(target) << "old";
  }
  ::chmod(target.c_str(), 0640);
  std::string link = dir / "link.json";
  ASSERT_EQ(::symlink("state.json", link.c_str()), 0);

  ASSERT_TRUE(WriteFileReplacing(link, "new content\n"));
  EXPECT_EQ(Slurp(target), "new content\n");
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link must stay a link";
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

// The account the permission tests run as when the suite runs as root (root
// passes every permission check, so it would test nothing).
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool IsRoot() { return ::geteuid() == 0; }

// Hands a file or directory the tests made to the account the child runs as.
void GiveToChild(const std::string& path) {
  if (IsRoot()) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0) << path;
  }
}

struct ChildResult {
  int status = -1;   // exit code, or 128 + signal number
  std::string text;  // what the body returned
};

// Runs `body` in a child process: as "nobody" when the suite runs as root,
// else as the current (ordinary) user, under a file-size limit when
// `fileSizeLimit` is not 0. Its text comes back through a pipe. The child
// leaves SIGXFSZ at its default, so a save that lets the limit end the
// process shows up as status 128 + SIGXFSZ.
ChildResult RunUnprivileged(const std::function<std::string()>& body, rlim_t fileSizeLimit = 0) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (IsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
    if (fileSizeLimit != 0) {
      struct rlimit limit{fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(91);
    }
    std::string text = body();
    if (::write(fds[1], text.data(), text.size()) < 0) ::_exit(92);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildResult r;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The outcome of a save as text: "ok" or the error.
std::string SaveOutcome(const std::string& path, std::string_view content) {
  Status st = WriteFileReplacing(path, content);
  return st ? "ok" : st.error().Text();
}

size_t EntriesIn(const std::string& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

// A state file of `n` bytes that is complete JSON.
std::string JSONOfSize(size_t n, char fill) {
  std::string s = "{\"data\": \"";
  s.append(n - s.size() - 3, fill);
  return s + "\"}\n";
}

// A save leaves the complete new file or the complete old one, whatever
// stops it: where no temporary file can be made the file is written in place
// only once its new size is reserved; a file-size limit or a file the user
// may not write fails the save with the file as it was.
TEST(PlatformTest, SaveLeavesTheWholeNewOrTheWholeOldFile) {
  const std::string oldContent = JSONOfSize(2'048, 'o');
  const std::string bigger = JSONOfSize(200'180, 'n');
  const std::string smaller = JSONOfSize(100, 's');
  struct Case {
    std::string name;
    bool dirWritable;
    mode_t fileMode;
    std::string content;
    rlim_t fileSizeLimit;
    std::string outcome;  // "ok", or the error as "op: reason" ("open PATH: reason")
  };
  const std::vector<Case> cases = {
      {"writable directory", true, 0644, bigger, 0, "ok"},
      {"writable directory, file-size limit", true, 0644, bigger, 65'536, "write: file too large"},
      {"read-only directory, written in place", false, 0644, bigger, 0, "ok"},
      {"read-only directory, shrinking in place", false, 0644, smaller, 0, "ok"},
      {"read-only directory, file-size limit", false, 0644, bigger, 65'536,
       "write: file too large (the file is unchanged)"},
      {"read-only file", true, 0444, bigger, 0, "open: permission denied"},
      {"read-only file, read-only directory", false, 0444, bigger, 0, "open: permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir / "state.json";
    {
      std::ofstream(target) << oldContent;
    }
    GiveToChild(target);
    ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
    // The directory belongs to root (or, run as an ordinary user, loses its
    // write bit), so the child can make no temporary file in it.
    if (c.dirWritable) GiveToChild(dir.path());
    ASSERT_EQ(::chmod(dir.path().c_str(), c.dirWritable ? 0755 : 0555), 0);

    ChildResult r = RunUnprivileged([&] { return SaveOutcome(target, c.content); }, c.fileSizeLimit);
    ASSERT_EQ(r.status, 0) << "the child ended abnormally: " << r.text;
    if (c.outcome == "ok") {
      EXPECT_EQ(r.text, "ok");
      EXPECT_EQ(Slurp(target), c.content);
    } else {
      const size_t colon = c.outcome.find(':');
      EXPECT_EQ(r.text, c.outcome.substr(0, colon) + " " + target + c.outcome.substr(colon));
      EXPECT_EQ(Slurp(target), oldContent);
    }
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "a temporary file was left behind";
  }
}

// Run as root on another user's file, the save keeps its owner, group and
// mode, so its owner can still read it.
TEST(PlatformTest, SaveKeepsOwnerGroupAndMode) {
  if (!IsRoot()) GTEST_SKIP() << "only root can give a file to another user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string target = dir / "state.json";
  {
    std::ofstream(target) << "{}\n";
  }
  ASSERT_EQ(::chown(target.c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  ASSERT_EQ(SaveOutcome(target, "{\"data\": 1}\n"), "ok");
  EXPECT_EQ(Slurp(target), "{\"data\": 1}\n");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNoGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ChildResult owner = RunUnprivileged([&] {
    auto text = ReadFile(target);
    return text ? *text : text.error().Text();
  });
  EXPECT_EQ(owner.text, "{\"data\": 1}\n");
}

// A path that names no regular file is refused at once, before it is
// opened, both by the check before a read and by the save: a FIFO would block
// in open, a device would feed an endless read.
TEST(PlatformTest, OnlyRegularFilesAreReadOrSaved) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ::mkdir((dir / "directory").c_str(), 0755);
  ASSERT_EQ(::symlink("fifo", (dir / "link").c_str()), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir / "directory", dir / "link"}) {
    SCOPED_TRACE(path);
    auto checked = CheckRegularFile(path);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().Text(), "open " + path + ": not a regular file");
    EXPECT_EQ(SaveOutcome(path, "{}\n"), "open " + path + ": not a regular file");
  }
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(EntriesIn(dir.path()), 3u);
  // A regular file, a link to one and a missing path pass the check.
  {
    std::ofstream(dir / "state.json") << "{}";
  }
  ASSERT_EQ(::symlink("state.json", (dir / "state-link").c_str()), 0);
  for (const std::string& path : {dir / "state.json", dir / "state-link", dir / "missing.json"}) {
    EXPECT_TRUE(CheckRegularFile(path)) << path;
  }
}

TEST(PlatformTest, NewFileGetsDefaultModeUnderUmask) {
  TempDir dir;
  mode_t old = ::umask(022);
  ASSERT_TRUE(WriteFileReplacing(dir / "fresh.json", "{}"));
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat((dir / "fresh.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(PlatformTest, BaseName) {
  EXPECT_EQ(BaseName("/usr/bin/notewright"), "notewright");
  EXPECT_EQ(BaseName("notewright"), "notewright");
  EXPECT_EQ(BaseName("./bin/"), "bin");
}

// ---- Child processes and private files.

TEST(PlatformTest, PrivateFilesAndFolders) {
  TempDir dir;
  auto text = [](std::string_view t) { return [t](const ContentWriter& write) { return write(t); }; };
  mode_t old = ::umask(0);  // a lax umask cannot widen the private mode
  ASSERT_TRUE(WritePrivateFile(dir / "new.json", text("fresh")));
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat((dir / "new.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Slurp(dir / "new.json"), "fresh");

  {
    std::ofstream(dir / "old.json") << "kept";
  }
  ASSERT_EQ(::chmod((dir / "old.json").c_str(), 0644), 0);
  ASSERT_TRUE(WritePrivateFile(dir / "old.json", text("new")));
  ASSERT_EQ(::stat((dir / "old.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Slurp(dir / "old.json"), "new");
  // Replacing the file keeps it private.
  ASSERT_TRUE(WriteFileReplacing(dir / "old.json", "newer"));
  ASSERT_EQ(::stat((dir / "old.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(WritePrivateFile(dir / "missing/x.json", text("x")));

  // A producer that fails leaves the file and the folder as they were.
  auto failing = WritePrivateFile(dir / "old.json", [](const ContentWriter& write) -> Status {
    if (auto st = write("half"); !st) return st;
    return Fail(Error("cannot encode"));
  });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().Text(), "cannot encode");
  EXPECT_EQ(Slurp(dir / "old.json"), "newer");
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

}  // namespace
}  // namespace nw::platform
