/*
 * Swaps a buffered mock logger in as the default for the object's lifetime and reads its entries
 * back.
 */
#include "notewright/log_capture.h"

namespace nw::notewright::testing {

LogCapture::LogCapture() : mock_(log::NewMockLogger()) {
  mock_->SetLevel(log::DebugLevel);
  previous_ = log::ReplaceDefaultLogger(mock_);
}

// Nested captures must end in reverse order, since each puts back the logger it replaced.
LogCapture::~LogCapture() { log::ReplaceDefaultLogger(previous_); }

std::vector<std::string> LogCapture::Lines() const {
  // A console line reads "<time> [<logger>] <LEVEL>: <message>\n".
  std::vector<std::string> out;
  for (std::string line : mock_->GetLogs()) {
    // Cuts at the first "] " only, so "T [x] INFO: a] b" yields "INFO: a] b".
    if (size_t pos = line.find("] "); pos != std::string::npos) line.erase(0, pos + 2);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

void LogCapture::Clear() { mock_->Reset(); }

}  // namespace nw::notewright::testing
