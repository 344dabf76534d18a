#pragma once
// Reading JSON into described records (see descriptor.h).
//
// Keys match a field's JSON key exactly, else without regard to ASCII letter
// case; unknown keys are skipped at any depth (but must still be valid JSON);
// null leaves a scalar as it is and empties an optional, list or map value; a
// value of the wrong kind is an error naming the value kind and the key path;
// a repeated key: the later value wins; raw values keep their exact text.

#include <string>
#include <string_view>

#include "base/descriptor.h"
#include "base/error.h"
#include "base/platform.h"

namespace nw {

enum class DecodeMode {
  // The whole text must be one JSON document; the first wrong kind fails.
  kStrict,
  // For HTTP bodies: decode the first JSON value and ignore what follows; a
  // member of the wrong kind is skipped, the rest is still stored, and the
  // first such mismatch is reported at the end.
  kKeepGoing,
};

// Decodes `text` into the value at `out`, which is stored as `shape` says.
// Errors: syntax errors name the byte offset, line and column and the reason;
// kind errors read like
//   cannot read a JSON string into data.github.repository.pull.number (int)
Status DecodeJSON(std::string_view text, const Shape& shape, void* out, DecodeMode mode = DecodeMode::kStrict);

template <class T>
Status DecodeJSON(std::string_view text, T& out, DecodeMode mode = DecodeMode::kStrict) {
  return DecodeJSON(text, *ShapeFor<T>(), &out, mode);
}

// A second record filled from the same document in the same pass (the host's
// options beside the state it hands in). Its result is what a strict decode
// of the document into it alone would give, as far as success goes: invalid
// JSON anywhere, or a value of the wrong kind on its own path, fails it (its
// error text is not meant for users); a wrong kind elsewhere does not. `out`
// may be partly filled when it fails.
struct JsonCompanion {
  const Shape* shape = nullptr;  // a record shape
  void* out = nullptr;
  Status status;  // set by the decode
};

// What the top level of a decoded document held, for a caller that must tell
// a document meant for its record from some other JSON file before it acts on
// the result.
struct JsonTopLevel {
  enum class Kind {
    kUnread,  // not known: the text is no valid JSON
    kObject,
    kArray,
    kText,
    kNumber,
    kBool,
    kNull,
  };
  Kind kind = Kind::kUnread;
  // Of a top-level object read into a record: its members, and those whose
  // key matched a field as the reader matches keys (a member repeated counts
  // each time). Counted up to a value of the wrong kind; 0 when unread.
  size_t keys = 0;
  size_t known = 0;
};

// Reads the whole file at `path` and decodes it like DecodeJSON, without
// copying the text, and also into `companion` when given; `top`, when given,
// learns what the document's top level held. A read error (naming the path
// and the system's reason) is returned unchanged.
Status DecodeJSONFile(const std::string& path, const Shape& shape, void* out, DecodeMode mode = DecodeMode::kStrict,
                      JsonCompanion* companion = nullptr, JsonTopLevel* top = nullptr);

// The spare bytes to read a file with for DecodeJSONFileText: the parser
// reads a little past the text, and with fewer the text is copied first.
inline constexpr size_t kJSONFileSpare = 64;

// Decodes a file already read (platform::ReadFileText, ReadRegularFile) like
// DecodeJSONFile; the file's text may be handed back while it is read.
Status DecodeJSONFileText(platform::FileText& file, const Shape& shape, void* out,
                          DecodeMode mode = DecodeMode::kStrict, JsonCompanion* companion = nullptr,
                          JsonTopLevel* top = nullptr);

template <class T>
Status DecodeJSONFileText(platform::FileText& file, T& out, DecodeMode mode = DecodeMode::kStrict) {
  return DecodeJSONFileText(file, *ShapeFor<T>(), &out, mode);
}

// Checks that `text` is exactly one valid JSON value (blanks around it allowed).
Status ValidateJSON(std::string_view text);

}  // namespace nw
