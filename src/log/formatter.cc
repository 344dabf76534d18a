/*
 * Turns a log entry into one line of text, either for a console or as a JSON object. The console
 * formatter joins a few chosen parts and cannot fail. The JSON formatter works on a copy of the
 * fields, adds the entry's own keys and writes the values one by one; a double without a JSON form
 * stops it and its error is passed up wrapped. Neither formatter keeps state between calls, apart
 * from the console's colour switch.
 */
#include "log/formatter.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/json_writer.h"
#include "base/platform.h"

namespace nw::log {
namespace {

constexpr char kEsc = '\x1b';

// A double the way JSON encoders commonly write it: the shortest text that
// reads back to the same value, plain notation between 1e-6 and 1e21 and
// exponent notation outside, with a one-digit negative exponent unpadded
// ("1e-7", not "1e-07").
Status AppendJSONDouble(std::string& out, double v) {
  if (std::isnan(v)) return Fail("json: unsupported value: NaN");
  if (std::isinf(v)) return Fail(v > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
  // Large enough for every case, so the error code of to_chars is not checked: plain notation is
  // used only below 1e21, at most 21 digits before the point, and the shortest form needs no more
  // than 17 significant digits.
  char buf[64];
  double a = std::fabs(v);
  // Zero is excluded by name, or it would count as below 1e-6 and come out as "0e+00".
  bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
  auto r = std::to_chars(buf, buf + sizeof buf, v, exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buf, r.ptr);
  if (exponent) {
    size_t n = text.size();
    // For "1e-07" n is 5, so the tests look at "e", "-" and "0" and the zero is erased, giving
    // "1e-7". In "1e-10" the byte at n - 2 is "1" and nothing changes.
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
  }
  out += text;
  return {};
}

// One overload for each kind of value. Only a double can fail.
Status AppendJSONValue(std::string& out, const LogValue& value) {
  struct Visitor {
    std::string& out;
    Status operator()(const std::string& s) const {
      AppendJSONString(out, s);
      return {};
    }
    Status operator()(int64_t v) const {
      out += std::to_string(v);
      return {};
    }
    Status operator()(uint64_t v) const {
      out += std::to_string(v);
      return {};
    }
    Status operator()(bool b) const {
      out += b ? "true" : "false";
      return {};
    }
    Status operator()(double d) const { return AppendJSONDouble(out, d); }
    // Errors are written as their text so the line stays readable.
    Status operator()(const nw::Error& e) const {
      AppendJSONString(out, e.Text());
      return {};
    }
  };
  return std::visit(Visitor{out}, value.value());
}

}  // namespace

Result<std::string> ConsoleFormatter::Format(const LogEntry& entry) {
  std::string line = platform::LocalTimeText(entry.Time());
  line += " [";
  line += getFieldWithDefault(entry.Data(), "logger", "unknown").Natural();
  line += ']';
  // The extra names bring their own leading and trailing space, so a line with extras has two
  // spaces before the level.
  line += getExtraLoggerNameInfo(entry.Data());
  line += ' ';
  line += colorfulLevel(Color, entry.Level());
  line += ": ";
  line += entry.Message();
  // The line is never empty here, so back() is valid even for an empty message.
  if (line.back() != '\n') line += '\n';
  return line;
}

Result<std::string> JSONLogFormatter::Format(const LogEntry& entry) {
  // A copy, since the entry is const and its fields must not gain the keys added here.
  LogFields data = entry.Data();
  // The entry's own keys are written over these three below, so a field of
  // the same name keeps its value under "fields.<name>".
  for (const char* key : {"time", "msg", "level"}) {
    // A field already called "fields.msg" is overwritten when "msg" is moved there.
    auto it = data.find(key);
    if (it != data.end()) data.insert_or_assign(std::string("fields.") + key, it->second);
  }
  data.insert_or_assign("time", platform::LocalTimeText(entry.Time()));
  data.insert_or_assign("msg", entry.Message());
  data.insert_or_assign("level", std::string(LevelName(entry.Level())));

  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : data) {
    if (!first) out += ',';
    first = false;
    AppendJSONString(out, key);
    out += ':';
    // On failure the half-built text is dropped with `out`, so no partial line gets out.
    if (auto st = AppendJSONValue(out, value); !st) {
      return Fail(nw::Errorf("failed to marshal fields to JSON, %w", st.error()));
    }
  }
  out += "}\n";
  return out;
}

std::string colorfulLevel(bool color, LogLevel level) {
  std::string label(LevelName(level));
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!color) return label;
  const char* code = nullptr;
  // Lower numbers are more severe, so this covers panic, fatal and error.
  if (level <= ErrorLevel) {
    code = "[31m";
  } else if (level == WarnLevel) {
    code = "[33m";
  } else {
    return label;
  }
  return std::string(1, kEsc) + code + label + kEsc + "[0m";
}

std::string getExtraLoggerNameInfo(const LogFields& fields) {
  auto it = fields.find("extras");
  if (it == fields.end()) return "";
  std::string extras = it->second.Natural();
  std::string joined;
  for (char c : extras) {
    // Each comma closes one bracket and opens the next, so ",x," becomes " [] [x] [] ".
    if (c == ',') {
      joined += "] [";
    } else {
      joined += c;
    }
  }
  return " [" + joined + "] ";
}

LogValue getFieldWithDefault(const LogFields& fields, std::string_view key, LogValue def) {
  auto it = fields.find(std::string(key));
  if (it == fields.end()) return def;
  return it->second;
}

}  // namespace nw::log
