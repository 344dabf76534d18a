/*
 * Carries a message from a logger to its hooks and output. A LogEntry holds fields and a shared
 * BaseLogger, which owns the settings, hooks and sink behind one mutex. Each message, whichever of
 * the two it starts from, ends in LogEntry::LogMessage, which stamps a copy, fires the hooks for
 * the level and then writes the logger's own line. The default logger is an entry in a
 * process-wide slot: it starts on standard output, and Init swaps in one whose output goes to
 * hooks alone.
 */
#include "log/logger.h"

#include <utility>

#include "base/platform.h"
#include "log/formatter.h"
#include "log/pipe_writer.h"

namespace nw::log {
namespace {

// The default logger slot. Init replaces it without synchronisation beyond
// the pointer itself: set-up finishes before anything else logs.
std::shared_ptr<Logger>& DefaultSlot() {
  // Built on first use, so messages logged before Init still have a logger to go to. The reference
  // returned lets callers replace the pointer itself.
  static std::shared_ptr<Logger> slot = newStartupLogger(StdoutSink(), platform::StdoutIsConsole());
  return slot;
}

}  // namespace

std::string_view LevelName(LogLevel level) {
  switch (level) {
    case PanicLevel: return "panic";
    case FatalLevel: return "fatal";
    case ErrorLevel: return "error";
    case WarnLevel: return "warning";
    case InfoLevel: return "info";
    case DebugLevel: return "debug";
    case TraceLevel: return "trace";
  }
  return "unknown";
}

std::string LogValue::Natural() const {
  std::string out;
  std::visit([&](const auto& v) { FmtArg(v).AppendNatural(out); }, v_);
  return out;
}

// Puts a space between all arguments, strings included, and adds no line feed: "a", "b", 1 gives
// "a b 1".
std::string SprintlnArgs(std::initializer_list<FmtArg> args) {
  std::string out;
  bool first = true;
  for (const FmtArg& a : args) {
    if (!first) out += ' ';
    first = false;
    a.AppendNatural(out);
  }
  return out;
}

LogHook::~LogHook() = default;
LogFormatter::~LogFormatter() = default;
Logger::~Logger() = default;

LogEntry Logger::WithError(const nw::Error& err) const { return WithField("error", err); }

void Logger::ExitAfterFatal() const { Exit(1); }

// ---- LogEntry ----

LogEntry::LogEntry(std::shared_ptr<BaseLogger> base, LogFields data) : base_(std::move(base)), data_(std::move(data)) {}

// Marks the time as preset, so logging through this entry keeps it instead of taking the clock.
LogEntry::LogEntry(std::shared_ptr<BaseLogger> base, LogFields data, std::chrono::system_clock::time_point time,
                   LogLevel level, std::string message)
    : base_(std::move(base)),
      data_(std::move(data)),
      time_(time),
      time_preset_(true),
      level_(level),
      message_(std::move(message)) {}

bool LogEntry::IsLevelEnabled(LogLevel level) const { return base_->IsLevelEnabled(level); }

// The level is not tested here, so a call reaches hooks and output even when IsLevelEnabled would
// say no. The entry itself stays unchanged and can be used for further messages.
void LogEntry::LogMessage(LogLevel level, std::string message) const {
  LogEntry copy(base_, data_, time_preset_ ? time_ : std::chrono::system_clock::now(), level, std::move(message));

  // The registry is copied under the mutex and the hooks run outside it, so a
  // slow hook never blocks settings changes or other threads' own output.
  for (const auto& hook : base_->HooksFor(level)) {
    if (auto st = hook->Fire(copy); !st) {
      // Goes straight to standard error, since logging the failure would fire the same hook again.
      // The break skips the later hooks, but the logger's own output is still written.
      WriteToStderr(Sprintf("Failed to fire hook: %v\n", st.error()));
      break;
    }
  }
  base_->WriteOwnOutput(copy);
  // Thrown last, so the message is already out when the stack unwinds. A fatal message does not
  // end the process here; that is left to ExitAfterFatal.
  if (level <= PanicLevel) throw PanicException(std::move(copy));
}

void LogEntry::Exit(int code) const { base_->Exit(code); }

// Returns a changed copy, so an entry can serve as the base for several others without their
// fields mixing. A field with the same key is replaced.
LogEntry LogEntry::WithField(std::string key, LogValue value) const {
  LogEntry e = *this;
  e.data_.insert_or_assign(std::move(key), std::move(value));
  return e;
}

LogEntry LogEntry::WithFields(const LogFields& fields) const {
  LogEntry e = *this;
  for (const auto& [k, v] : fields) e.data_.insert_or_assign(k, v);
  return e;
}

LogEntry LogEntry::WithTime(std::chrono::system_clock::time_point time) const {
  LogEntry e = *this;
  e.time_ = time;
  e.time_preset_ = true;
  return e;
}

// ---- BaseLogger ----

std::shared_ptr<BaseLogger> BaseLogger::New() { return std::make_shared<BaseLogger>(Key{}); }

BaseLogger::BaseLogger(Key)
    : out_(StderrSink()), formatter_(std::make_shared<ConsoleFormatter>()), exit_func_(platform::ExitProcess) {}

// Must not be null, because WriteOwnOutput uses the sink without a check; the same holds for the
// formatter.
void BaseLogger::SetOutput(std::shared_ptr<Sink> out) {
  std::lock_guard lock(mu_);
  out_ = std::move(out);
}

void BaseLogger::SetFormatter(std::shared_ptr<LogFormatter> formatter) {
  std::lock_guard lock(mu_);
  formatter_ = std::move(formatter);
}

void BaseLogger::AddHook(const std::shared_ptr<LogHook>& hook) {
  // Asked before the lock is taken, so the hook's own code does not run under the mutex. Adding a
  // hook twice makes it fire twice.
  std::vector<LogLevel> levels = hook->Levels();
  std::lock_guard lock(mu_);
  for (LogLevel l : levels) hooks_[l].push_back(hook);
}

LevelHooks BaseLogger::ReplaceHooks(LevelHooks hooks) {
  std::lock_guard lock(mu_);
  return std::exchange(hooks_, std::move(hooks));
}

void BaseLogger::SetExitFunc(std::function<void(int)> exit_func) {
  std::lock_guard lock(mu_);
  exit_func_ = std::move(exit_func);
}

std::shared_ptr<LogPipeWriter> BaseLogger::Writer() { return WriterLevel(InfoLevel); }

std::shared_ptr<LogPipeWriter> BaseLogger::WriterLevel(LogLevel level) {
  return NewLogPipeWriter(LogEntry(Self()), level);
}

void BaseLogger::LogMessage(LogLevel level, std::string message) const {
  LogEntry(Self()).LogMessage(level, std::move(message));
}

void BaseLogger::Exit(int code) const {
  // Copied under the lock and called after it, so an exit function may change settings or log
  // through this logger without waiting for a mutex its own thread holds.
  std::function<void(int)> f;
  {
    std::lock_guard lock(mu_);
    f = exit_func_;
  }
  // An empty exit function falls back to the platform's exit, which must not return: calling an
  // empty std::function throws std::bad_function_call.
  if (!f) platform::ExitProcess(code);
  f(code);
}

LogEntry BaseLogger::WithField(std::string key, LogValue value) const {
  return LogEntry(Self()).WithField(std::move(key), std::move(value));
}

LogEntry BaseLogger::WithFields(const LogFields& fields) const { return LogEntry(Self(), fields); }

LogEntry BaseLogger::WithTime(std::chrono::system_clock::time_point time) const {
  return LogEntry(Self()).WithTime(time);
}

// Returns a copy whose shared pointers keep the hooks alive while they run, even if ReplaceHooks
// drops them meanwhile.
std::vector<std::shared_ptr<LogHook>> BaseLogger::HooksFor(LogLevel level) const {
  std::lock_guard lock(mu_);
  auto it = hooks_.find(level);
  if (it == hooks_.end()) return {};
  return it->second;
}

void BaseLogger::WriteOwnOutput(const LogEntry& entry) {
  // Held across formatting and writing, so lines from several threads do not mix. A formatter or
  // sink must therefore not log through the same logger, which would ask for this mutex again.
  std::lock_guard lock(mu_);
  Result<std::string> line = formatter_->Format(entry);
  if (!line) {
    WriteToStderr(Sprintf("Failed to obtain reader, %v\n", line.error()));
    return;
  }
  if (auto st = out_->Write(*line); !st) {
    WriteToStderr(Sprintf("Failed to write to log, %v\n", st.error()));
  }
}

// Works only while a shared_ptr owns the logger, which New ensures. The const is cast away because
// an entry keeps a non-const pointer, even when a const method creates it.
std::shared_ptr<BaseLogger> BaseLogger::Self() const { return std::const_pointer_cast<BaseLogger>(shared_from_this()); }

// ---- default logger ----

std::shared_ptr<LogEntry> newStartupLogger(std::shared_ptr<Sink> out, bool color) {
  std::shared_ptr<BaseLogger> base = BaseLogger::New();
  base->SetOutput(std::move(out));
  base->SetFormatter(std::make_shared<ConsoleFormatter>(color));
  return std::make_shared<LogEntry>(base->WithField("logger", "default"));
}

void Init(std::string name, const std::vector<std::shared_ptr<LogHook>>& hooks) {
  std::shared_ptr<BaseLogger> base = BaseLogger::New();
  // The logger's own lines are thrown away, so with no hooks given nothing is shown at all.
  base->SetOutput(DiscardSink());
  base->SetLevel(DebugLevel);
  for (const auto& hook : hooks) base->AddHook(hook);
  // Assigned last, once output, level and hooks are in place, so the slot never holds a
  // half-configured logger.
  DefaultSlot() = std::make_shared<LogEntry>(base->WithField("logger", std::move(name)));
}

// The reference is good until Init or ReplaceDefaultLogger changes the slot, unless something else
// still owns that logger.
Logger& DefaultLogger() { return *DefaultSlot(); }

// Hands back the previous logger so that a caller can restore it later. `l` must not be null,
// since DefaultLogger dereferences the slot.
std::shared_ptr<Logger> ReplaceDefaultLogger(std::shared_ptr<Logger> l) {
  return std::exchange(DefaultSlot(), std::move(l));
}

}  // namespace nw::log
