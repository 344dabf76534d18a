/*
 * Checks the logging facility by the traces it leaves: where order matters, hooks, sink and exit
 * function append to one shared journal, so a single vector comparison proves both what ran and in
 * which sequence. Most tests build a Fixture, whose formatter yields the bare message and whose
 * exit function records the code and returns, letting fatal calls continue into the next line.
 * Tests of the process-wide default logger hold a DefaultLoggerGuard while they read or replace
 * it.
 */
#include "log/logger.h"

#include <gtest/gtest.h>

#include <cctype>

#include "base/platform.h"
#include "log/exported.h"
#include "log/formatter.h"
#include "log/testing_util.h"

namespace nw::log {
namespace {

using testing::CaptureSink;
using testing::DefaultLoggerGuard;
using testing::EveryLevel;
using testing::RecordingHook;
using testing::StderrCapture;
using Journal = std::shared_ptr<std::vector<std::string>>;

// A formatter whose own output is just the message, so tests can follow the
// order of hooks and output without time texts.
class MessageFormatter final : public LogFormatter {
 public:
  Result<std::string> Format(const LogEntry& e) override { return e.Message(); }
};

// Its error text reappears after the "Failed to obtain reader, " prefix in
// OwnOutputFailuresGoToStandardError.
class FailingFormatter final : public LogFormatter {
 public:
  Result<std::string> Format(const LogEntry&) override { return Fail("no reader"); }
};

struct Fixture {
  // Must stay declared before `out`, whose initializer uses it; members are initialized in
  // declaration order.
  Journal journal = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<CaptureSink> out = std::make_shared<CaptureSink>(journal);
  // Starts at info level, so a test that expects debug or trace entries has to set the level
  // itself.
  std::shared_ptr<BaseLogger> base = BaseLogger::New();
  std::vector<int> exits;
  Fixture() {
    base->SetOutput(out);
    base->SetFormatter(std::make_shared<MessageFormatter>());
    // The function captures `this`, so a Fixture must not be copied or moved, and the base logger
    // must not exit through it once the Fixture is gone.
    base->SetExitFunc([this](int code) {
      exits.push_back(code);
      journal->push_back("exit:" + std::to_string(code));
    });
  }
};

TEST(LoggerTest, HooksRunInRegistrationOrderBeforeOwnOutput) {
  Fixture f;
  f.base->AddHook(std::make_shared<RecordingHook>("a", std::vector<LogLevel>{InfoLevel, WarnLevel}, f.journal));
  // Registered for warn only, so it sits between a and c in that level's list and is absent from
  // the info list: "i" visits a, c and "w" visits a, b, c.
  f.base->AddHook(std::make_shared<RecordingHook>("b", std::vector<LogLevel>{WarnLevel}, f.journal));
  f.base->AddHook(std::make_shared<RecordingHook>("c", std::vector<LogLevel>{InfoLevel, WarnLevel}, f.journal));
  f.base->Info("i");
  f.base->Warn("w");
  f.base->Error("e");  // no hook registered for error: only the own output
  EXPECT_EQ(*f.journal, (std::vector<std::string>{"a:i", "c:i", "sink:i", "a:w", "b:w", "c:w", "sink:w", "sink:e"}));
}

TEST(LoggerTest, FailingHookIsReportedAndEndsTheHookStep) {
  Fixture f;
  StderrCapture err;
  auto failing = std::make_shared<RecordingHook>("a", EveryLevel(), f.journal);
  // The hook still journals the message although it returns this error, hence "a:one" and "a:two"
  // below.
  failing->FailWith(nw::Error("disk full"));
  f.base->AddHook(failing);
  f.base->AddHook(std::make_shared<RecordingHook>("b", EveryLevel(), f.journal));
  f.base->Info("one");
  f.base->Info("two");
  // Hook b never runs; the own output still does; each entry tries hook a again.
  EXPECT_EQ(*f.journal, (std::vector<std::string>{"a:one", "sink:one", "a:two", "sink:two"}));
  EXPECT_EQ(err.Text(), "Failed to fire hook: disk full\nFailed to fire hook: disk full\n");
}

// Own output has two stages, format then write, and each failure has its own prefix. Separate
// scopes give each case a fresh capture, so the first report can't leak into the second
// comparison.
TEST(LoggerTest, OwnOutputFailuresGoToStandardError) {
  {
    Fixture f;
    StderrCapture err;
    f.out->FailWith(nw::Error("broken pipe"));
    f.base->Info("x");
    EXPECT_EQ(err.Text(), "Failed to write to log, broken pipe\n");
  }
  {
    Fixture f;
    StderrCapture err;
    f.base->SetFormatter(std::make_shared<FailingFormatter>());
    f.base->Info("x");
    EXPECT_EQ(err.Text(), "Failed to obtain reader, no reader\n");
    // A formatting failure stops before the sink is touched; not even an empty write happens.
    EXPECT_TRUE(f.out->Writes().empty());
  }
}

TEST(LoggerTest, LevelCheck) {
  Fixture f;
  auto hook = std::make_shared<RecordingHook>("h", EveryLevel());
  f.base->AddHook(hook);
  // Warn is 3, so error (2) and warn (3) pass while info (4) and debug (5) are dropped.
  f.base->SetLevel(WarnLevel);
  int calls = 0;
  auto count = [&] {
    ++calls;
    return std::string("deferred");
  };
  f.base->Info("dropped");
  f.base->Infof("dropped %d", 1);
  f.base->DebugFn(count);  // not called: its level is dropped
  f.base->Warn("kept");
  f.base->ErrorFn(count);
  f.base->PrintFn(count);  // always called, but logs at info: dropped
  // One call from ErrorFn and one from PrintFn, which runs its function before checking the level.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hook->Lines(), (std::vector<std::string>{"warning:kept", "error:deferred"}));
  EXPECT_FALSE(f.base->IsLevelEnabled(InfoLevel));
  EXPECT_TRUE(f.base->IsLevelEnabled(WarnLevel));
}

TEST(LoggerTest, MessageStyles) {
  Fixture f;
  auto hook = std::make_shared<RecordingHook>("h", EveryLevel());
  f.base->AddHook(hook);
  f.base->SetLevel(TraceLevel);
  // Print style puts a blank only between two neighbours that are both not text: 1 and 2 are
  // separated, "b" and the error are not, giving "a1 2be".
  f.base->Info("a", 1, 2, "b", nw::Error("e"));
  f.base->Infoln("a", 1, 2, "b");
  f.base->Warningf("%s=%d %q", "k", 3, "v");
  f.base->Trace("t");
  f.base->Print("p");
  f.base->Warning("w");
  // The tuple is unpacked into three print-style arguments, so the same blank rule gives "x1 2".
  f.base->InfoFn([] { return std::make_tuple(std::string("x"), 1, 2); });
  f.base->Logln(DebugLevel, "");
  // Hooks receive the message untouched: no line feed is added or removed.
  f.base->Info("ends\n");
  f.base->Info("");
  EXPECT_EQ(hook->Lines(),
            (std::vector<std::string>{"info:a1 2be", "info:a 1 2 b", "warning:k=3 \"v\"", "trace:t", "info:p",
                                      "warning:w", "info:x1 2", "debug:", "info:ends\n", "info:"}));
}

TEST(LoggerTest, FatalEndsThroughExitFunctionAndLogDoesNot) {
  Fixture f;
  f.base->Fatal("f1");
  f.base->Fatalf("f%d", 2);
  // Log and Logf only write at fatal level; the exit step belongs to the Fatal family, so no
  // "exit:1" follows these two lines.
  f.base->Log(FatalLevel, "logged only");
  f.base->Logf(FatalLevel, "logged %s", "too");
  f.base->WithField("k", "v").Fatal("from entry");
  f.base->Fatalln("ln");
  f.base->FatalFn([] { return "fn"; });
  EXPECT_EQ(*f.journal,
            (std::vector<std::string>{"sink:f1", "exit:1", "sink:f2", "exit:1", "sink:logged only", "sink:logged too",
                                      "sink:from entry", "exit:1", "sink:ln", "exit:1", "sink:fn", "exit:1"}));
  // The exit function runs even when the level drops the message.
  f.journal->clear();
  // Fatal is 1 and panic is 0, so the message is dropped, but Fatal calls the exit step outside
  // the level check.
  f.base->SetLevel(PanicLevel);
  f.base->Fatal("dropped");
  EXPECT_EQ(*f.journal, (std::vector<std::string>{"exit:1"}));
  f.base->Exit(3);
  EXPECT_EQ(f.exits.back(), 3);
}

TEST(LoggerTest, PanicThrowsAfterWriting) {
  Fixture f;
  try {
    f.base->WithField("k", "v").Panicf("bad %d", 7);
    FAIL() << "no exception";
  } catch (const PanicException& e) {
    // The temporary entry that logged is destroyed during unwinding; these reads work because the
    // exception owns a LogEntry of its own.
    EXPECT_EQ(e.Entry().Message(), "bad 7");
    EXPECT_EQ(e.Entry().Level(), PanicLevel);
    EXPECT_EQ(e.Entry().Data().at("k").Natural(), "v");
    EXPECT_STREQ(e.what(), "bad 7");
  }
  EXPECT_EQ(*f.journal, (std::vector<std::string>{"sink:bad 7"}));
}

TEST(LoggerTest, DerivedEntries) {
  Fixture f;
  auto hook = std::make_shared<RecordingHook>("h", EveryLevel());
  f.base->AddHook(hook);
  const LogEntry a = f.base->WithField("k", "1");
  // The first call replaces "k" and the second adds "x" and "y", so b ends with three fields while
  // a keeps its one.
  const LogEntry b = a.WithField("k", "2").WithFields({{"x", true}, {"y", int64_t{5}}});
  const LogEntry c = b.WithError(nw::Error("oops"));
  EXPECT_EQ(a.Data().size(), 1u);
  EXPECT_EQ(a.Data().at("k").Natural(), "1");
  EXPECT_EQ(b.Data().at("k").Natural(), "2");
  EXPECT_EQ(b.Data().size(), 3u);
  EXPECT_EQ(c.Data().at("error").Natural(), "oops");

  LogEntry logged = a;  // NOLINT(performance-unnecessary-copy-initialization): copies are what is tested
  logged.Warn("m");
  // Logging works on a copy: the handle keeps its (empty) message and level.
  EXPECT_EQ(logged.Message(), "");
  EXPECT_EQ(logged.Data().size(), 1u);
  ASSERT_EQ(hook->Entries().size(), 1u);
  EXPECT_EQ(hook->Entries()[0].data.at("k").Natural(), "1");

  const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1000));
  a.WithTime(t).Info("timed");
  EXPECT_EQ(hook->Entries().back().time, t);
}

