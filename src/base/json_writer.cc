/*
 * Turns values into JSON text. The shape-driven path walks a value recursively, choosing by the
 * kind of its shape and appending to one string, which is emptied into the sink from time to time
 * when there is one. Strings and keys share one escaping routine, and raw values go through a
 * re-writer that validates them before it copies their tokens. The builder at the end needs no
 * shapes: it places commas from a stack with one flag per open container, so its Begin and End
 * calls must pair up.
 */
#include "base/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/utf8.h"

namespace nw {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// A line feed and the indentation of `depth`, in one append for the usual
// depths.
void Newline(std::string& out, int depth) {
  static constexpr std::string_view kBreak =
      "\n                                                                ";  // 32 levels
  // Two blanks per level: depth 3 gives n = 7, a line feed and six blanks.
  size_t n = 1 + static_cast<size_t>(depth) * 2;
  if (n <= kBreak.size()) {
    out.append(kBreak.substr(0, n));
    return;
  }
  out += '\n';
  out.append(n - 1, ' ');
}

// Decides what counts as empty for omitted and null-when-empty fields. `v` must point to the C++
// type that the kind implies, since the casts are unchecked. A record is never empty, even with
// all its fields zero, and an optional that holds a zero is not empty either, because only its
// presence counts.
bool IsEmptyValue(const Shape& s, const void* v) {
  switch (s.kind) {
    case ShapeKind::kScalar:
      switch (s.scalar) {
        case ScalarKind::kText: return static_cast<const std::string*>(v)->empty();
        case ScalarKind::kInt: return *static_cast<const int64_t*>(v) == 0;
        case ScalarKind::kBool: return !*static_cast<const bool*>(v);
        case ScalarKind::kFloat: return *static_cast<const double*>(v) == 0;
      }
      return false;
    case ShapeKind::kRecord: return false;
    case ShapeKind::kList: return s.list_size(v) == 0;
    case ShapeKind::kOptional: return s.opt_get(v) == nullptr;
    case ShapeKind::kMap: return s.map_size(v) == 0;
    case ShapeKind::kRaw: return static_cast<const RawJSON*>(v)->text.empty();
  }
  return false;
}

class Writer {
 public:
  // With a sink, the text is handed on in pieces of about kChunk bytes as it
  // is produced; without one it all stays in `out`.
  Writer(std::string& out, JsonStyle style, const JsonSink* sink = nullptr)
      : out_(out), indent_(style == JsonStyle::kIndented), sink_(sink) {}

  // The buffer is cleared even when the sink fails; the error then travels up and ends the walk.
  Status Flush() {
    if (sink_ == nullptr || out_.empty()) return {};
    Status st = (*sink_)(out_);
    out_.clear();
    return st;
  }

