/*
 * Checks the in-memory logger: first the mockBuffered sink alone, then the console lines
 * MockLogger collects, its fatal handling and the settings it forwards to its base logger. The
 * logger tests log through NewMockLogger, read the buffer with GetLogs and strip the time with
 * Tail, so the expected text does not depend on the clock. The exit function is replaced before
 * the calls that reach it, because the default one would end the test process.
 */
#include "log/mock_logger.h"

#include <gtest/gtest.h>

#include <thread>

#include "log/testing_util.h"

namespace nw::log {
namespace {

// The console line of a MockLogger without its time text.
std::string Tail(const std::string& line) { return line.substr(line.find(" [")); }

std::vector<std::string> Tails(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(Tail(l));
  return out;
}

TEST(MockBufferedTest, OneElementPerWrite) {
  mockBuffered b;
  EXPECT_TRUE(b.GetLogs().empty());
  // Line feeds do not split an element: two lines in one write stay together.
  EXPECT_TRUE(b.Write("first\nsecond\n").has_value());
  EXPECT_TRUE(b.Write("").has_value());
  EXPECT_TRUE(b.Write("third").has_value());
  const std::vector<std::string> snapshot = b.GetLogs();
  EXPECT_EQ(snapshot, (std::vector<std::string>{"first\nsecond\n", "", "third"}));
  b.Clear();
  EXPECT_TRUE(b.Write("later").has_value());
  EXPECT_EQ(b.GetLogs(), std::vector<std::string>{"later"});
  EXPECT_EQ(snapshot.size(), 3u) << "a returned list is a copy";
}

TEST(MockBufferedTest, ConcurrentWritesStayWhole) {
  auto logger = NewMockLogger();
  constexpr int kThreads = 4, kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < kPerThread; ++i) logger->Infof("thread %d line %d", t, i);
    });
  }
  for (auto& th : threads) th.join();
  const auto logs = logger->GetLogs();
  // 4 threads of 200 lines must give 800 elements; a lost or merged write would change the count.
  ASSERT_EQ(logs.size(), static_cast<size_t>(kThreads * kPerThread));
  std::vector<int> next(kThreads, 0);
  for (const auto& line : logs) {
    int t = -1, i = -1;
    // Both numbers must parse; the assertion stops the test before t, still -1 after a failed
    // parse, could index next.
    ASSERT_EQ(std::sscanf(Tail(line).c_str(), " [unknown] INFO: thread %d line %d", &t, &i), 2) << line;
    // next[t] is the number expected from thread t. Threads may interleave freely, so each has its
    // own counter: the first line of thread 2 must carry 0, and after it 1 is expected.
    EXPECT_EQ(i, next[t]++) << "lines of one thread stay in order";
  }
}

TEST(MockLoggerTest, BuffersConsoleLines) {
  auto logger = NewMockLogger();
  EXPECT_TRUE(logger->GetLogs().empty());
  logger->Debugf("d %d", 1);
  logger->Warn("w");
  logger->WithField("logger", "named").Error("e");
  // The mock logger starts at debug level, so a trace entry leaves no element.
  logger->Trace("dropped");
  const auto logs = logger->GetLogs();
  EXPECT_EQ(Tails(logs),
            (std::vector<std::string>{" [unknown] DEBUG: d 1\n", " [unknown] WARNING: w\n", " [named] ERROR: e\n"}));
  logger->Reset();
  EXPECT_TRUE(logger->GetLogs().empty());
  EXPECT_EQ(logs.size(), 3u);
  // Copies share the buffer and the base logger.
  MockLogger copy = *logger;  // NOLINT(performance-unnecessary-copy-initialization): copying is the point
  copy.Info("via copy");
  EXPECT_EQ(Tails(logger->GetLogs()), std::vector<std::string>{" [unknown] INFO: via copy\n"});
}

TEST(MockLoggerTest, FatalAndFatalfReturnOtherExitsCallTheExitFunction) {
  auto logger = NewMockLogger();
  std::vector<int> exits;
  // Fatalln and the calls after it would otherwise reach platform::ExitProcess and end the test
  // run.
  logger->SetExitFunc([&](int code) { exits.push_back(code); });
  // Through the Logger interface, as code under test calls it.
  const Logger& l = *logger;
  l.Fatal("f");
  l.Fatalf("f%d", 2);
  l.Log(FatalLevel, "log");
  EXPECT_TRUE(exits.empty());
  l.Fatalln("ln");
  l.FatalFn([] { return "fn"; });
  // WithField returns a LogEntry, and its Fatal does not use the ExitAfterFatal override of
  // MockLogger, so it calls the exit function with 1, as Fatalln and FatalFn do.
  l.WithField("k", "v").Fatal("entry");
  EXPECT_EQ(exits, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(
      Tails(logger->GetLogs()),
      (std::vector<std::string>{" [unknown] FATAL: f\n", " [unknown] FATAL: f2\n", " [unknown] FATAL: log\n",
                                " [unknown] FATAL: ln\n", " [unknown] FATAL: fn\n", " [unknown] FATAL: entry\n"}));

  logger->Reset();
  // Panic is more severe than fatal, so at this level even fatal entries are dropped.
  logger->SetLevel(PanicLevel);
  l.Fatal("dropped");
  l.Fatalf("dropped");
  EXPECT_TRUE(logger->GetLogs().empty());
  EXPECT_EQ(exits.size(), 3u);
}

TEST(MockLoggerTest, ForwardsSettingsToTheBaseLogger) {
  auto logger = NewMockLogger();
  auto hook = std::make_shared<testing::RecordingHook>("h", std::vector<LogLevel>{ErrorLevel});
  logger->AddHook(hook);
  logger->Error("e1");
  // The old hooks come back to the caller and none stay installed, so e2 reaches the buffer but
  // not the hook.
  LevelHooks old = logger->ReplaceHooks({});
  ASSERT_EQ(old[ErrorLevel].size(), 1u);
  logger->Error("e2");
  EXPECT_EQ(hook->Lines(), std::vector<std::string>{"error:e1"});

  auto other = std::make_shared<testing::CaptureSink>();
  logger->SetOutput(other);
  logger->SetLevel(InfoLevel);
  logger->Debug("dropped");
  logger->Info("elsewhere");
  EXPECT_EQ(logger->GetLevel(), InfoLevel);
  EXPECT_EQ(logger->Base().GetLevel(), InfoLevel);
  // These are e1 and e2. SetOutput redirects the base logger only, while GetLogs goes on reading
  // the original buffer.
  EXPECT_EQ(logger->GetLogs().size(), 2u);
  ASSERT_EQ(other->Writes().size(), 1u);
  EXPECT_EQ(Tail(other->Writes()[0]), " [unknown] INFO: elsewhere\n");
}

}  // namespace
}  // namespace nw::log