TEST(LoggerTest, LiveLineCarriesTheCurrentTime) {
  auto sink = std::make_shared<CaptureSink>();
  std::shared_ptr<LogEntry> l = newStartupLogger(sink, false);
  const auto before = std::chrono::system_clock::now();
  l->Info("now");
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(sink->Writes().size(), 1u);
  const std::string line = sink->Writes()[0];
  // "2024-01-15 09:30:05.0420 <zone> [default] INFO: now\n"
  const std::string shape = "dddd-dd-dd dd:dd:dd.dddd ";
  // Guards the indexing of `line` in the loop below.
  ASSERT_GT(line.size(), shape.size()) << line;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') {
      // The cast matters because isdigit is undefined for negative char values.
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
    } else {
      EXPECT_EQ(line[i], shape[i]) << line;
    }
  }
  const size_t name = line.find(" [default] INFO: now\n");
  ASSERT_NE(name, std::string::npos) << line;
  // The suffix must reach exactly to the end of the line, so nothing may follow the line feed.
  EXPECT_EQ(name + std::string(" [default] INFO: now\n").size(), line.size()) << line;
  EXPECT_EQ(line.substr(shape.size(), name - shape.size()).find(' '), std::string::npos) << "one zone word";
  // The time text lies between the two readings (texts of one zone compare in order).
  const std::string stamp = line.substr(0, line.find(" ["));
  // The first 24 characters hold date, time and four fraction digits, without the zone. Equality
  // is allowed since both readings can fall into the same fraction step.
  EXPECT_LE(platform::LocalTimeText(before).substr(0, 24), stamp.substr(0, 24));
  EXPECT_GE(platform::LocalTimeText(after).substr(0, 24), stamp.substr(0, 24));
}

