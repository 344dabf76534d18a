/*
 * Checks how a pipe writer cuts, levels and finishes its input, using a hook that records each
 * entry as level and message. The reader logs on its own thread, so each test closes or destroys
 * the writer before it looks at the hook; that join makes the results complete and their order
 * fixed.
 */
#include "log/pipe_writer.h"

#include <gtest/gtest.h>

#include "log/mock_logger.h"
#include "log/testing_util.h"

namespace nw::log {
namespace {

using testing::EveryLevel;
using testing::RecordingHook;

struct Piped {
  std::shared_ptr<MockLogger> logger = NewMockLogger();
  std::shared_ptr<RecordingHook> hook = std::make_shared<RecordingHook>("h", EveryLevel());
  Piped() {
    // The mock logger starts at debug level, which would drop trace entries before they reach the
    // hook.
    logger->SetLevel(TraceLevel);
    logger->AddHook(hook);
  }
};

TEST(PipeWriterTest, SplitsWritesIntoLines) {
  const std::string big(size_t{64} * 1024, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::vector<std::string> want;
  };
  // In the first case "on" and "e\ntw" join to give "one", "tw" and "o\r\n" give "two" without its
  // carriage return, and "thr" is logged only at Close. The cut line gives the same result whether
  // or not "yy\n" arrives before the reader wakes.
  const Case cases[] = {
      {"lines across writes", {"on", "e\ntw", "o\r\nthr"}, {"info:one", "info:two", "info:thr"}},
      {"empty lines kept", {"\n\na\n"}, {"info:", "info:", "info:a"}},
      {"nothing written", {}, {}},
      {"line of exactly 64 KiB", {big + "\nz"}, {"info:" + big, "info:z"}},
      {"longer line cut", {big, "yy\n"}, {"info:" + big, "info:yy"}},
  };
  for (const Case& c : cases) {
    Piped p;
    auto w = p.logger->Writer();
    for (const auto& s : c.writes) ASSERT_TRUE(w->Write(s).has_value()) << c.name;
    w->Close();
    EXPECT_EQ(p.hook->Lines(), c.want) << c.name;
  }
}

TEST(PipeWriterTest, LevelsAndClosing) {
  Piped p;
  auto warn = p.logger->WriterLevel(WarnLevel);
  // 12 lies above trace, so this writer falls back to info.
  auto odd = p.logger->WriterLevel(static_cast<LogLevel>(12));
  auto fatal = p.logger->WriterLevel(FatalLevel);
  auto panic = p.logger->WriterLevel(PanicLevel);
  std::vector<int> exits;
  p.logger->SetExitFunc([&](int code) { exits.push_back(code); });

  ASSERT_TRUE(warn->Write("w\n").has_value());
  // Each writer has its own reader thread; closing one before writing to the next fixes the order
  // of the four entries.
  warn->Close();
  ASSERT_TRUE(odd->Write("o\n").has_value());
  odd->Close();
  ASSERT_TRUE(fatal->Write("f\n").has_value());
  fatal->Close();
  ASSERT_TRUE(panic->Write("p\n").has_value());
  panic->Close();
  EXPECT_EQ(p.hook->Lines(), (std::vector<std::string>{"warning:w", "info:o", "fatal:f", "panic:p"}));
  EXPECT_TRUE(exits.empty()) << "a fatal line does not end the process";

  auto after = warn->Write("late\n");
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().Text(), "io: read/write on closed pipe");
}

TEST(PipeWriterTest, ReadErrorIsLogged) {
  Piped p;
  auto w = p.logger->Writer();
  ASSERT_TRUE(w->Write("done\npartial").has_value());
  // The unterminated "partial" is logged first, at the writer's level, and the error follows as
  // the last entry.
  w->CloseWithError(nw::Error("connection reset"));
  EXPECT_EQ(p.hook->Lines(), (std::vector<std::string>{"info:done", "info:partial",
                                                       "error:Error while reading from Writer: connection reset"}));
}

TEST(PipeWriterTest, DestructionLogsWhatWasWritten) {
  Piped p;
  {
    // Leaving this scope without Close makes the destructor flush the unterminated text.
    auto w = p.logger->Writer();
    ASSERT_TRUE(w->Write("last words").has_value());
  }
  EXPECT_EQ(p.hook->Lines(), std::vector<std::string>{"info:last words"});
}

}  // namespace
}  // namespace nw::log
