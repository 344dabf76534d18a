#include "log/sink.h"

#include <mutex>
#include <utility>

#include "base/output.h"

namespace nw::log {
namespace {

// Each write is one entry (a log line) or, for a text stream, a block of
// the program's own text; out:: keeps either from giving the runner a
// command.
class Stream final : public Sink {
 public:
  Stream(out::Stream s, bool text) : stream_(s), text_(text) {}
  Status Write(std::string_view bytes) override {
    return text_ ? out::Text(stream_, bytes) : out::Line(stream_, bytes);
  }

 private:
  out::Stream stream_;
  bool text_;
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

std::shared_ptr<Sink> StdoutSink() { return std::make_shared<Stream>(out::Stream::kStdout, false); }
std::shared_ptr<Sink> StderrSink() { return std::make_shared<Stream>(out::Stream::kStderr, false); }
std::shared_ptr<Sink> StdoutTextSink() { return std::make_shared<Stream>(out::Stream::kStdout, true); }
std::shared_ptr<Sink> StderrTextSink() { return std::make_shared<Stream>(out::Stream::kStderr, true); }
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
