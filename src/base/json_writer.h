#pragma once
// Writing JSON: described records (see descriptor.h) and free-form documents.
//
// Texts escape ", \, control characters (\n \r \t or \u00XX), <, > and & as
// \u003c \u003e \u0026, U+2028 and U+2029 as \u2028 \u2029, and bytes that are
// not valid UTF-8 as \ufffd. Map keys come in ascending byte order, record
// fields in declaration order. Indented documents use two blanks per level,
// "key": value, and {} / [] for empty containers. No line feed is added at
// the end; callers that need one append it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"

namespace nw {

enum class JsonStyle { kIndented, kCompact };

// Encodes the value at `value` stored as `shape`. Fails only when a raw value
// is not valid JSON.
Result<std::string> EncodeJSON(const Shape& shape, const void* value, JsonStyle style);

template <class T>
Result<std::string> EncodeJSON(const T& value, JsonStyle style) {
  return EncodeJSON(*ShapeFor<T>(), &value, style);
}

// Receives encoded text piece by piece; an error stops the encoding.
using JsonSink = std::function<Status(std::string_view piece)>;

// Encodes like EncodeJSON but hands the text to `sink` in pieces as it is
// produced, so a large document never sits in memory whole. Returns the
// first error of the encoding or of the sink.
Status EncodeJSONTo(const Shape& shape, const void* value, JsonStyle style, const JsonSink& sink);

// Appends `s` as a JSON string literal with the escaping above.
void AppendJSONString(std::string& out, std::string_view s);

// Re-writes a valid JSON text without insignificant blanks (strings keep their
// exact bytes apart from the HTML-safe escaping above). With kIndented the
// value is laid out as if it stood at nesting depth `depth` of an indented
// document. Fails when `raw` is not valid JSON.
Status AppendReformattedJSON(std::string& out, std::string_view raw, JsonStyle style, int depth = 0);

// A small free-form writer for documents that no record describes (request
// bodies built as maps, log lines). Compact only; the caller orders keys.
class JsonBuilder {
 public:
  JsonBuilder& BeginObject();
  JsonBuilder& EndObject();
  JsonBuilder& BeginArray();
  JsonBuilder& EndArray();
  JsonBuilder& Key(std::string_view k);
  JsonBuilder& String(std::string_view s);
  JsonBuilder& Int(int64_t v);
  JsonBuilder& Bool(bool b);
  JsonBuilder& Null();
  // A value already encoded as JSON, inserted as it is.
  JsonBuilder& Raw(std::string_view json);

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void Separate();
  std::string out_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool after_key_ = false;
};

}  // namespace nw
