#pragma once
// The leveled, structured logging facility and the process-wide default
// logger. A BaseLogger holds the settings (output sink, formatter, level,
// hooks by level, exit function); a LogEntry is a logger handle carrying
// fields, and the copy of it that one logged message travels in.

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "log/sink.h"

namespace nw::log {

// A smaller number is more severe; a logger at level L lets an entry through
// when the entry's level is at most L.
enum LogLevel : uint32_t {
  PanicLevel = 0,
  FatalLevel,
  ErrorLevel,
  WarnLevel,
  InfoLevel,
  DebugLevel,
  TraceLevel,
};

// The level's name as JSON lines write it: "panic" ... "trace", "warning" for
// WarnLevel, and "unknown" for a number above TraceLevel.
std::string_view LevelName(LogLevel level);

// One field value: a text, a signed or unsigned 64-bit integer, a bool, a
// double or an error.
class LogValue {
 public:
  using Storage = std::variant<std::string, int64_t, uint64_t, bool, double, nw::Error>;

  LogValue(const char* s) : v_(std::string(s != nullptr ? s : "")) {}
  LogValue(std::string s) : v_(std::move(s)) {}
  LogValue(std::string_view s) : v_(std::string(s)) {}
  LogValue(bool b) : v_(b) {}
  template <std::signed_integral T>
  LogValue(T v) : v_(static_cast<int64_t>(v)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  LogValue(T v) : v_(static_cast<uint64_t>(v)) {}
  template <std::floating_point T>
  LogValue(T v) : v_(static_cast<double>(v)) {}
  LogValue(nw::Error e) : v_(std::move(e)) {}

  const Storage& value() const { return v_; }
  // The text when the value is one, else nullptr.
  const std::string* text() const { return std::get_if<std::string>(&v_); }
  // The value in its natural form (an error: its text; a double as %v prints it).
  std::string Natural() const;

 private:
  Storage v_;
};

// Fields of an entry, by key in ascending byte order.
using LogFields = std::map<std::string, LogValue>;

class LogEntry;
class BaseLogger;
class LogPipeWriter;

// An additional writer, called for every entry of the levels it asks for.
// Abstract: the console/JSON writer, the runtime's plain writer and tests
// implement it.
class LogHook {
 public:
  virtual ~LogHook();
  // The levels this hook wants entries of; read once, when the hook is added.
  virtual std::vector<LogLevel> Levels() const = 0;
  // Handles one entry; an error is reported on standard error by the caller.
  [[nodiscard]] virtual Status Fire(const LogEntry& entry) = 0;
};

// Turns an entry into the bytes of its output line.
class LogFormatter {
 public:
  virtual ~LogFormatter();
  [[nodiscard]] virtual Result<std::string> Format(const LogEntry& entry) = 0;
};

// Hooks registered per level, each list in order of registration.
using LevelHooks = std::map<LogLevel, std::vector<std::shared_ptr<LogHook>>>;

// Line style: every argument in its natural form, always one blank between
// two, no line feed at the end.
std::string SprintlnArgs(std::initializer_list<FmtArg> args);
template <class... A>
std::string Sprintln(const A&... args) {
  return SprintlnArgs({FmtArg(args)...});
}

namespace internal {
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// The print-style message of what a deferred-message function returned: a
// tuple gives one argument per element, anything else is one argument.
template <class R>
std::string SprintResult(const R& r) {
  if constexpr (IsTuple<R>::value) {
    return std::apply([](const auto&... a) { return Sprint(a...); }, r);
  } else {
    return Sprint(r);
  }
}
}  // namespace internal

// The interface through which the program logs. Every message is checked
// against the level before its text is built; the built text goes to the
// virtual LogMessage. Print style joins arguments as nw::Sprint does, printf
// style as nw::Sprintf, line style as Sprintln. The *Fn forms take a function
// returning the arguments (one value or a std::tuple) and call it only when
// the level passes.
class Logger {
 public:
  virtual ~Logger();

