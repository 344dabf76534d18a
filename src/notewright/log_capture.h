#pragma once
// Test support: captures what the code under test logs through the default
// logger, as "LEVEL: message" lines (time and logger name stripped).

#include <memory>
#include <string>
#include <vector>

#include "log/logger.h"
#include "log/mock_logger.h"

namespace nw::notewright::testing {

class LogCapture {
 public:
  // Installs a buffered logger at debug level as the default logger.
  LogCapture();
  // Puts the previous default logger back.
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // One element per logged entry, e.g. "WARNING: Empty table records of issue u from s".
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  std::shared_ptr<log::MockLogger> mock_;
  std::shared_ptr<log::Logger> previous_;
};

}  // namespace nw::notewright::testing
