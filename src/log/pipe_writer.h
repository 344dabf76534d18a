#pragma once
// A writable stream whose lines are logged: bytes written to it are split at
// line feeds by a background thread and each line is logged print style.

#include <memory>
#include <optional>
#include <string_view>

#include "log/logger.h"
#include "log/sink.h"

namespace nw::log {

// The write end of an in-process pipe. Lines are cut at a line feed (a "\r"
// before it is dropped) and are at most 64 KiB: a longer line is logged in
// 64 KiB pieces. Writes do not wait for the reader.
class LogPipeWriter final : public Sink {
 public:
  struct State;
  LogPipeWriter(std::shared_ptr<State> state, LogEntry entry, LogLevel level);
  // Closes the pipe and waits for the reader thread.
  ~LogPipeWriter() override;
  LogPipeWriter(const LogPipeWriter&) = delete;
  LogPipeWriter& operator=(const LogPipeWriter&) = delete;

  // Queues the bytes; fails with "io: read/write on closed pipe" once closed.
  Status Write(std::string_view bytes) override;
  // Ends the input: the reader logs what is left (a last unterminated line)
  // and stops. Returns when everything written has been logged.
  void Close();
  // As Close, then the reader logs "Error while reading from Writer: <err>"
  // at error level.
  void CloseWithError(nw::Error err);

 private:
  void Finish(std::optional<nw::Error> err);
  std::shared_ptr<State> state_;
};

// A pipe writer whose lines go to `entry` at `level`; a level above trace
// logs at info. Logging at fatal level does not end the process, and at panic
// level the reader writes the line and drops the exception (it cannot reach
// the writer's thread).
std::shared_ptr<LogPipeWriter> NewLogPipeWriter(LogEntry entry, LogLevel level);

}  // namespace nw::log
