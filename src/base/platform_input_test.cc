// The platform's guards for what comes from outside a run (files only when
// they are regular ones, bounded reads, no way out of a checkout) and its
// handling of the stop signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/platform.h"
#include "base/scratch_dir.h"

namespace nw::platform {
namespace {

namespace fs = std::filesystem;

using Scratch = testing::ScratchDir;

// Flattens a result to one string, the text or the error message, so a table row states either
// expectation in one `want` and a mismatch prints what came back instead.
std::string Outcome(const Result<FileText>& r) { return r ? std::string(r->text()) : r.error().Text(); }

TEST(PlatformInputTest, ReadRegularFileReadsOnlyBoundedRegularFiles) {
  Scratch dir;
  const std::string fifo = dir / "fifo";
  // Nothing opens the other end of this FIFO, so an open that waited for a writer would hang the
  // test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
  // The target is relative to the link's own directory and need not exist yet, so the link can be
  // made before the file.
  ASSERT_EQ(::symlink("small", (dir / "link").c_str()), 0);
  const std::string small = dir.Write("small", std::string(100, 's'));
  const std::string big = dir.Write("big", std::string(size_t{5} << 20, 'b'));
  struct Case {
    std::string path;
    size_t limit;
    std::string want;
  };
  // The limit is inclusive: 100 bytes pass with a limit of 100 and fail with 99. The two refusals
  // also pin the unit, since 99 is reported in bytes but 4 << 20 (4194304) as 4 MiB.
  const Case cases[] = {
      {small, 100, std::string(100, 's')},
      {dir / "link", 100, std::string(100, 's')},
      {small, 99, "read " + small + ": larger than 99 bytes"},
      {big, size_t{4} << 20, "read " + big + ": larger than 4 MiB"},
      // Neither waits for a writer nor reads without end.
      {fifo, 100, "open " + fifo + ": not a regular file"},
      {"/dev/zero", 100, "open /dev/zero: not a regular file"},
      {dir / "zero", 100, "open " + (dir / "zero") + ": not a regular file"},
      {dir.path(), 100, "open " + dir.path() + ": not a regular file"},
      {dir / "missing", 100, "open " + (dir / "missing") + ": no such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(ReadRegularFile(c.path, c.limit)), c.want) << c.path;
  // The limit equals the file's size, and the 64 spare bytes do not count against it: 5242880
  // bytes of text need a capacity of at least 5242944.
  auto whole = ReadRegularFile(big, size_t{5} << 20, 64);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->text().size(), size_t{5} << 20);
  EXPECT_GE(whole->capacity(), whole->text().size() + 64);
}

std::string ReadAllOf(InputFile& f) {
  std::string out;
  // Small enough that "inside\n" (7 bytes) fills it exactly, so the end shows only when the next
  // read returns 0. An error discards what was gathered and returns its message.
  char buf[7];
  for (;;) {
    auto n = f.Read(buf, sizeof buf);
    if (!n) return n.error().Text();
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

TEST(PlatformInputTest, OpenFileBeneathKeepsToTheDirectory) {
  Scratch dir;
  fs::create_directories(dir / "repo/src");
  // Lies beside `repo` with a content of its own, so an escape would show up as "outside" in the
  // failed comparison.
  dir.Write("secret", "outside\n");
  dir.Write("repo/src/a.c", "inside\n");
  const std::string repo = dir / "repo";
  ASSERT_EQ(::symlink((dir / "secret").c_str(), (repo + "/abs").c_str()), 0);
  ASSERT_EQ(::symlink("../secret", (repo + "/rel").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (repo + "/zero").c_str()), 0);
  // Stays inside the root, so it must still be followed; refusing every link would fail the
  // `srclink/a.c` row.
  ASSERT_EQ(::symlink("src", (repo + "/srclink").c_str()), 0);
  ASSERT_EQ(::mkfifo((repo + "/fifo").c_str(), 0644), 0);
  struct Case {
    std::string relative;
    std::string want;  // the content, or the error
  };
  // `src/../../secret` climbs out with no link involved. `zero` leads to a device, yet the
  // expected error is the one for leaving the root, not the one for the file's kind.
  const Case cases[] = {
      {"src/a.c", "inside\n"},
      {"srclink/a.c", "inside\n"},
      {"abs", "open " + repo + "/abs: outside " + repo},
      {"rel", "open " + repo + "/rel: outside " + repo},
      {"src/../../secret", "open " + repo + "/src/../../secret: outside " + repo},
      {"zero", "open " + repo + "/zero: outside " + repo},
      {"fifo", "open " + repo + "/fifo: not a regular file"},
      {"src", "open " + repo + "/src: not a regular file"},
      {"missing", "open " + repo + "/missing: no such file or directory"},
  };
  for (const Case& c : cases) {
    auto f = OpenFileBeneath(repo, c.relative);
    EXPECT_EQ(f ? ReadAllOf(*f) : f.error().Text(), c.want) << c.relative;
  }
}

TEST(PlatformInputTest, AppendOnlyToRegularFiles) {
  Scratch dir;
  const std::string path = dir / "summary.md";
  ASSERT_TRUE(AppendToRegularFile(path, "one\n"));
  // The second call finds the file present and must add to it, not truncate it.
  ASSERT_TRUE(AppendToRegularFile(path, "two\n"));
  EXPECT_EQ(Outcome(ReadRegularFile(path, 100)), "one\ntwo\n");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct stat before, after;
  ASSERT_EQ(::stat("/dev/null", &before), 0);
  // The explicit std::string gives the list's elements one type, which the loop needs to deduce
  // it.
  for (const std::string& p : {fifo, std::string("/dev/null"), dir.path()}) {
    Status st = AppendToRegularFile(p, "x");
    ASSERT_FALSE(st) << p;
    EXPECT_EQ(st.error().Text(), "open " + p + ": not a regular file");
  }
  ASSERT_EQ(::stat("/dev/null", &after), 0);
  // st_mode holds the file type as well as the permission bits, so this catches a device that was
  // replaced or had its mode changed.
  EXPECT_EQ(after.st_mode, before.st_mode);
}

// The stop signals change the whole process, so each case runs in a child
// of its own (a death test) and reports by its exit code.
TEST(PlatformInputTest, StopSignalsEndAtOnceUnlessHeldBack) {
  // Exit code 1 is reached only if raise() returns and the process lives on. ExitedWithCode wants
  // a normal exit with 128 + 15 = 143, so death by the signal's default action fails too.
  EXPECT_EXIT(
      {
        HandleStopSignals();
        ::raise(SIGTERM);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
  // The inner scope ends the deferral before the check, so the recorded number must outlive it and
  // its destructor must not end the process. SIGINT came first and must not be overwritten by
  // SIGTERM; 3 differs from 1 and from the 130 or 143 of an immediate end.
  EXPECT_EXIT(
      {
        HandleStopSignals();
        {
          StopSignalDeferral held;
          ::raise(SIGINT);
          ::raise(SIGTERM);
        }
        std::_Exit(CaughtStopSignal() == SIGINT ? 3 : 1);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace nw::platform
