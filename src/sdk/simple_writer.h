#pragma once
// The plain log writer: the bare message text, one message per line, with no
// time, name or level. The runtime's default when the new log form is off.

#include <memory>
#include <vector>

#include "log/logger.h"

namespace nw::sdk {

class simpleWriter final : public log::LogHook {
 public:
  explicit simpleWriter(std::shared_ptr<log::Sink> w) : w_(std::move(w)) {}

  // Every level.
  std::vector<log::LogLevel> Levels() const override;
  // Writes the message; then, unless it already ends with a line feed, a line
  // feed in a second write. Returns the error of the last write made.
  [[nodiscard]] Status Fire(const log::LogEntry& entry) override;

 private:
  std::shared_ptr<log::Sink> w_;
};

// A simpleWriter on standard output.
[[nodiscard]] std::shared_ptr<log::LogHook> newSimpleWriter();

}  // namespace nw::sdk
