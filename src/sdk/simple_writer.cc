/*
 * Passes the bare text of a log entry to a sink and completes the line where needed.
 */
#include "sdk/simple_writer.h"

#include "log/exported.h"

namespace nw::sdk {

std::vector<log::LogLevel> simpleWriter::Levels() const { return {log::AllLevels.begin(), log::AllLevels.end()}; }

Status simpleWriter::Fire(const log::LogEntry& entry) {
  const std::string& msg = entry.Message();
  Status first = w_->Write(msg);
  // The empty check must come first, as back() on an empty string is undefined.
  if (msg.empty() || msg.back() != '\n') return w_->Write("\n");
  return first;
}

std::shared_ptr<log::LogHook> newSimpleWriter() { return std::make_shared<simpleWriter>(log::StdoutSink()); }

}  // namespace nw::sdk
