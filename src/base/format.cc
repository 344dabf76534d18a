/*
 * Turns a format string and type-erased arguments into text. Sprintf and Errorf both run through
 * Format, which scans the string once and takes one argument per verb; Errorf also hands it a
 * pointer that receives the error to wrap. Mistakes in a format are not reported to the caller but
 * show up inside the output as %! markers, so the message still gets out. Quote and FormatDuration
 * build their texts on their own, and the verbs %q and %v call on them.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/utf8.h"

namespace nw {

namespace {

void AppendInt(std::string& out, int64_t v) {
  char buf[32];
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and ec needs no check.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void AppendUint(std::string& out, uint64_t v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void AppendFloat(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "+Inf" : "-Inf";
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

const char* KindName(const FmtArg& a) {
  switch (a.kind()) {
    case FmtArg::Kind::kText: return "string";
    case FmtArg::Kind::kInt: return "int";
    case FmtArg::Kind::kUint: return "uint";
    case FmtArg::Kind::kBool: return "bool";
    case FmtArg::Kind::kFloat: return "float64";
    case FmtArg::Kind::kError: return "error";
    case FmtArg::Kind::kDuration: return "time.Duration";
    case FmtArg::Kind::kNil: return "nil";
  }
  return "?";
}

void AppendBadVerb(std::string& out, char verb, const FmtArg& a) {
  out += "%!";
  out += verb;
  out += '(';
  out += KindName(a);
  out += '=';
  a.AppendNatural(out);
  out += ')';
}

// Formats into `out`; sets *wrapped to the first %w argument's error.
void Format(std::string& out, std::string_view format, std::initializer_list<FmtArg> args, const Error** wrapped) {
  auto it = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // A verb is the one byte after the percent sign; widths and flags are not parsed, so %5d with
    // 7 gives %!5(int=7) followed by a plain d.
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (it == args.end()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    // Taken before the verb is checked, so a verb that does not fit still uses up its argument and
    // the later ones stay in step.
    const FmtArg& a = *it++;
    switch (verb) {
      case 'v': a.AppendNatural(out); break;
      case 's':
        if (a.kind() == FmtArg::Kind::kText || a.kind() == FmtArg::Kind::kError) {
          a.AppendNatural(out);
        } else {
          AppendBadVerb(out, verb, a);
        }
        break;
      case 'd':
        if (a.kind() == FmtArg::Kind::kInt) {
          AppendInt(out, a.int_value());
        } else if (a.kind() == FmtArg::Kind::kUint) {
          AppendUint(out, a.uint_value());
        } else {
          AppendBadVerb(out, verb, a);
        }
        break;
      case 'q':
        if (a.kind() == FmtArg::Kind::kText) {
          out += Quote(a.text());
        } else if (a.kind() == FmtArg::Kind::kError) {
          out += Quote(a.error()->Text());
        } else {
          AppendBadVerb(out, verb, a);
        }
        break;
      case 'w':
        if (a.kind() == FmtArg::Kind::kError) {
          out += a.error()->Text();
          // A later %w adds its text but not a cause. Sprintf passes null here, which makes %w
          // print the text alone.
          if (wrapped != nullptr && *wrapped == nullptr) *wrapped = a.error();
        } else {
          AppendBadVerb(out, verb, a);
        }
        break;
      default: AppendBadVerb(out, verb, a); break;
    }
  }
  // Arguments left over are listed with their kinds: the format "a" with 1 gives a%!(EXTRA int=1).
  if (it != args.end()) {
    out += "%!(EXTRA ";
    bool first = true;
    for (; it != args.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += KindName(*it);
      out += '=';
      it->AppendNatural(out);
    }
    out += ')';
  }
}

}  // namespace

void FmtArg::AppendNatural(std::string& out) const {
  switch (kind_) {
    case Kind::kText: out += text_; break;
    case Kind::kInt: AppendInt(out, int_); break;
    case Kind::kUint: AppendUint(out, uint_); break;
    // Bools and durations share int_, as 0 or 1 and as a count of nanoseconds; kind_ tells which
    // reading holds.
    case Kind::kBool: out += int_ ? "true" : "false"; break;
    case Kind::kFloat: AppendFloat(out, float_); break;
    case Kind::kError: out += error_->Text(); break;
    case Kind::kDuration: out += FormatDuration(std::chrono::nanoseconds(int_)); break;
    case Kind::kNil: out += "<nil>"; break;
  }
}

std::string SprintfArgs(std::string_view format, std::initializer_list<FmtArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  Format(out, format, args, nullptr);
  return out;
}

std::string SprintArgs(std::initializer_list<FmtArg> args) {
  std::string out;
  const FmtArg* prev = nullptr;
  for (const FmtArg& a : args) {
    // An error counts as no text here although it prints one, so an error next to true gets a
    // blank.
    if (prev != nullptr && prev->kind() != FmtArg::Kind::kText && a.kind() != FmtArg::Kind::kText) {
      out += ' ';
    }
    a.AppendNatural(out);
    prev = &a;
  }
  return out;
}

Error ErrorfArgs(std::string_view format, std::initializer_list<FmtArg> args) {
  std::string out;
  const Error* wrapped = nullptr;
  Format(out, format, args, &wrapped);
  // wrapped points at the caller's own error, which may be gone soon after the call; WithCause
  // copies it, so the new error does not depend on it.
  if (wrapped != nullptr) return Error::WithCause(std::move(out), *wrapped);
  return Error(std::move(out));
}

std::string Quote(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t cp = 0;
    // On failure just one byte is escaped and decoding starts afresh at the next, so a single bad
    // byte cannot swallow the good text behind it.
    if (!utf8::Decode(s.substr(i), &cp, &len)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
      continue;
    }
    if (utf8::IsPrintable(cp)) {
      out.append(s.substr(i, len));
    } else if (cp < 0x10000) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
      out += buf;
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string FormatDuration(std::chrono::nanoseconds d) {
  // The short form of durations: 0s, 1.5µs, 500ms, 2s, 1m30s, 2h0m0s.
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  bool neg = ns < 0;
  // The lowest int64_t has no positive counterpart, so 1 is added before negating and again after,
  // unsigned: -5 becomes 4, then 5.
  uint64_t u = neg ? static_cast<uint64_t>(-(ns + 1)) + 1 : static_cast<uint64_t>(ns);
  std::string out;
  // Writes v / unit as a decimal without rounding. unit must be a power of ten, as each step of p
  // picks one digit: 1500 over 1000 gives 1, then the digits 500, trimmed to 1.5.
  auto frac = [](uint64_t v, uint64_t unit) {
    std::string s = std::to_string(v / unit);
    uint64_t rem = v % unit;
    if (rem != 0) {
      std::string f;
      for (uint64_t p = unit / 10; p > 0; p /= 10) {
        f += static_cast<char>('0' + (rem / p) % 10);
      }
      while (!f.empty() && f.back() == '0') f.pop_back();
      s += '.';
      s += f;
    }
    return s;
  };
  if (u < 1000) {
    out = std::to_string(u) + "ns";
  } else if (u < 1000000) {
    out = frac(u, 1000) + "\xc2\xb5s";
  } else if (u < 1000000000) {
    out = frac(u, 1000000) + "ms";
  } else {
    uint64_t secs = u / 1000000000;
    uint64_t sub = u % 1000000000;
    uint64_t h = secs / 3600, m = (secs / 60) % 60, s = secs % 60;
    // Seconds and the rest are joined again in nanoseconds so that one frac call prints both; the
    // sum stays below 60000000000. 90s splits into m = 1 and s = 30, giving 1m30s.
    std::string sec = frac(s * 1000000000 + sub, 1000000000) + "s";
    if (h > 0) {
      out = std::to_string(h) + "h" + std::to_string(m) + "m" + sec;
    } else if (m > 0) {
      out = std::to_string(m) + "m" + sec;
    } else {
      out = sec;
    }
  }
  return neg ? "-" + out : out;
}

}  // namespace nw
