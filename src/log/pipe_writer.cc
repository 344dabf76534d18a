/*
 * Turns a byte stream into log entries with one reader thread per pipe. Write appends to
 * State::pending under the mutex and wakes ReadLines, which takes off one line at a time and logs
 * it with the mutex released. Finish marks the pipe closed and joins the reader, so what was
 * accepted before closing is logged by the time it returns.
 */
#include "log/pipe_writer.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace nw::log {
namespace {

constexpr size_t kMaxLine = size_t{64} * 1024;

}  // namespace

struct LogPipeWriter::State {
  std::mutex mu;
  std::condition_variable cv;
  std::string pending;  // written, not yet logged
  bool closed = false;
  std::optional<nw::Error> close_error;
  std::thread reader;
};

namespace {

// Takes the next complete line (or 64 KiB piece) off `pending`, if any.
std::optional<std::string> NextLine(std::string& pending) {
  size_t nl = pending.find('\n');
  // A feed at index 65536 still ends a full-size line. A later one is left to the cut below: 70000
  // bytes and a feed give a piece of 65536 and a line of 4464.
  if (nl != std::string::npos && nl <= kMaxLine) {
    std::string line = pending.substr(0, nl);
    pending.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  if (pending.size() >= kMaxLine) {
    std::string piece = pending.substr(0, kMaxLine);
    pending.erase(0, kMaxLine);
    return piece;
  }
  return std::nullopt;
}

// An exception leaving the reader's thread function would call std::terminate.
void LogLine(LogEntry& entry, LogLevel level, const std::string& line) {
  try {
    entry.Log(level, line);
  } catch (const PanicException&) {  // NOLINT(bugprone-empty-catch)
    // The line has been written; a panic cannot travel to the writer's thread.
  }
}

void ReadLines(LogPipeWriter::State& st, LogEntry entry, LogLevel level) {
  std::unique_lock lock(st.mu);
  for (;;) {
    // Unless the pipe is closed, each wake condition guarantees that NextLine finds something, so
    // the loop does not spin.
    st.cv.wait(
        lock, [&] { return st.closed || st.pending.find('\n') != std::string::npos || st.pending.size() >= kMaxLine; });
    while (std::optional<std::string> line = NextLine(st.pending)) {
      // Logging runs unlocked so that writers can go on appending; NextLine then looks at pending
      // afresh under the lock.
      lock.unlock();
      LogLine(entry, level, *line);
      lock.lock();
    }
    if (!st.closed) continue;
    // No line feed is left here and fewer than 64 KiB remain. Write refuses bytes once closed is
    // set, so nothing can follow this rest.
    std::string rest = std::move(st.pending);
    st.pending.clear();
    std::optional<nw::Error> err = st.close_error;
    lock.unlock();
    if (!rest.empty()) {
      if (rest.back() == '\r') rest.pop_back();
      LogLine(entry, level, rest);
    }
    if (err) entry.Errorf("Error while reading from Writer: %s", *err);
    return;
  }
}

}  // namespace

LogPipeWriter::LogPipeWriter(std::shared_ptr<State> state, LogEntry entry, LogLevel level) : state_(std::move(state)) {
  if (level > TraceLevel) level = InfoLevel;
  // The thread keeps a plain pointer; this holds because the destructor joins it before state_ is
  // released.
  State* st = state_.get();
  state_->reader = std::thread([st, entry = std::move(entry), level] { ReadLines(*st, entry, level); });
}

LogPipeWriter::~LogPipeWriter() { Close(); }

Status LogPipeWriter::Write(std::string_view bytes) {
  {
    std::lock_guard lock(state_->mu);
    if (state_->closed) return Fail("io: read/write on closed pipe");
    state_->pending.append(bytes);
  }
  state_->cv.notify_one();
  return {};
}

void LogPipeWriter::Close() { Finish(std::nullopt); }

void LogPipeWriter::CloseWithError(nw::Error err) { Finish(std::move(err)); }

void LogPipeWriter::Finish(std::optional<nw::Error> err) {
  {
    std::lock_guard lock(state_->mu);
    // The first close decides the error; a later CloseWithError does not add one.
    if (!state_->closed) {
      state_->closed = true;
      state_->close_error = std::move(err);
    }
  }
  state_->cv.notify_one();
  // After a first close the thread is no longer joinable, so closing again, as the destructor
  // does, skips the join.
  if (state_->reader.joinable()) state_->reader.join();
}

std::shared_ptr<LogPipeWriter> NewLogPipeWriter(LogEntry entry, LogLevel level) {
  return std::make_shared<LogPipeWriter>(std::make_shared<LogPipeWriter::State>(), std::move(entry), level);
}

}  // namespace nw::log