  template <class... A>
  void Trace(const A&... args) const {
    Log(TraceLevel, args...);
  }
  template <class... A>
  void Debug(const A&... args) const {
    Log(DebugLevel, args...);
  }
  template <class... A>
  void Info(const A&... args) const {
    Log(InfoLevel, args...);
  }
  template <class... A>
  void Print(const A&... args) const {
    Log(InfoLevel, args...);
  }
  template <class... A>
  void Warn(const A&... args) const {
    Log(WarnLevel, args...);
  }
  template <class... A>
  void Warning(const A&... args) const {
    Log(WarnLevel, args...);
  }
  template <class... A>
  void Error(const A&... args) const {
    Log(ErrorLevel, args...);
  }
  // Writes the entry, then throws PanicException carrying it.
  template <class... A>
  void Panic(const A&... args) const {
    Log(PanicLevel, args...);
  }
  // Logs at fatal level (unless the level drops it), then ends the process
  // with exit code 1 through the exit function (MockLogger: returns instead).
  template <class... A>
  void Fatal(const A&... args) const {
    Log(FatalLevel, args...);
    ExitAfterFatal();
  }

  template <class... A>
  void Tracef(std::string_view f, const A&... args) const {
    Logf(TraceLevel, f, args...);
  }
  template <class... A>
  void Debugf(std::string_view f, const A&... args) const {
    Logf(DebugLevel, f, args...);
  }
  template <class... A>
  void Infof(std::string_view f, const A&... args) const {
    Logf(InfoLevel, f, args...);
  }
  template <class... A>
  void Printf(std::string_view f, const A&... args) const {
    Logf(InfoLevel, f, args...);
  }
  template <class... A>
  void Warnf(std::string_view f, const A&... args) const {
    Logf(WarnLevel, f, args...);
  }
  template <class... A>
  void Warningf(std::string_view f, const A&... args) const {
    Logf(WarnLevel, f, args...);
  }
  template <class... A>
  void Errorf(std::string_view f, const A&... args) const {
    Logf(ErrorLevel, f, args...);
  }
  template <class... A>
  void Panicf(std::string_view f, const A&... args) const {
    Logf(PanicLevel, f, args...);
  }
  template <class... A>
  void Fatalf(std::string_view f, const A&... args) const {
    Logf(FatalLevel, f, args...);
    ExitAfterFatal();
  }

  template <class... A>
  void Traceln(const A&... args) const {
    Logln(TraceLevel, args...);
  }
  template <class... A>
  void Debugln(const A&... args) const {
    Logln(DebugLevel, args...);
  }
  template <class... A>
  void Infoln(const A&... args) const {
    Logln(InfoLevel, args...);
  }
  template <class... A>
  void Println(const A&... args) const {
    Logln(InfoLevel, args...);
  }
  template <class... A>
  void Warnln(const A&... args) const {
    Logln(WarnLevel, args...);
  }
  template <class... A>
  void Warningln(const A&... args) const {
    Logln(WarnLevel, args...);
  }
  template <class... A>
  void Errorln(const A&... args) const {
    Logln(ErrorLevel, args...);
  }
  template <class... A>
  void Panicln(const A&... args) const {
    Logln(PanicLevel, args...);
  }
  // Unlike Fatal, always ends the process through the exit function.
  template <class... A>
  void Fatalln(const A&... args) const {
    Logln(FatalLevel, args...);
    Exit(1);
  }