  // Appends one value at the current position. `depth` is the level of the line the value starts
  // on, so children are laid out at depth + 1 and the closing bracket returns to `depth`. After a
  // failure the buffer still holds the part written so far.
  Status Value(const Shape& s, const void* v, int depth) {
    switch (s.kind) {
      case ShapeKind::kScalar: Scalar(s, v); return {};
      case ShapeKind::kRecord: return Record(s.record(), v, depth);
      case ShapeKind::kList: {
        size_t n = s.list_size(v);
        if (n == 0) {
          // Only a shape that supplies is_null can tell a null list from an empty one; without it
          // the result is "[]".
          out_ += s.is_null != nullptr && s.is_null(v) ? "null" : "[]";
          return {};
        }
        out_ += '[';
        for (size_t i = 0; i < n; ++i) {
          if (i > 0) out_ += ',';
          if (indent_) Newline(out_, depth + 1);
          if (auto st = Value(*s.elem, s.list_at(v, i), depth + 1); !st) return st;
          if (auto st = MaybeFlush(); !st) return st;
        }
        if (indent_) Newline(out_, depth);
        out_ += ']';
        return {};
      }
      case ShapeKind::kOptional: {
        const void* target = s.opt_get(v);
        if (target == nullptr) {
          out_ += "null";
          return {};
        }
        // An optional adds no brackets of its own, so its target keeps the same depth.
        return Value(*s.elem, target, depth);
      }
      case ShapeKind::kMap: {
        if (s.map_size(v) == 0) {
          out_ += s.is_null != nullptr && s.is_null(v) ? "null" : "{}";
          return {};
        }
        out_ += '{';
        bool first = true;
        Status st;
        s.map_each(v, [&](const std::string& key, const void* value) {
          // The callback returns nothing and so cannot end the iteration; after the first error
          // the remaining entries are passed over without output.
          if (!st) return;
          if (!first) out_ += ',';
          first = false;
          if (indent_) Newline(out_, depth + 1);
          Key(key);
          st = Value(*s.elem, value, depth + 1);
          if (st) st = MaybeFlush();
        });
        if (!st) return st;
        if (indent_) Newline(out_, depth);
        out_ += '}';
        return {};
      }
      case ShapeKind::kRaw: {
        const std::string& text = static_cast<const RawJSON*>(v)->text;
        // An empty text is no JSON value, so it is written as null before validation could reject
        // it.
        if (text.empty()) {
          out_ += "null";
          return {};
        }
        return AppendReformattedJSON(out_, text, indent_ ? JsonStyle::kIndented : JsonStyle::kCompact, depth);
      }
    }
    return {};
  }

 private:
  // 262144 bytes. The size is tested only after a list element or map entry, so a piece can be
  // larger, for example when one element holds a very long string.
  static constexpr size_t kChunk = 1 << 18;

  Status MaybeFlush() {
    if (sink_ == nullptr || out_.size() < kChunk) return {};
    return Flush();
  }

  void Key(std::string_view key) {
    AppendJSONString(out_, key);
    out_ += indent_ ? ": " : ":";
  }

