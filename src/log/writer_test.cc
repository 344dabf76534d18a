/*
 * Checks the writer hook by itself and behind the default logger that Init sets up. Entries go
 * through the default logger to the hook and end in a CaptureSink, which keeps each write apart,
 * so both the bytes and the number of writes can be compared. A guard restores the default logger
 * after each use, which keeps one case from affecting the next.
 */
#include "log/writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/platform.h"
#include "log/exported.h"
#include "log/testing_util.h"

namespace nw::log {
namespace {

using testing::CaptureSink;
using testing::DefaultLoggerGuard;
using testing::StderrCapture;

TEST(WriterTest, LevelsUpToTheWritersLevel) {
  auto sink = std::make_shared<CaptureSink>();
  EXPECT_EQ(newWriter(InfoLevel, false, sink, false)->Levels(),
            (std::vector<LogLevel>{PanicLevel, FatalLevel, ErrorLevel, WarnLevel, InfoLevel}));
  EXPECT_EQ(newWriter(DebugLevel, true, sink, false)->Levels(),
            (std::vector<LogLevel>{PanicLevel, FatalLevel, ErrorLevel, WarnLevel, InfoLevel, DebugLevel}));
  // Panic is the lowest value, so the list shrinks to that one level but is not empty.
  EXPECT_EQ(newWriter(PanicLevel, false, sink, false)->Levels(), (std::vector<LogLevel>{PanicLevel}));
  EXPECT_EQ(NewConsoleWriter(WarnLevel, false)->Levels(),
            (std::vector<LogLevel>{PanicLevel, FatalLevel, ErrorLevel, WarnLevel}));
}

// What reaches the output after Init with one console or JSON writer: the
// levels each mode writes, each line in one write, byte for byte.
TEST(WriterTest, OutputModesAfterInit) {
  const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1705311005042));
  // The expected time text comes from the platform's own conversion of the fixed instant, so the
  // test does not depend on the machine's time zone.
  const std::string ts = platform::LocalTimeText(t);
  struct Case {
    const char* name;
    LogLevel level;
    bool json;
    bool color;
    std::vector<std::string> want;
  };
  // The colour case marks only warnings and errors; debug and info lines stay plain. The first
  // JSON case sets colour as well, and its output must still have no escape sequences.
  const Case cases[] = {
      {"console, info",
       InfoLevel,
       false,
       false,
       {ts + " [GitHub Notewright] INFO: i\n", ts + " [GitHub Notewright] WARNING: w\n",
        ts + " [GitHub Notewright] ERROR: e\n"}},
      {"console, debug, colour",
       DebugLevel,
       false,
       true,
       {ts + " [GitHub Notewright] DEBUG: d\n", ts + " [GitHub Notewright] INFO: i\n",
        ts + " [GitHub Notewright] \x1b[33mWARNING\x1b[0m: w\n",
        ts + " [GitHub Notewright] \x1b[31mERROR\x1b[0m: e\n"}},
      {"json, info",
       InfoLevel,
       true,
       true,
       {R"({"level":"info","logger":"GitHub Notewright","msg":"i","time":")" + ts + "\"}\n",
        R"({"level":"warning","logger":"GitHub Notewright","msg":"w","time":")" + ts + "\"}\n",
        R"({"level":"error","logger":"GitHub Notewright","msg":"e","time":")" + ts + "\"}\n"}},
      {"json, debug",
       DebugLevel,
       true,
       false,
       {R"({"level":"debug","logger":"GitHub Notewright","msg":"d","time":")" + ts + "\"}\n",
        R"({"level":"info","logger":"GitHub Notewright","msg":"i","time":")" + ts + "\"}\n",
        R"({"level":"warning","logger":"GitHub Notewright","msg":"w","time":")" + ts + "\"}\n",
        R"({"level":"error","logger":"GitHub Notewright","msg":"e","time":")" + ts + "\"}\n"}},
      // Even a writer that asks for trace gets none: Init's level stops it.
      {"console, trace writer",
       TraceLevel,
       false,
       false,
       {ts + " [GitHub Notewright] DEBUG: d\n", ts + " [GitHub Notewright] INFO: i\n",
        ts + " [GitHub Notewright] WARNING: w\n", ts + " [GitHub Notewright] ERROR: e\n"}},
  };
  for (const Case& c : cases) {
    // Made inside the loop, so each case's logger is taken out again before the next Init.
    DefaultLoggerGuard guard;
    auto sink = std::make_shared<CaptureSink>();
    Init("GitHub Notewright", {newWriter(c.level, c.json, sink, c.color)});
    // Fixing the time on the entry makes whole lines comparable byte for byte; the same entry then
    // logs at all five levels.
    const LogEntry l = DefaultLogger().WithTime(t);
    l.Trace("t");
    l.Debug("d");
    l.Info("i");
    l.Warn("w");
    l.Error("e");
    EXPECT_EQ(sink->Writes(), c.want) << c.name;
  }
}

TEST(WriterTest, FailuresOfTheWriter) {
  DefaultLoggerGuard guard;
  // A hook's failure does not come back to the code that logs; it is reported on the
  // standard-error sink, which is captured here.
  StderrCapture err;
  auto sink = std::make_shared<CaptureSink>();
  Init("n", {newWriter(InfoLevel, true, sink, false)});
  // A value without JSON form: nothing is written for that entry.
  DefaultLogger().WithField("ratio", std::nan("")).Info("dropped");
  Info("kept");
  // From here on the sink returns this error before recording anything, so "refused" does not show
  // up in Writes.
  sink->FailWith(nw::Error("write /dev/stdout: broken pipe"));
  Info("refused");
  // Of the three entries only "kept" was written: "dropped" failed in the formatter and "refused"
  // in the sink. The assertion also guards the index below.
  ASSERT_EQ(sink->Writes().size(), 1u);
  EXPECT_NE(sink->Writes()[0].find("\"msg\":\"kept\""), std::string::npos);
  // One line per failed entry, in logging order: first the formatter's error, then the sink's. The
  // entry that succeeded adds nothing.
  EXPECT_EQ(err.Text(),
            "Failed to fire hook: failed to marshal fields to JSON, json: unsupported value: NaN\n"
            "Failed to fire hook: write /dev/stdout: broken pipe\n");
}

}  // namespace
}  // namespace nw::log
