#pragma once
// Package-level logging: each call goes to the default logger current at the
// moment of the call (see DefaultLogger and Init in log/logger.h).
// Inside namespace nw::log, the function Error hides the type nw::Error:
// write nw::Error for the type there.

#include <array>
#include <string_view>

#include "log/logger.h"

namespace nw::log {

// All seven levels in ascending number order, panic first.
inline constexpr std::array<LogLevel, 7> AllLevels = {PanicLevel, FatalLevel, ErrorLevel, WarnLevel,
                                                      InfoLevel,  DebugLevel, TraceLevel};

// printf style at debug level.
template <class... A>
void Debugf(std::string_view format, const A&... args) {
  DefaultLogger().Debugf(format, args...);
}

// Print style at info level.
template <class... A>
void Info(const A&... args) {
  DefaultLogger().Info(args...);
}

// printf style at info level.
template <class... A>
void Infof(std::string_view format, const A&... args) {
  DefaultLogger().Infof(format, args...);
}

// Print style at warn level.
template <class... A>
void Warn(const A&... args) {
  DefaultLogger().Warn(args...);
}

// printf style at warn level.
template <class... A>
void Warnf(std::string_view format, const A&... args) {
  DefaultLogger().Warnf(format, args...);
}

// Print style at error level.
template <class... A>
void Error(const A&... args) {
  DefaultLogger().Error(args...);
}

// printf style at error level.
template <class... A>
void Errorf(std::string_view format, const A&... args) {
  DefaultLogger().Errorf(format, args...);
}

}  // namespace nw::log