  void Scalar(const Shape& s, const void* v) {
    switch (s.scalar) {
      case ScalarKind::kText: AppendJSONString(out_, *static_cast<const std::string*>(v)); break;
      case ScalarKind::kInt: {
        char buf[24];
        // The longest int64_t, the minimum value, takes 20 characters, so the conversion cannot
        // fail and `ec` is not looked at.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *static_cast<const int64_t*>(v));
        out_.append(buf, end);
        break;
      }
      case ScalarKind::kBool: out_ += *static_cast<const bool*>(v) ? "true" : "false"; break;
      case ScalarKind::kFloat: {
        double d = *static_cast<const double*>(v);
        // JSON has no spelling for NaN or the infinities.
        if (!std::isfinite(d)) {
          out_ += "null";
          break;
        }
        char buf[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double: 0.1 stays "0.1".
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
        out_.append(buf, end);
        break;
      }
    }
  }

  Status Record(const RecordDescriptor& d, const void* v, int depth) {
    bool first = true;
    out_ += '{';
    for (const FieldDescriptor& f : d.fields) {
      std::string_view key = f.JSONKey();
      if (key.empty()) continue;
      const void* fv = f.Get(v);
      // Tested before the comma is written, so a left-out field leaves no stray separator.
      if (f.OmitEmpty() && IsEmptyValue(*f.shape, fv)) continue;
      if (!first) out_ += ',';
      first = false;
      if (indent_) Newline(out_, depth + 1);
      Key(key);
      // Replaces the "[]" or "{}" that Value could write. Omission was decided above and therefore
      // wins when a field asks for both.
      if (f.null_when_empty && (f.shape->kind == ShapeKind::kList || f.shape->kind == ShapeKind::kMap) &&
          IsEmptyValue(*f.shape, fv)) {
        out_ += "null";
        continue;
      }
      if (auto st = Value(*f.shape, fv, depth + 1); !st) return st;
    }
    // When no field was written, the braces stay together as "{}".
    if (!first && indent_) Newline(out_, depth);
    out_ += '}';
    return {};
  }

  std::string& out_;
  bool indent_;
  const JsonSink* sink_;
};

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether any of the eight bytes at `p` is one that a JSON text may not hold
// as it is: a control character, ", \\, <, > or &, or a byte of a multi-byte
// character (which needs checking). Bitwise tests on the word at once.
bool NeedsCare(const char* p) {
  uint64_t w;
  // memcpy allows any alignment, but all eight bytes must be readable.
  std::memcpy(&w, p, sizeof w);
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  // Nonzero exactly when some byte of x is zero.
  auto zero_byte = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  uint64_t ascii = ~w & kHigh;  // bytes below 0x80
  uint64_t care = w & kHigh;
  // Bytes below 0x20 wrap round and set their high bit: 0x0A - 0x20 gives 0xEA, while 'A' gives
  // 0x21. A borrow can disturb the next byte, but only from a byte that is itself flagged, so the
  // yes-or-no answer holds.
  care |= (w - kOnes * 0x20) & ascii;  // below 0x20
  care |= zero_byte(w ^ (kOnes * '"')) | zero_byte(w ^ (kOnes * '\\'));
  care |= zero_byte(w ^ (kOnes * '<')) | zero_byte(w ^ (kOnes * '>')) | zero_byte(w ^ (kOnes * '&'));
  return care != 0;
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  size_t start = 0;  // beginning of the run of bytes copied as they are
  // Copies the pending run but does not move `start`; each escaping branch must set it past the
  // replaced bytes, or they would be copied again.
  auto flush = [&] { out.append(s.data() + start, i - start); };
  while (i < s.size()) {
    // Most texts are long runs of plain ASCII: pass over them eight bytes at a
    // time, one byte at a time only where a word holds something to look at.
    while (i + 8 <= s.size() && !NeedsCare(s.data() + i)) i += 8;
    // The fast loop may have consumed the whole rest, and s[i] would then lie past the end.
    if (i >= s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      char32_t cp;
      size_t len;
      if (!utf8::Decode(s.substr(i), &cp, &len)) {
        flush();
        out += "\\ufffd";
        // Only one byte is skipped, so decoding is tried afresh at the very next byte.
        ++i;
        start = i;
        continue;
      }
      if (cp == 0x2028 || cp == 0x2029) {
        flush();
        out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        i += len;
        start = i;
        continue;
      }
      // A valid character stays part of the pending run and is copied unescaped.
      i += len;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
      ++i;
      continue;
    }
    flush();
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++i;
    start = i;
  }
  flush();
  out += '"';
}

Result<std::string> EncodeJSON(const Shape& shape, const void* value, JsonStyle style) {
  std::string out;
  Writer w(out, style);
  if (auto st = w.Value(shape, value, 0); !st) return Fail(st.error());
  return out;
}

Status EncodeJSONTo(const Shape& shape, const void* value, JsonStyle style, const JsonSink& sink) {
  std::string buf;
  // Twice kChunk, so that text running past the threshold seldom makes the buffer grow.
  buf.reserve(1 << 19);
  Writer w(buf, style, &sink);
  if (auto st = w.Value(shape, value, 0); !st) return st;
  // Hands on what has gathered since the last full piece.
  return w.Flush();
}

Status AppendReformattedJSON(std::string& out, std::string_view raw, JsonStyle style, int depth) {
  // The loop below relies on this check: brackets match, literals are closed and no escape is cut
  // short. Nothing has been appended yet when it fails.
  if (auto st = ValidateJSON(raw); !st) {
    return Fail(Error::Wrap("invalid raw JSON value", st.error()));
  }
  const bool indent = style == JsonStyle::kIndented;
  size_t i = 0;
  auto next_significant = [&](size_t from) {
    while (from < raw.size() && IsWhitespace(raw[from])) ++from;
    return from;
  };
  while (i < raw.size()) {
    char c = raw[i];
    if (IsWhitespace(c)) {
      ++i;
      continue;
    }
    switch (c) {
      case '{':
      case '[': {
        // Looks past blanks for the closing bracket, so "[ ]" is written as "[]" without a line
        // break between.
        size_t j = next_significant(i + 1);
        char close = c == '{' ? '}' : ']';
        if (j < raw.size() && raw[j] == close) {
          out += c;
          out += close;
          i = j + 1;
          break;
        }
        out += c;
        ++depth;
        if (indent) Newline(out, depth);
        ++i;
        break;
      }
      case '}':
      case ']':
        // Lowered before the break, so the closing bracket lines up with the line that opened the
        // container.
        --depth;
        if (indent) Newline(out, depth);
        out += c;
        ++i;
        break;
      case ',':
        out += ',';
        if (indent) Newline(out, depth);
        ++i;
        break;
      case ':':
        out += indent ? ": " : ":";
        ++i;
        break;
      case '"': {
        // Copy the literal as written, only making it HTML-safe.
        out += '"';
        ++i;
        while (i < raw.size() && raw[i] != '"') {
          char d = raw[i];
          if (d == '\\') {
            out += d;
            // The escaped character is copied with its backslash, so an escaped quote does not end
            // the literal.
            out += raw[i + 1];
            i += 2;
            continue;
          }
          if (d == '<' || d == '>' || d == '&') {
            out += "\\u00";
            out += kHex[static_cast<unsigned char>(d) >> 4];
            out += kHex[d & 15];
          } else if (d == '\xe2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
                     (raw[i + 2] == '\xa8' || raw[i + 2] == '\xa9')) {
            out += raw[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            // Together with the increment below this passes the three bytes E2 80 A8 or E2 80 A9.
            i += 2;
          } else {
            out += d;
          }
          ++i;
        }
        out += '"';
        ++i;
        break;
      }
      default: {
        // Numbers, true, false and null are copied as spelled, so 1.0 does not turn into 1.
        size_t j = i;
        while (j < raw.size() && !IsWhitespace(raw[j]) && raw[j] != ',' && raw[j] != '}' && raw[j] != ']' &&
               raw[j] != ':') {
          ++j;
        }
        out.append(raw.substr(i, j - i));
        i = j;
      }
    }
  }
  return {};
}

// Runs before each key and value. A value right after its key takes no comma, since the key
// already dealt with it; otherwise every element but the container's first gets one. Key a, 1, key
// b, 2 in an object thus give {"a":1,"b":2}.
void JsonBuilder::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

JsonBuilder& JsonBuilder::BeginObject() {
  // Must come before the push, because the comma belongs to the enclosing container.
  Separate();
  out_ += '{';
  first_.push_back(true);
  return *this;
}
JsonBuilder& JsonBuilder::EndObject() {
  out_ += '}';
  // Needs an open container, as pop_back on an empty vector is undefined. The enclosing one was
  // already marked as non-empty at the Begin call.
  first_.pop_back();
  return *this;
}
JsonBuilder& JsonBuilder::BeginArray() {
  Separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}
JsonBuilder& JsonBuilder::EndArray() {
  out_ += ']';
  first_.pop_back();
  return *this;
}
JsonBuilder& JsonBuilder::Key(std::string_view k) {
  Separate();
  AppendJSONString(out_, k);
  out_ += ':';
  after_key_ = true;
  return *this;
}
JsonBuilder& JsonBuilder::String(std::string_view s) {
  Separate();
  AppendJSONString(out_, s);
  return *this;
}
JsonBuilder& JsonBuilder::Int(int64_t v) {
  Separate();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
  return *this;
}
JsonBuilder& JsonBuilder::Bool(bool b) {
  Separate();
  out_ += b ? "true" : "false";
  return *this;
}
JsonBuilder& JsonBuilder::Null() {
  Separate();
  out_ += "null";
  return *this;
}
JsonBuilder& JsonBuilder::Raw(std::string_view json) {
  // The text is neither checked nor reformatted, so it must be exactly one complete value.
  Separate();
  out_ += json;
  return *this;
}

}  // namespace nw
