#include "base/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace nw::platform {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "nwplatXXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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

TEST(PlatformTest, WriteReplacingKeepsModeAndFollowsLinks) {
  TempDir dir;
  std::string target = dir / "state.json";
  { std::ofstream(target) << "old"; }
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

TEST(PlatformTest, WriteReplacingFallsBackInPlaceInReadOnlyDirectory) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  TempDir dir;
  std::string target = dir / "state.json";
  { std::ofstream(target) << "old"; }
  ::chmod(dir.path().c_str(), 0555);
  EXPECT_TRUE(WriteFileReplacing(target, "in place"));
  EXPECT_EQ(Slurp(target), "in place");
  auto missing = WriteFileReplacing(dir / "new.json", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().Text().find("permission denied"), std::string::npos) << missing.error().Text();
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
  ASSERT_TRUE(MakePrivateFile(dir / "new.json"));
  struct stat st;
  ASSERT_EQ(::stat((dir / "new.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  { std::ofstream(dir / "old.json") << "kept"; }
  ASSERT_EQ(::chmod((dir / "old.json").c_str(), 0644), 0);
  ASSERT_TRUE(MakePrivateFile(dir / "old.json"));
  ASSERT_EQ(::stat((dir / "old.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Slurp(dir / "old.json"), "kept");
  // Replacing the file keeps it private.
  ASSERT_TRUE(WriteFileReplacing(dir / "old.json", "new"));
  ASSERT_EQ(::stat((dir / "old.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(MakePrivateFile(dir / "missing/x.json"));

  auto tmp = MakePrivateTempDir("nwtest.");
  ASSERT_TRUE(tmp) << tmp.error().Text();
  EXPECT_NE(BaseName(*tmp).find("nwtest."), std::string::npos);
  ASSERT_EQ(::stat(tmp->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(*tmp);
}

TEST(PlatformTest, RunProcessHandsOverLinesAndTheExitCode) {
  std::vector<std::string> lines;
  auto code = RunProcess({"/bin/sh", "-c", "printf 'one\\n\\ntwo\\nlast'; exit 3"},
                         [&](std::string_view l) { lines.emplace_back(l); });
  ASSERT_TRUE(code) << code.error().Text();
  EXPECT_EQ(*code, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two", "last"}));

  auto killed = RunProcess({"/bin/sh", "-c", "kill -TERM $$"}, [](std::string_view) {});
  ASSERT_TRUE(killed);
  EXPECT_EQ(*killed, 128 + 15);

  auto missing = RunProcess({"/no/such/program"}, [](std::string_view) {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "start /no/such/program: no such file or directory");

  EXPECT_FALSE(ExecutablePath().empty());
  EXPECT_EQ(FindOnPath("sh").empty(), false);
  EXPECT_EQ(FindOnPath("no-such-program-anywhere"), "");
}

}  // namespace
}  // namespace nw::platform
