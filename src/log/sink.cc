#include "log/sink.h"

#include <mutex>
#include <utility>

#include "base/platform.h"

namespace nw::log {
namespace {

class StdoutStream final : public Sink {
 public:
  Status Write(std::string_view bytes) override { return platform::WriteStdout(bytes); }
};

class StderrStream final : public Sink {
 public:
  Status Write(std::string_view bytes) override { return platform::WriteStderr(bytes); }
};

class Discard final : public Sink {
 public:
  Status Write(std::string_view) override { return {}; }
};

// The replaceable standard-error sink. Failure lines are rare, so a mutex
// around the pointer costs nothing that matters and keeps a test's
// replacement safe against a hook failing on another thread.
struct StderrSlot {
  std::mutex mu;
  std::shared_ptr<Sink> sink = StderrSink();
};

StderrSlot& Slot() {
  static StderrSlot* slot = new StderrSlot();  // never destroyed: usable during exit
  return *slot;
}

}  // namespace

Sink::~Sink() = default;

std::shared_ptr<Sink> StdoutSink() { return std::make_shared<StdoutStream>(); }
std::shared_ptr<Sink> StderrSink() { return std::make_shared<StderrStream>(); }
std::shared_ptr<Sink> DiscardSink() { return std::make_shared<Discard>(); }

void WriteToStderr(std::string_view bytes) {
  std::shared_ptr<Sink> sink;
  {
    std::lock_guard lock(Slot().mu);
    sink = Slot().sink;
  }
  (void)sink->Write(bytes);
}

std::shared_ptr<Sink> ReplaceStderr(std::shared_ptr<Sink> sink) {
  if (sink == nullptr) sink = StderrSink();
  std::lock_guard lock(Slot().mu);
  return std::exchange(Slot().sink, std::move(sink));
}

}  // namespace nw::log
