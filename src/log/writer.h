#pragma once
// The console and JSON writer: a hook that formats every entry of its levels
// and writes it to an output stream in one write.

#include <memory>

#include "log/logger.h"
#include "log/sink.h"

namespace nw::log {

// The console writer on standard output for the levels up to `level`
// (console lines, coloured when standard output is a console at this moment),
// or the JSON writer when `jsonLog` is set.
std::shared_ptr<LogHook> NewConsoleWriter(LogLevel level, bool jsonLog);

// The same writer on `w` with the colour decision given. Fire returns the
// formatter's error (writing nothing) or the write's error.
std::shared_ptr<LogHook> newWriter(LogLevel level, bool jsonLog, std::shared_ptr<Sink> w, bool color);

}  // namespace nw::log