  template <class F>
  void TraceFn(F&& fn) const {
    LogFn(TraceLevel, fn);
  }
  template <class F>
  void DebugFn(F&& fn) const {
    LogFn(DebugLevel, fn);
  }
  template <class F>
  void InfoFn(F&& fn) const {
    LogFn(InfoLevel, fn);
  }
  template <class F>
  void WarnFn(F&& fn) const {
    LogFn(WarnLevel, fn);
  }
  template <class F>
  void WarningFn(F&& fn) const {
    LogFn(WarnLevel, fn);
  }
  template <class F>
  void ErrorFn(F&& fn) const {
    LogFn(ErrorLevel, fn);
  }
  template <class F>
  void PanicFn(F&& fn) const {
    LogFn(PanicLevel, fn);
  }
  // Calls `fn` whatever the level, then logs at info.
  template <class F>
  void PrintFn(F&& fn) const {
    const auto args = fn();
    if (IsLevelEnabled(InfoLevel)) LogMessage(InfoLevel, internal::SprintResult(args));
  }
  // Always ends the process through the exit function.
  template <class F>
  void FatalFn(F&& fn) const {
    LogFn(FatalLevel, fn);
    Exit(1);
  }

  // At a given level. At fatal level these write only; at panic level they
  // throw PanicException after writing.
  template <class... A>
  void Log(LogLevel level, const A&... args) const {
    if (IsLevelEnabled(level)) LogMessage(level, Sprint(args...));
  }
  template <class... A>
  void Logf(LogLevel level, std::string_view format, const A&... args) const {
    if (IsLevelEnabled(level)) LogMessage(level, Sprintf(format, args...));
  }
  template <class... A>
  void Logln(LogLevel level, const A&... args) const {
    if (IsLevelEnabled(level)) LogMessage(level, Sprintln(args...));
  }
  template <class F>
  void LogFn(LogLevel level, F&& fn) const {
    if (IsLevelEnabled(level)) LogMessage(level, internal::SprintResult(fn()));
  }

  // Whether a message of `level` passes the level check.
  virtual bool IsLevelEnabled(LogLevel level) const = 0;
  // Logs an already built message; callers have done the level check.
  virtual void LogMessage(LogLevel level, std::string message) const = 0;
  // Calls the exit function with `code`; returns only when that function does.
  virtual void Exit(int code) const = 0;

  // A new entry with this logger's base logger and fields plus `key` set to
  // `value` (replacing a field of that key). The receiver is unchanged.
  virtual LogEntry WithField(std::string key, LogValue value) const = 0;
  // The same for several fields at once.
  virtual LogEntry WithFields(const LogFields& fields) const = 0;
  // An entry whose messages carry `time` instead of the time of logging.
  virtual LogEntry WithTime(std::chrono::system_clock::time_point time) const = 0;
  // WithField("error", err).
  LogEntry WithError(const nw::Error& err) const;

 protected:
  // What Fatal and Fatalf do after logging: Exit(1) unless overridden.
  virtual void ExitAfterFatal() const;
};

// A logger handle carrying fields, and the entry a hook or formatter receives.
// Logging through an entry never changes it: each message works on a copy.
class LogEntry final : public Logger {
 public:
  // A handle on `base` (must not be null) carrying `data`.
  explicit LogEntry(std::shared_ptr<BaseLogger> base, LogFields data = {});
  // A finished entry, as hooks and formatters receive one.
  LogEntry(std::shared_ptr<BaseLogger> base, LogFields data, std::chrono::system_clock::time_point time, LogLevel level,
           std::string message);

  BaseLogger& Base() const { return *base_; }
  const std::shared_ptr<BaseLogger>& BasePtr() const { return base_; }
  const LogFields& Data() const { return data_; }
  std::chrono::system_clock::time_point Time() const { return time_; }
  LogLevel Level() const { return level_; }
  const std::string& Message() const { return message_; }

  bool IsLevelEnabled(LogLevel level) const override;
  // Runs hooks for the entry's level, then the base logger's own output; at
  // panic level throws PanicException afterwards.
  void LogMessage(LogLevel level, std::string message) const override;
  void Exit(int code) const override;
  LogEntry WithField(std::string key, LogValue value) const override;
  LogEntry WithFields(const LogFields& fields) const override;
  LogEntry WithTime(std::chrono::system_clock::time_point time) const override;

