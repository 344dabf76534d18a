/*
 * Backs a logger for tests that keeps its output lines in memory. NewMockLogger makes the buffer
 * the sink of a fresh base logger, and the mock forwards messages and derived entries to that
 * base, so both end up in the same mutex-guarded vector.
 */
#include "log/mock_logger.h"

#include <utility>

#include "log/formatter.h"

namespace nw::log {

Status mockBuffered::Write(std::string_view bytes) {
  std::lock_guard lock(mu);
  lines.emplace_back(bytes);
  return {};
}

// Returns a copy taken under the lock, so later writes or Clear don't affect it.
std::vector<std::string> mockBuffered::GetLogs() const {
  std::lock_guard lock(mu);
  return lines;
}

void mockBuffered::Clear() {
  std::lock_guard lock(mu);
  std::vector<std::string>().swap(lines);  // releases the storage, not only the elements
}

MockLogger::MockLogger(std::shared_ptr<BaseLogger> base, std::shared_ptr<mockBuffered> buffer)
    : base_(std::move(base)), buffer_(std::move(buffer)) {}

// Does no level check; callers have done it.
void MockLogger::LogMessage(LogLevel level, std::string message) const { base_->LogMessage(level, std::move(message)); }

LogEntry MockLogger::WithField(std::string key, LogValue value) const {
  return base_->WithField(std::move(key), std::move(value));
}

LogEntry MockLogger::WithFields(const LogFields& fields) const { return base_->WithFields(fields); }

LogEntry MockLogger::WithTime(std::chrono::system_clock::time_point time) const { return base_->WithTime(time); }

std::shared_ptr<MockLogger> NewMockLogger() {
  auto buffer = std::make_shared<mockBuffered>();
  std::shared_ptr<BaseLogger> base = BaseLogger::New();
  base->SetOutput(buffer);
  base->SetFormatter(std::make_shared<ConsoleFormatter>(false));
  // Lets debug entries through, while trace is still dropped.
  base->SetLevel(DebugLevel);
  return std::make_shared<MockLogger>(std::move(base), std::move(buffer));
}

}  // namespace nw::log
