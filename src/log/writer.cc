/*
 * Builds log hooks that turn an entry into one line and hand it to a Sink. newWriter picks the
 * formatter once, and Fire then formats and writes in a single step for each entry;
 * NewConsoleWriter supplies standard output.
 */
#include "log/writer.h"

#include "base/platform.h"
#include "log/exported.h"
#include "log/formatter.h"

namespace nw::log {
namespace {

class commonWriter final : public LogHook {
 public:
  commonWriter(LogLevel level, std::shared_ptr<LogFormatter> formatter, std::shared_ptr<Sink> w)
      : level_(level), formatter_(std::move(formatter)), w_(std::move(w)) {}

  std::vector<LogLevel> Levels() const override {
    std::vector<LogLevel> levels;
    for (LogLevel l : AllLevels) {
      // More severe levels have lower values, so InfoLevel selects panic, fatal, error, warn and
      // info.
      if (l <= level_) levels.push_back(l);
    }
    return levels;
  }

  Status Fire(const LogEntry& entry) override {
    Result<std::string> line = formatter_->Format(entry);
    if (!line) return Fail(line.error());
    // One write per line keeps lines of concurrent callers whole.
    return w_->Write(*line);
  }

 private:
  LogLevel level_;
  std::shared_ptr<LogFormatter> formatter_;
  std::shared_ptr<Sink> w_;
};

}  // namespace

std::shared_ptr<LogHook> newWriter(LogLevel level, bool jsonLog, std::shared_ptr<Sink> w, bool color) {
  std::shared_ptr<LogFormatter> formatter;
  // The colour choice matters only for console lines; JSON output ignores it.
  if (jsonLog) {
    formatter = std::make_shared<JSONLogFormatter>();
  } else {
    formatter = std::make_shared<ConsoleFormatter>(color);
  }
  return std::make_shared<commonWriter>(level, std::move(formatter), std::move(w));
}

std::shared_ptr<LogHook> NewConsoleWriter(LogLevel level, bool jsonLog) {
  return newWriter(level, jsonLog, StdoutSink(), platform::StdoutIsConsole());
}

}  // namespace nw::log