 private:
  std::shared_ptr<BaseLogger> base_;
  LogFields data_;
  std::chrono::system_clock::time_point time_{};
  bool time_preset_ = false;
  LogLevel level_ = PanicLevel;
  std::string message_;
};

// Thrown by logging at panic level, after the entry has been written.
class PanicException : public std::exception {
 public:
  explicit PanicException(LogEntry entry) : entry_(std::move(entry)) {}
  const LogEntry& Entry() const { return entry_; }
  const char* what() const noexcept override { return entry_.Message().c_str(); }

 private:
  LogEntry entry_;
};

// The facility's logger object, shared by all entries derived from it.
// Settings are guarded by a mutex; the level is atomic; hooks are called
// outside the mutex.
class BaseLogger final : public Logger, public std::enable_shared_from_this<BaseLogger> {
  struct Key {};

 public:
  // Defaults: output standard error, a console formatter without colour, no
  // hooks, level info, exit function platform::ExitProcess.
  static std::shared_ptr<BaseLogger> New();
  explicit BaseLogger(Key);

  // Where the own formatted output goes; must not be null.
  void SetOutput(std::shared_ptr<Sink> out);
  // Formats the own output; must not be null.
  void SetFormatter(std::shared_ptr<LogFormatter> formatter);
  void SetLevel(LogLevel level) { level_.store(level); }
  LogLevel GetLevel() const { return static_cast<LogLevel>(level_.load()); }
  // Registers `hook` under each level its Levels() returns now, after the
  // hooks already registered there.
  void AddHook(const std::shared_ptr<LogHook>& hook);
  // Installs a whole new registry; returns the previous one.
  LevelHooks ReplaceHooks(LevelHooks hooks);
  // The function Exit calls; an empty function means platform::ExitProcess.
  void SetExitFunc(std::function<void(int)> exit_func);

  // The write end of an in-process pipe whose lines are logged at info /
  // at `level` (a number above trace: info). See log/pipe_writer.h.
  std::shared_ptr<LogPipeWriter> Writer();
  std::shared_ptr<LogPipeWriter> WriterLevel(LogLevel level);

  bool IsLevelEnabled(LogLevel level) const override { return level <= GetLevel(); }
  void LogMessage(LogLevel level, std::string message) const override;
  void Exit(int code) const override;
  LogEntry WithField(std::string key, LogValue value) const override;
  LogEntry WithFields(const LogFields& fields) const override;
  LogEntry WithTime(std::chrono::system_clock::time_point time) const override;

  // For LogEntry: a copy of the hooks registered for `level`.
  std::vector<std::shared_ptr<LogHook>> HooksFor(LogLevel level) const;
  // For LogEntry: formats `entry` and writes it to the output sink, reporting
  // a failure on standard error.
  void WriteOwnOutput(const LogEntry& entry);

 private:
  std::shared_ptr<BaseLogger> Self() const;

  mutable std::mutex mu_;
  std::shared_ptr<Sink> out_;
  std::shared_ptr<LogFormatter> formatter_;
  LevelHooks hooks_;
  std::function<void(int)> exit_func_;
  std::atomic<uint32_t> level_{InfoLevel};
};

// Installs a new default logger: a fresh base logger that discards its own
// output, at debug level, with `hooks` added in order, carrying the field
// "logger" = `name`. Must finish before any other thread logs.
void Init(std::string name, const std::vector<std::shared_ptr<LogHook>>& hooks);

// The current default logger: until Init, console lines on standard output
// (colour when it is a console) at info level with the name "default".
Logger& DefaultLogger();

// Installs `l` (not null) as the default logger and returns the previous one;
// for tests.
std::shared_ptr<Logger> ReplaceDefaultLogger(std::shared_ptr<Logger> l);

// The start-up default logger writing to `out`, colour as given; exposed so
// tests can check what the process starts with.
std::shared_ptr<LogEntry> newStartupLogger(std::shared_ptr<Sink> out, bool color);

}  // namespace nw::log
