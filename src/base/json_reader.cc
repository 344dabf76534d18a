#include "base/json_reader.h"

#include <simdjson.h>

#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "base/format.h"
#include "base/platform.h"
#include "base/strings.h"
#include "base/utf8.h"

namespace nw {

namespace od = simdjson::ondemand;

namespace {

const FieldDescriptor* FindField(const RecordDescriptor& d, std::string_view key) {
  for (const FieldDescriptor& f : d.fields) {
    if (f.JSONKey() == key && !key.empty()) return &f;
  }
  for (const FieldDescriptor& f : d.fields) {
    std::string_view k = f.JSONKey();
    if (!k.empty() && EqualFold(k, key)) return &f;
  }
  return nullptr;
}

const char* KindName(od::json_type t) {
  switch (t) {
    case od::json_type::array: return "array";
    case od::json_type::object: return "object";
    case od::json_type::number: return "number";
    case od::json_type::string: return "string";
    case od::json_type::boolean: return "bool";
    case od::json_type::null: return "null";
  }
  return "value";
}

std::string Expected(const Shape& s) {
  switch (s.kind) {
    case ShapeKind::kScalar:
      switch (s.scalar) {
        case ScalarKind::kText: return "a text";
        case ScalarKind::kInt: return "a 64-bit integer";
        case ScalarKind::kBool: return "a boolean";
        case ScalarKind::kFloat: return "a number";
      }
      break;
    case ShapeKind::kRecord: return "an object";
    case ShapeKind::kList: return "an array";
    case ShapeKind::kOptional: return Expected(*s.elem);
    case ShapeKind::kMap: return "an object";
    case ShapeKind::kRaw: return "any JSON value";
  }
  return "a value";
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// The text of a string token with no escape sequence, read where it lies in
// the document (sparing simdjson's copy); std::nullopt when it has escapes.
std::optional<std::string_view> PlainString(std::string_view token) {
  token = TrimRight(token);
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
  std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') != std::string_view::npos) return std::nullopt;
  return inner;
}

// The key of an object field, read in place when it has no escapes.
simdjson::error_code FieldKey(od::field& field, std::string_view& key) {
  const char* start = field.key().raw();
  const char* p = start;
  while (*p != '"' && *p != '\\') ++p;  // the document is padded and validated
  if (*p == '"') {
    key = std::string_view(start, static_cast<size_t>(p - start));
    return simdjson::SUCCESS;
  }
  return field.unescaped_key().get(key);
}

// Whether `t` follows the JSON number grammar.
bool IsJSONNumber(std::string_view t) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// A syntax or structure error of the document itself; the walk stops.
struct SyntaxError {
  simdjson::error_code code;
};

class Decoder {
 public:
  Decoder(std::string_view text, DecodeMode mode) : text_(text), mode_(mode) {}

  // Decodes a value into `out`. Returns false on a syntax error (stored in
  // syntax_) or on a kind error in strict mode (stored in mismatch_).
  bool Value(od::value v, const Shape& s, void* out) {
    od::json_type type;
    if (auto e = v.type().get(type)) return Syntax(e, v);
    if (type == od::json_type::null) {
      bool is_null = false;
      if (auto e = v.is_null().get(is_null)) return Syntax(e, v);
      if (!is_null) return Syntax(simdjson::N_ATOM_ERROR, v);
      switch (s.kind) {
        case ShapeKind::kOptional: s.opt_reset(out); break;
        case ShapeKind::kList:
          s.list_clear(out);
          if (s.set_null != nullptr) s.set_null(out, true);
          break;
        case ShapeKind::kMap:
          // Like a list, a map given as null is emptied (and kept apart
          // from one given as {} where the map remembers that).
          if (s.set_null != nullptr) {
            s.set_null(out, true);
          } else {
            s.map_clear(out);
          }
          break;
        case ShapeKind::kRaw: static_cast<RawJSON*>(out)->text = "null"; break;
        default: break;  // null leaves the value as it is
      }
      return true;
    }
    switch (s.kind) {
      case ShapeKind::kOptional: return Value(v, *s.elem, s.opt_emplace(out));
      case ShapeKind::kRaw: return Raw(v, type, static_cast<RawJSON*>(out));
      case ShapeKind::kScalar: return Scalar(v, type, s, out);
      case ShapeKind::kRecord: {
        if (type != od::json_type::object) return Mismatch(v, type, s);
        od::object obj;
        if (auto e = v.get_object().get(obj)) return Syntax(e, v);
        return Record(obj, s.record(), out);
      }
      case ShapeKind::kMap: {
        if (type != od::json_type::object) return Mismatch(v, type, s);
        od::object obj;
        if (auto e = v.get_object().get(obj)) return Syntax(e, v);
        if (s.set_null != nullptr) s.set_null(out, false);
        for (auto&& field_result : obj) {
          od::field field;
          if (auto e = std::move(field_result).get(field)) return Syntax(e, v);
          std::string_view key;
          if (auto e = FieldKey(field, key)) return Syntax(e, v);
          std::string k(key);
          od::value fv = field.value();
          path_.push_back(Seg{k, -1});
          bool ok = Value(fv, *s.elem, s.map_slot(out, k));
          path_.pop_back();
          if (!ok) return false;
        }
        return true;
      }
      case ShapeKind::kList: {
        if (type != od::json_type::array) return Mismatch(v, type, s);
        od::array arr;
        if (auto e = v.get_array().get(arr)) return Syntax(e, v);
        s.list_clear(out);
        if (s.set_null != nullptr) s.set_null(out, false);
        // Counting walks only the structure; it saves growing big lists step by step.
        size_t count = 0;
        if (arr.count_elements().get(count) == simdjson::SUCCESS) s.list_reserve(out, count);
        int64_t index = 0;
        for (auto element : arr) {
          od::value ev;
          if (auto e = element.get(ev)) return Syntax(e, v);
          path_.push_back(Seg{{}, index++});
          bool ok = Value(ev, *s.elem, s.list_append(out));
          path_.pop_back();
          if (!ok) return false;
          if (release_ != nullptr && ++elements_ % kReleaseEvery == 0) ReleaseRead();
        }
        return true;
      }
    }
    return true;
  }

  // Decodes an object into the record `out` and, when `cd` is given, into the
  // companion record `cout` in the same pass.
  bool Record(od::object obj, const RecordDescriptor& d, void* out, const RecordDescriptor* cd = nullptr,
              void* cout = nullptr) {
    // Only the first record read is the document's own object (top_ is set
    // only when it is); nested ones are not counted.
    JsonTopLevel* top = std::exchange(top_, nullptr);
    for (auto&& field_result : obj) {
      od::field field;
      if (auto e = std::move(field_result).get(field)) return Syntax(e);
      std::string_view key;
      if (auto e = FieldKey(field, key)) return Syntax(e);
      od::value fv = field.value();
      const FieldDescriptor* f = FindField(d, key);
      if (top != nullptr) {
        ++top->keys;
        if (f != nullptr) ++top->known;
      }
      if (cd != nullptr) {
        if (const FieldDescriptor* g = FindField(*cd, key)) {
          if (!Joint(fv, f, out, *g, cout)) return false;
          continue;
        }
      }
      if (f == nullptr) {
        if (!Skip(fv)) return false;
        continue;
      }
      path_.push_back(Seg{f->JSONKey(), -1});
      bool ok = Value(fv, *f->shape, f->Get(out));
      path_.pop_back();
      if (!ok) return false;
    }
    return true;
  }

  // A value that the companion record reads at `g`, and the main record at
  // `f` unless that is null. Two records are read side by side; a value only
  // the companion reads has its kind errors counted against the companion.
  bool Joint(od::value v, const FieldDescriptor* f, void* out, const FieldDescriptor& g, void* cout) {
    if (f == nullptr) {
      bool was_side = side_;
      side_ = true;
      bool ok = Value(v, *g.shape, g.Get(cout));
      side_ = was_side;
      return ok;
    }
    path_.push_back(Seg{f->JSONKey(), -1});
    bool ok = JointRecords(v, *f->shape, f->Get(out), *g.shape, g.Get(cout));
    path_.pop_back();
    return ok;
  }

  // Reads a value into a main and a companion value at once; see Joint.
  bool JointRecords(od::value v, const Shape& s, void* out, const Shape& cs, void* cout) {
    if (s.kind != ShapeKind::kRecord || cs.kind != ShapeKind::kRecord) {
      // Not two records: the companion is read in a pass of its own.
      companion_conflict_ = true;
      return Value(v, s, out);
    }
    od::json_type type;
    if (auto e = v.type().get(type)) return Syntax(e, v);
    if (type == od::json_type::object) {
      od::object obj;
      if (auto e = v.get_object().get(obj)) return Syntax(e, v);
      return Record(obj, s.record(), out, &cs.record(), cout);
    }
    // Records leave null alone; any other kind is wrong for both.
    if (type != od::json_type::null) side_mismatch_ = true;
    return Value(v, s, out);
  }

  // Walks a value that nothing receives, so that it is still checked.
  bool Skip(od::value v) {
    od::json_type type;
    if (auto e = v.type().get(type)) return Syntax(e, v);
    switch (type) {
      case od::json_type::object: {
        od::object obj;
        if (auto e = v.get_object().get(obj)) return Syntax(e, v);
        for (auto field : obj) {
          std::string_view key;
          if (auto e = field.unescaped_key().get(key)) return Syntax(e);
          od::value fv;
          if (auto e = field.value().get(fv)) return Syntax(e);
          if (!Skip(fv)) return false;
        }
        return true;
      }
      case od::json_type::array: {
        od::array arr;
        if (auto e = v.get_array().get(arr)) return Syntax(e, v);
        for (auto element : arr) {
          od::value ev;
          if (auto e = element.get(ev)) return Syntax(e);
          if (!Skip(ev)) return false;
        }
        return true;
      }
      case od::json_type::string: {
        std::string_view s;
        if (auto e = v.get_string().get(s)) return Syntax(e, v);
        return true;
      }
      case od::json_type::number: {
        od::number n;
        if (auto e = v.get_number().get(n)) return Syntax(e, v);
        return true;
      }
      case od::json_type::boolean: {
        bool b;
        if (auto e = v.get_bool().get(b)) return Syntax(e, v);
        return true;
      }
      case od::json_type::null: {
        bool is_null = false;
        if (auto e = v.is_null().get(is_null)) return Syntax(e, v);
        if (!is_null) return Syntax(simdjson::N_ATOM_ERROR, v);
        return true;
      }
    }
    return true;
  }

  bool Raw(od::value v, od::json_type type, RawJSON* out) {
    std::string_view text;
    if (type == od::json_type::object) {
      od::object obj;
      if (auto e = v.get_object().get(obj)) return Syntax(e, v);
      if (auto e = obj.raw_json().get(text)) return Syntax(e);
    } else if (type == od::json_type::array) {
      od::array arr;
      if (auto e = v.get_array().get(arr)) return Syntax(e, v);
      if (auto e = arr.raw_json().get(text)) return Syntax(e);
    } else {
      text = v.raw_json_token();
      if (!Skip(v)) return false;
    }
    text = TrimRight(text);
    if (type == od::json_type::object || type == od::json_type::array) {
      // raw_json() does not look inside; check the nested values too.
      if (auto st = ValidateJSON(text); !st) {
        if (!syntax_) syntax_ = Error(st.error().Text());
        return false;
      }
    }
    out->text.assign(text);
    return true;
  }

  bool Scalar(od::value v, od::json_type type, const Shape& s, void* out) {
    switch (s.scalar) {
      case ScalarKind::kText: {
        if (type != od::json_type::string) return Mismatch(v, type, s);
        if (auto plain = PlainString(v.raw_json_token())) {
          // Consume the value without unescaping it, so the iterator checks
          // what follows it.
          od::raw_json_string raw;
          if (auto e = v.get_raw_json_string().get(raw)) return Syntax(e, v);
          static_cast<std::string*>(out)->assign(*plain);
          return true;
        }
        std::string_view str;
        if (auto e = v.get_string().get(str)) return Syntax(e, v);
        static_cast<std::string*>(out)->assign(str);
        return true;
      }
      case ScalarKind::kBool: {
        if (type != od::json_type::boolean) return Mismatch(v, type, s);
        bool b;
        if (auto e = v.get_bool().get(b)) return Syntax(e, v);
        *static_cast<bool*>(out) = b;
        return true;
      }
      case ScalarKind::kInt: {
        if (type != od::json_type::number) return Mismatch(v, type, s);
        std::string_view token = v.raw_json_token();
        int64_t i;
        if (auto e = v.get_int64().get(i)) {
          // A well-formed number that is no 64-bit integer (a fraction, an
          // exponent, too large) is a kind error; anything else is syntax.
          if (IsJSONNumber(TrimRight(token))) {
            return MismatchText(Sprintf("JSON number %s", TrimRight(token)), s);
          }
          return Syntax(e, v);
        }
        *static_cast<int64_t*>(out) = i;
        return true;
      }
      case ScalarKind::kFloat: {
        if (type != od::json_type::number) return Mismatch(v, type, s);
        double d;
        if (auto e = v.get_double().get(d)) return Syntax(e, v);
        *static_cast<double*>(out) = d;
        return true;
      }
    }
    return true;
  }

  bool Mismatch(od::value v, od::json_type type, const Shape& s) {
    std::string what = Sprintf("JSON %s", KindName(type));
    // The value must still be consumed (and checked) before going on.
    if (!Skip(v)) return false;
    return MismatchText(what, s);
  }

  bool MismatchText(const std::string& what, const Shape& s) {
    if (side_) {
      side_mismatch_ = true;
      return true;  // the companion failed; the main decode goes on
    }
    if (!mismatch_) {
      mismatch_ = Error(Sprintf("cannot read %s into %s: expected %s", what, PathText(), Expected(s)));
    }
    // With a companion the walk goes on, so the companion sees the rest of
    // the document; the main result is this first mismatch all the same.
    return mode_ == DecodeMode::kKeepGoing || walk_whole_;
  }

  bool Syntax(simdjson::error_code e, od::value&) { return Syntax(e); }

  bool Syntax(simdjson::error_code e) {
    if (!syntax_code_ && !syntax_) syntax_code_ = e;
    return false;
  }

  Error SyntaxText(simdjson::error_code e, std::optional<size_t> offset) const {
    std::string reason = simdjson::error_message(e);
    if (e == simdjson::EMPTY) reason = "unexpected end of JSON input";
    if (offset.has_value()) {
      size_t line = 1, col = 1;
      for (size_t i = 0; i < *offset && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
          ++line;
          col = 1;
        } else {
          ++col;
        }
      }
      return Error(Sprintf("invalid JSON at line %d, column %d (byte offset %d): %s", line, col, *offset, reason));
    }
    return Error(Sprintf("invalid JSON: %s", reason));
  }

  std::string PathText() const {
    if (path_.empty()) return "the document";
    std::string out;
    for (const Seg& seg : path_) {
      if (seg.index >= 0) {
        out += Sprintf("[%d]", seg.index);
      } else {
        if (!out.empty()) out += '.';
        out += seg.key;
      }
    }
    return out;
  }

  std::optional<simdjson::error_code> syntax_code_;
  std::optional<Error> syntax_;  // a syntax error found by other means
  std::optional<Error> mismatch_;
  // With a companion record: walk on after a mismatch of the main record;
  // the companion met a value of the wrong kind; the two records read the
  // same key as something other than two records.
  bool walk_whole_ = false;
  bool side_mismatch_ = false;
  bool companion_conflict_ = false;

 private:
  // A key is a view of a field's JSON key or of a map key that outlives the
  // segment.
  struct Seg {
    std::string_view key;
    int64_t index;
  };
  // Hands the text already read back to `release_`, now and then.
  void ReleaseRead() {
    const char* at = nullptr;
    if (doc_->current_location().get(at) == simdjson::SUCCESS && at != nullptr) {
      (*release_)(static_cast<size_t>(at - text_.data()));
    }
  }
  static constexpr uint64_t kReleaseEvery = 4096;  // list elements

  std::string_view text_;
  DecodeMode mode_;
  std::vector<Seg> path_;
  bool side_ = false;  // inside a value that only the companion reads

 public:
  // Where the text read so far is handed back, if anywhere, and the document
  // that tells how far the reading is.
  const std::function<void(size_t offset)>* release_ = nullptr;
  od::document* doc_ = nullptr;
  // Where the members of the document's own object are counted, when the
  // caller asked and the document is an object read into a record.
  JsonTopLevel* top_ = nullptr;

 private:
  uint64_t elements_ = 0;
};

}  // namespace

namespace {

// `capacity` is how many bytes from input.data() may be read: when it leaves
// room for simdjson's padding the text is parsed where it lies, else copied.
// With a companion, its own result goes to companion->status.
// `release`, when given, is handed now and then the offset up to which the
// text has been read and will not be needed again.
// What a document beginning with `c` (its first byte past the blanks) holds
// at its top level, if it is valid JSON.
JsonTopLevel::Kind TopKind(char c) {
  switch (c) {
    case '{': return JsonTopLevel::Kind::kObject;
    case '[': return JsonTopLevel::Kind::kArray;
    case '"': return JsonTopLevel::Kind::kText;
    case 't':
    case 'f': return JsonTopLevel::Kind::kBool;
    case 'n': return JsonTopLevel::Kind::kNull;
    default: return JsonTopLevel::Kind::kNumber;
  }
}

Status Decode(std::string_view input, size_t capacity, const Shape& shape, void* out, DecodeMode mode,
              JsonCompanion* companion = nullptr, const std::function<void(size_t)>* release = nullptr,
              bool utf8_checked = false, JsonTopLevel* top = nullptr) {
  std::string repaired;
  if (!utf8_checked && !simdjson::validate_utf8(input.data(), input.size())) {
    repaired = utf8::Repair(input);  // the reader accepts such bytes inside texts
    input = repaired;
    capacity = repaired.capacity();
  }
  std::string_view text = input;
  // A document that is a lone scalar is read as the one element of an array,
  // so the value logic stays in one place.
  size_t first = text.find_first_not_of(" \t\r\n");
  bool scalar = first == std::string_view::npos || (text[first] != '{' && text[first] != '[');
  // The companion of a lone scalar is read on its own below.
  bool joint = companion != nullptr && !scalar && shape.kind == ShapeKind::kRecord &&
               companion->shape->kind == ShapeKind::kRecord;
  std::string wrapped;
  if (scalar && first != std::string_view::npos) {
    wrapped.reserve(text.size() + 2);
    wrapped += '[';
    wrapped += text;
    wrapped += ']';
    text = wrapped;
    capacity = wrapped.capacity();
  }
  std::optional<simdjson::padded_string> copy;
  simdjson::padded_string_view padded;
  if (capacity >= text.size() + simdjson::SIMDJSON_PADDING) {
    padded = simdjson::padded_string_view(text.data(), text.size(), capacity);
  } else {
    copy.emplace(text);
    padded = simdjson::padded_string_view(copy->data(), copy->size(), copy->size() + simdjson::SIMDJSON_PADDING);
  }
  od::parser parser;
  Decoder dec(text, mode);
  dec.walk_whole_ = joint;
  if (top != nullptr) {
    *top = JsonTopLevel{};
    if (!scalar && text[first] == '{' && shape.kind == ShapeKind::kRecord) dec.top_ = top;
  }
  // The outcome of the main record and, in joint mode, of the companion.
  auto finish = [&](Status main, std::optional<Error> syntax) -> Status {
    if (companion == nullptr) return main;
    if (!joint || dec.companion_conflict_) {
      companion->status = Decode(input, 0, *companion->shape, companion->out, DecodeMode::kStrict);
    } else if (syntax) {
      companion->status = Fail(*syntax);
    } else if (dec.side_mismatch_) {
      companion->status = Fail("a value of the wrong kind");
    } else {
      companion->status = {};
    }
    return main;
  };
  od::document doc;
  // The offsets handed on are offsets into the text as given.
  if (release != nullptr && repaired.empty() && wrapped.empty()) {
    dec.release_ = release;
    dec.doc_ = &doc;
  }
  if (auto e = parser.iterate(padded).get(doc)) {
    // The parser checked the UTF-8 itself; where it found anything wrong the
    // text goes the whole way again, repaired first where it needs it.
    if (utf8_checked) return Decode(input, capacity, shape, out, mode, companion, release, false, top);
    Error err = dec.SyntaxText(e, std::nullopt);
    return finish(Fail(err), err);
  }
  auto located = [&](simdjson::error_code e) -> Error {
    const char* loc = nullptr;
    if (!scalar && doc.current_location().get(loc) == simdjson::SUCCESS && loc != nullptr) {
      return dec.SyntaxText(e, static_cast<size_t>(loc - padded.data()));
    }
    return dec.SyntaxText(e, std::nullopt);
  };
  if (scalar && mode == DecodeMode::kStrict) {
    // The wrapper below would hide a stray bracket after the value.
    if (auto st = ValidateJSON(input); !st) return finish(Fail(st.error()), st.error());
  }
  if (scalar) {
    od::array arr;
    if (auto e = doc.get_array().get(arr)) return finish(Fail(located(e)), located(e));
    bool seen = false;
    for (auto element : arr) {
      od::value v;
      if (auto e = element.get(v)) return finish(Fail(located(e)), located(e));
      if (seen) {
        if (mode == DecodeMode::kStrict) {
          Error err = dec.SyntaxText(simdjson::TRAILING_CONTENT, std::nullopt);
          return finish(Fail(err), err);
        }
        break;
      }
      seen = true;
      if (!dec.Value(v, shape, out)) break;
    }
    if (!seen) {
      Error err = dec.SyntaxText(simdjson::TAPE_ERROR, std::nullopt);
      return finish(Fail(err), err);
    }
  } else {
    od::value v;
    if (auto e = doc.get_value().get(v)) return finish(Fail(located(e)), located(e));
    bool ok;
    if (joint) {
      ok = dec.JointRecords(v, shape, out, *companion->shape, companion->out);
    } else {
      ok = dec.Value(v, shape, out);
    }
    if (ok && mode == DecodeMode::kStrict) {
      // Past the end of the one value there must be nothing but blanks.
      const char* loc = nullptr;
      if (doc.current_location().get(loc) != simdjson::OUT_OF_BOUNDS) {
        dec.syntax_ = located(simdjson::TRAILING_CONTENT);
      }
    }
  }
  std::optional<Error> syntax;
  if (dec.syntax_code_) {
    syntax = located(*dec.syntax_code_);
  } else if (dec.syntax_) {
    syntax = *dec.syntax_;
  }
  if (top != nullptr && !syntax && first != std::string_view::npos) {
    JsonTopLevel::Kind kind = TopKind(input[first]);
    if (kind == JsonTopLevel::Kind::kArray && dec.mismatch_ && mode == DecodeMode::kStrict) {
      // The walk ended at the array of the wrong kind; what follows it has
      // not been looked at, and the caller is told the kind only of JSON.
      if (auto st = ValidateJSON(input); !st) syntax = st.error();
    }
    if (!syntax) top->kind = kind;
  }
  if (top != nullptr && top->kind == JsonTopLevel::Kind::kUnread) *top = JsonTopLevel{};
  // A mismatch of the main record that came before any syntax error (the
  // walk stops at the first) is its result, as a strict walk would have
  // stopped there.
  if (joint && dec.mismatch_) return finish(Fail(*dec.mismatch_), syntax);
  if (syntax) return finish(Fail(*syntax), syntax);
  if (dec.mismatch_) return finish(Fail(*dec.mismatch_), syntax);
  return finish({}, syntax);
}

}  // namespace

Status DecodeJSON(std::string_view text, const Shape& shape, void* out, DecodeMode mode) {
  return Decode(text, 0, shape, out, mode);
}

Status DecodeJSONFile(const std::string& path, const Shape& shape, void* out, DecodeMode mode, JsonCompanion* companion,
                      JsonTopLevel* top) {
  auto file = platform::ReadFileText(path, simdjson::SIMDJSON_PADDING);
  if (!file) {
    if (companion != nullptr) companion->status = Fail(file.error());
    if (top != nullptr) *top = JsonTopLevel{};
    return Fail(file.error());
  }
  return DecodeJSONFileText(*file, shape, out, mode, companion, top);
}

static_assert(kJSONFileSpare >= simdjson::SIMDJSON_PADDING);

Status DecodeJSONFileText(platform::FileText& file, const Shape& shape, void* out, DecodeMode mode,
                          JsonCompanion* companion, JsonTopLevel* top) {
  // The records built from a big file take a little more memory than its text.
  platform::PrepareHeapForBulkData(file.text().size() / 4 * 5);
  const std::function<void(size_t)> release = [&file](size_t offset) { file.Release(offset); };
  // The parser checks the UTF-8 while indexing the text: a second pass over a
  // big file just for that is saved (invalid bytes are rare; the text is then
  // repaired and read again).
  return Decode(file.text(), file.capacity(), shape, out, mode, companion, &release, /*utf8_checked=*/true, top);
}

Status ValidateJSON(std::string_view text) {
  simdjson::dom::parser& parser = [] -> simdjson::dom::parser& {
    thread_local simdjson::dom::parser p;
    return p;
  }();
  simdjson::dom::element el;
  if (auto e = parser.parse(text.data(), text.size(), true).get(el)) {
    return Fail(Sprintf("invalid JSON: %s", simdjson::error_message(e)));
  }
  return {};
}

}  // namespace nw
