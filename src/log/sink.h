#pragma once
// Output byte streams of the logging layer: where formatted lines go, and
// where the layer reports its own failures.

#include <memory>
#include <string_view>

#include "base/error.h"

namespace nw::log {

// A byte stream that receives whole formatted entries. Abstract so tests can
// capture the bytes or make writes fail.
class Sink {
 public:
  virtual ~Sink();
  // Writes all of `bytes` in one call; an error when the stream refuses them.
  [[nodiscard]] virtual Status Write(std::string_view bytes) = 0;
};

// The process's standard output / standard error (unbuffered writes), each
// write one log entry.
std::shared_ptr<Sink> StdoutSink();
std::shared_ptr<Sink> StderrSink();
// The same for blocks of the program's own text of several lines (usage
// texts, the model).
std::shared_ptr<Sink> StdoutTextSink();
std::shared_ptr<Sink> StderrTextSink();
// A sink that accepts and drops everything; never fails.
std::shared_ptr<Sink> DiscardSink();

// Writes one failure line of the logging layer ("Failed to fire hook: ...")
// to the current standard-error sink; a failure of that write is ignored.
void WriteToStderr(std::string_view bytes);

// Replaces the sink that WriteToStderr uses (standard error at start) and
// returns the previous one; for tests. Passing nullptr restores standard error.
std::shared_ptr<Sink> ReplaceStderr(std::shared_ptr<Sink> sink);

}  // namespace nw::log
