/*
 * Turns a request body into the bytes to send, with the encoder chosen by media type.
 * encodeReqBody finds the encoder in the registry, runs it on the Value inside the Body and wraps
 * any failure in one common prefix. JSON is written by a recursive walk over the Value, form data
 * by first collecting text members into QueryValues.
 */
#include "apiclient/encode.h"

#include "apiclient/url.h"
#include "base/format.h"
#include "base/json_writer.h"

namespace nw::apiclient {
namespace {

// Nested calls share one builder, so output is appended in visiting order. An object with b = [1,
// null] and a = true becomes {"a":true,"b":[1,null]}.
void WriteJSON(JsonBuilder& out, const Value& value) {
  struct Visitor {
    JsonBuilder& out;
    void operator()(std::nullptr_t) { out.Null(); }
    void operator()(bool b) { out.Bool(b); }
    void operator()(int64_t i) { out.Int(i); }
    void operator()(const std::string& s) { out.String(s); }
    void operator()(const Value::Array& a) {
      out.BeginArray();
      for (const Value& e : a) WriteJSON(out, e);
      out.EndArray();
    }
    void operator()(const Value::Object& o) {
      // std::map orders its keys by byte value already.
      out.BeginObject();
      for (const auto& [k, v] : o) {
        out.Key(k);
        WriteJSON(out, v);
      }
      out.EndObject();
    }
  };
  std::visit(Visitor{out}, value.v);
}

}  // namespace

// Lookup compares the whole string: "application/json;charset=utf-8", without the blank, finds no
// encoder.
const std::map<std::string, requestBodyEncoder, std::less<>>& contentEncoders() {
  static const std::map<std::string, requestBodyEncoder, std::less<>> registry{
      {"application/json", &jsonEncoder},
      {"application/json; charset=utf-8", &jsonEncoder},
      {"application/x-www-form-urlencoded", &xWwwFormUrlEncoder},
  };
  return registry;
}

Result<std::string> jsonEncoder(const Value& body) {
  JsonBuilder out;
  WriteJSON(out, body);
  std::string bytes = out.Take();
  bytes += '\n';
  return bytes;
}

Result<std::string> xWwwFormUrlEncoder(const Value& body) {
  const auto* object = std::get_if<Value::Object>(&body.v);
  QueryValues values;
  if (object != nullptr) {
    for (const auto& [k, v] : *object) {
      const auto* text = std::get_if<std::string>(&v.v);
      // Clearing object marks the failure for the check after the loop, which also catches a body
      // that was no object at all. Numbers are not converted: {"n": 1} fails. An empty object
      // passes.
      if (text == nullptr) {
        object = nullptr;
        break;
      }
      values[k].push_back(*text);
    }
  }
  if (object == nullptr) {
    return Fail("serviceapi: xWwwFormUrlEncode: value to encode must be map from string to string");
  }
  return EncodeQuery(values);
}

Result<std::string> encodeReqBody(const Body& body, std::string_view mediaType) {
  const auto& registry = contentEncoders();
  auto it = registry.find(mediaType);
  // Checked before the body kind, so a byte stream with an unregistered media type gets this
  // error, not the one about streams.
  if (it == registry.end()) return Fail(Errorf("Encoder not found for media type %s", mediaType));
  const auto* value = std::get_if<Value>(&body);
  Result<std::string> encoded =
      value != nullptr ? it->second(*value)
                       : Result<std::string>(
                             std::unexpected(Error("a byte stream cannot be encoded; send it with encoding disabled")));
  if (!encoded) return Fail(Error::Wrap("Error encoding data for request", encoded.error()));
  return encoded;
}

}  // namespace nw::apiclient
