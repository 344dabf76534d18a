#pragma once
// A logger for tests: a complete base logger whose formatted output stays in
// memory, one element per logged entry, and whose Fatal/Fatalf return.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/logger.h"
#include "log/pipe_writer.h"
#include "log/sink.h"

namespace nw::log {

// An in-memory sink: one element per write, in the order of the writes.
// Safe to use from several threads.
class mockBuffered final : public Sink {
 public:
  // Appends the bytes as one new element (an empty write too); never fails.
  Status Write(std::string_view bytes) override;
  // A copy of the elements; later writes and Clear do not change it.
  std::vector<std::string> GetLogs() const;
  // Drops all elements.
  void Clear();

 private:
  mutable std::mutex mu;
  std::vector<std::string> lines;
};

// A logger whose base logger writes into a mockBuffered. Copies share the base
// logger and the buffer. Apart from Fatal and Fatalf, which log at fatal
// level and return, every operation is the base logger's own (Fatalln,
// FatalFn and Exit do call the exit function).
class MockLogger final : public Logger {
 public:
  // `base` must write its output into `buffer`.
  MockLogger(std::shared_ptr<BaseLogger> base, std::shared_ptr<mockBuffered> buffer);

  // A copy of the buffered lines.
  std::vector<std::string> GetLogs() const { return buffer_->GetLogs(); }
  // Empties the buffer.
  void Reset() { buffer_->Clear(); }

  BaseLogger& Base() const { return *base_; }
  const std::shared_ptr<BaseLogger>& BasePtr() const { return base_; }

  // Settings of the base logger, forwarded.
  void SetLevel(LogLevel level) { base_->SetLevel(level); }
  LogLevel GetLevel() const { return base_->GetLevel(); }
  void SetOutput(std::shared_ptr<Sink> out) { base_->SetOutput(std::move(out)); }
  void SetFormatter(std::shared_ptr<LogFormatter> f) { base_->SetFormatter(std::move(f)); }
  void AddHook(const std::shared_ptr<LogHook>& hook) { base_->AddHook(hook); }
  LevelHooks ReplaceHooks(LevelHooks hooks) { return base_->ReplaceHooks(std::move(hooks)); }
  void SetExitFunc(std::function<void(int)> f) { base_->SetExitFunc(std::move(f)); }
  std::shared_ptr<LogPipeWriter> Writer() { return base_->Writer(); }
  std::shared_ptr<LogPipeWriter> WriterLevel(LogLevel level) { return base_->WriterLevel(level); }

  bool IsLevelEnabled(LogLevel level) const override { return base_->IsLevelEnabled(level); }
  void LogMessage(LogLevel level, std::string message) const override;
  void Exit(int code) const override { base_->Exit(code); }
  LogEntry WithField(std::string key, LogValue value) const override;
  LogEntry WithFields(const LogFields& fields) const override;
  LogEntry WithTime(std::chrono::system_clock::time_point time) const override;

 protected:
  // Fatal and Fatalf of a MockLogger do not end the process.
  void ExitAfterFatal() const override {}

 private:
  std::shared_ptr<BaseLogger> base_;
  std::shared_ptr<mockBuffered> buffer_;
};

// A MockLogger at debug level whose lines are console lines without colour
// (an entry without a "logger" field shows [unknown]); its exit function is
// still platform::ExitProcess until SetExitFunc replaces it.
std::shared_ptr<MockLogger> NewMockLogger();

}  // namespace nw::log