TEST(DefaultLoggerTest, StartUpDefault) {
  auto sink = std::make_shared<CaptureSink>();
  std::shared_ptr<LogEntry> l = newStartupLogger(sink, true);
  l->Debug("dropped");
  l->Info("shown");
  l->Warn("coloured");
  const auto w = sink->Writes();
  ASSERT_EQ(w.size(), 2u);
  // Cutting at " [" removes the time and zone, which differ from run to run.
  EXPECT_EQ(w[0].substr(w[0].find(" [")), " [default] INFO: shown\n");
  // With colour on, the escape codes wrap only the level word, and the info line above has none.
  EXPECT_EQ(w[1].substr(w[1].find(" [")), " [default] \x1b[33mWARNING\x1b[0m: coloured\n");

  // The process's own default, as long as nothing has replaced it: info
  // level, the name "default".
  DefaultLoggerGuard guard;
  // The pointer form yields nullptr on a type mismatch, which the next line can assert.
  auto* entry = dynamic_cast<LogEntry*>(&DefaultLogger());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Base().GetLevel(), InfoLevel);
  EXPECT_EQ(entry->Data().size(), 1u);
  EXPECT_EQ(entry->Data().at("logger").Natural(), "default");
}

TEST(DefaultLoggerTest, InitInstallsHooksAtDebugLevel) {
  DefaultLoggerGuard guard;
  auto hook = std::make_shared<RecordingHook>("h", EveryLevel());
  Init("GitHub Notewright", {hook});
  // Trace is 6, above the debug level 5 that Init sets.
  DefaultLogger().Trace("trace dropped");
  // The free functions reach the same default logger, as the hook's lines show.
  Debugf("d %d", 1);
  Info("i");
  ASSERT_EQ(hook->Lines(), (std::vector<std::string>{"debug:d 1", "info:i"}));
  EXPECT_EQ(hook->Entries()[0].data.size(), 1u);
  EXPECT_EQ(hook->Entries()[0].data.at("logger").Natural(), "GitHub Notewright");
}

TEST(DefaultLoggerTest, InitTwice) {
  DefaultLoggerGuard guard;
  auto first = std::make_shared<RecordingHook>("first", EveryLevel());
  auto second = std::make_shared<RecordingHook>("second", EveryLevel());
  Init("one", {first});
  // The entry shares ownership of the first base logger, which therefore outlives its replacement
  // as the default.
  const LogEntry derived = DefaultLogger().WithField("k", "v");
  derived.Base().SetLevel(InfoLevel);  // a setting of the first base logger must not carry over
  Init("two", {second});
  // Passes only because the second base logger starts at debug level, untouched by the info level
  // set on the first.
  Debugf("d");
  Warn("w");
  derived.Error("e");
  EXPECT_EQ(second->Lines(), (std::vector<std::string>{"debug:d", "warning:w"}));
  EXPECT_EQ(second->Entries()[0].data.at("logger").Natural(), "two");
  // An entry derived before the second Init keeps the first base logger.
  EXPECT_EQ(first->Lines(), (std::vector<std::string>{"error:e"}));
  EXPECT_EQ(first->Entries()[0].data.at("logger").Natural(), "one");
}

}  // namespace
}  // namespace nw::log
