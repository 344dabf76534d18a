#pragma once
// The two line formats: console lines ("<time> [<logger>] LEVEL: message")
// and JSON lines (one object per line).

#include <string>
#include <string_view>

#include "log/logger.h"

namespace nw::log {

// Console lines: "%s [%s]%s %s: %s" with the time text, the "logger" field
// (or "unknown"), the extra names, the level label and the message, then a
// line feed unless the message already ends with one. Never fails. Other
// fields are not shown.
class ConsoleFormatter final : public LogFormatter {
 public:
  explicit ConsoleFormatter(bool color = false) : Color(color) {}
  Result<std::string> Format(const LogEntry& entry) override;

  // Whether level labels get colour escape sequences.
  bool Color;
};

// JSON lines: the entry's fields (an error as its text; "time", "msg" and
// "level" moved to "fields.<name>"), plus "time", "msg" and the lower-case
// "level", keys in byte order, compact, HTML-safe escaping, then a line feed.
// Fails with "failed to marshal fields to JSON, ..." for a value with no JSON
// form (a NaN or infinite double).
class JSONLogFormatter final : public LogFormatter {
 public:
  Result<std::string> Format(const LogEntry& entry) override;
};

// The upper-case level label ("WARNING", "UNKNOWN" above trace); with
// `color`, red for panic/fatal/error and yellow for warn.
std::string colorfulLevel(bool color, LogLevel level);

// " [a] [b] " for an "extras" field "a,b" (split at every comma, empty parts
// kept); empty text when there is no "extras" field.
std::string getExtraLoggerNameInfo(const LogFields& fields);

// The value under `key` whatever it is, or `def` when the key is absent.
LogValue getFieldWithDefault(const LogFields& fields, std::string_view key, LogValue def);

}  // namespace nw::log
