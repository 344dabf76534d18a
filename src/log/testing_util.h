#pragma once
// Test helpers for the logging tests: a sink that records (or refuses)
// writes, a hook that records the entries it gets, and guards that put the
// default logger and the standard-error sink back.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "log/logger.h"
#include "log/sink.h"

namespace nw::log::testing {

// Records every write; with a failure set, refuses writes with that error.
class CaptureSink final : public Sink {
 public:
  explicit CaptureSink(std::shared_ptr<std::vector<std::string>> journal = nullptr) : journal_(std::move(journal)) {}
  Status Write(std::string_view bytes) override {
    std::lock_guard lock(mu_);
    if (failure_) return Fail(*failure_);
    writes_.emplace_back(bytes);
    if (journal_) journal_->push_back("sink:" + std::string(bytes));
    return {};
  }
  void FailWith(nw::Error err) {
    std::lock_guard lock(mu_);
    failure_ = std::move(err);
  }
  std::vector<std::string> Writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }
  std::string Text() const {
    std::string all;
    for (const auto& w : Writes()) all += w;
    return all;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> writes_;
  std::optional<nw::Error> failure_;
  std::shared_ptr<std::vector<std::string>> journal_;
};

// What a hook saw of one entry. (Keeping the entry itself would hold its base
// logger, which holds the hook: a reference cycle.)
struct Recorded {
  LogLevel level;
  std::string message;
  LogFields data;
  std::chrono::system_clock::time_point time;
};

// Records the entries it is fired with; appends "<name>:<message>" to a
// shared journal so tests can check the order of hooks and output; can fail.
class RecordingHook final : public LogHook {
 public:
  RecordingHook(std::string name, std::vector<LogLevel> levels,
                std::shared_ptr<std::vector<std::string>> journal = nullptr)
      : name_(std::move(name)), levels_(std::move(levels)), journal_(std::move(journal)) {}
  std::vector<LogLevel> Levels() const override { return levels_; }
  Status Fire(const LogEntry& e) override {
    std::lock_guard lock(mu_);
    entries_.push_back({e.Level(), e.Message(), e.Data(), e.Time()});
    if (journal_) journal_->push_back(name_ + ":" + e.Message());
    if (failure_) return Fail(*failure_);
    return {};
  }
  void FailWith(nw::Error err) { failure_ = std::move(err); }
  std::vector<Recorded> Entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }
  // "<level name>:<message>" per entry.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& e : Entries()) out.push_back(std::string(LevelName(e.level)) + ":" + e.message);
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::string name_;
  std::vector<LogLevel> levels_;
  std::shared_ptr<std::vector<std::string>> journal_;
  std::optional<nw::Error> failure_;
  std::vector<Recorded> entries_;
};

inline std::vector<LogLevel> EveryLevel() {
  return {PanicLevel, FatalLevel, ErrorLevel, WarnLevel, InfoLevel, DebugLevel, TraceLevel};
}

// Captures the logging layer's standard-error lines for its lifetime.
class StderrCapture {
 public:
  StderrCapture() : sink_(std::make_shared<CaptureSink>()), previous_(ReplaceStderr(sink_)) {}
  ~StderrCapture() { ReplaceStderr(previous_); }
  std::string Text() const { return sink_->Text(); }

 private:
  std::shared_ptr<CaptureSink> sink_;
  std::shared_ptr<Sink> previous_;
};

// Puts back the default logger that was current at construction.
class DefaultLoggerGuard {
 public:
  DefaultLoggerGuard() : saved_(ReplaceDefaultLogger(newStartupLogger(DiscardSink(), false))) {
    ReplaceDefaultLogger(saved_);
  }
  ~DefaultLoggerGuard() { ReplaceDefaultLogger(saved_); }

 private:
  std::shared_ptr<Logger> saved_;
};

}  // namespace nw::log::testing
