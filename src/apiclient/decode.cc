#include "apiclient/decode.h"

#include "apiclient/scrub.h"
#include "base/format.h"
#include "base/json_reader.h"
#include "base/strings.h"

namespace nw::apiclient {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

bool IsTokenByte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) == std::string_view::npos;
}

std::string_view TrimLeft(std::string_view s) {
  size_t i = s.find_first_not_of(kBlanks);
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  size_t j = s.find_last_not_of(kBlanks);
  return j == std::string_view::npos ? std::string_view() : s.substr(0, j + 1);
}

// Splits off the leading token of `s`; empty when `s` does not start with one.
std::string_view ConsumeToken(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && IsTokenByte(static_cast<unsigned char>(s[n]))) ++n;
  std::string_view tok = s.substr(0, n);
  s.remove_prefix(n);
  return tok;
}

// Splits off a parameter value: a token or a quoted string (backslash escapes
// allowed). False when neither is there.
bool ConsumeValue(std::string_view& s, std::string& out) {
  if (s.empty() || s[0] != '"') {
    out = std::string(ConsumeToken(s));
    return !out.empty();
  }
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\' && i + 1 < s.size()) c = s[++i];
    out += c;
  }
  return false;  // no closing quote
}

}  // namespace

const std::map<std::string, responseDecoder, std::less<>>& contentDecoders() {
  static const std::map<std::string, responseDecoder, std::less<>> registry{
      {"application/json", &jsonDecoder},         {"application/vnd.api+json", &jsonDecoder},
      {"application/problem+json", &jsonDecoder}, {"application/vnd.github+json", &jsonDecoder},
      {"text/plain", &plainTextDecoder},
  };
  return registry;
}

const std::set<std::string, std::less<>>& fileBodyContentTypes() {
  static const std::set<std::string, std::less<>> types{"application/zip", "application/octet-stream"};
  return types;
}

Status jsonDecoder(std::string_view body, const Receiver& into) {
  if (into.shape() != nullptr) return DecodeJSON(body, *into.shape(), into.ptr(), DecodeMode::kKeepGoing);
  if (into.text() != nullptr) return DecodeJSON(body, *into.text(), DecodeMode::kKeepGoing);
  // Nowhere to put the value: a malformed body still reports why it is
  // malformed, a good one that it had no receiver.
  RawJSON ignored;
  if (auto st = DecodeJSON(body, ignored, DecodeMode::kKeepGoing); !st) return st;
  return Fail("no receiver for the JSON body");
}

Status plainTextDecoder(std::string_view body, const Receiver& into) {
  std::string* text = into.text();
  if (text == nullptr && into.shape() == ShapeFor<std::string>()) text = static_cast<std::string*>(into.ptr());
  if (text == nullptr) return Fail("The result argument must be a pointer to an interface");
  *text = std::string(body);
  return {};
}

Result<MediaType> ParseMediaType(std::string_view value) {
  size_t semi = value.find(';');
  std::string_view base = Trim(value.substr(0, semi));
  std::string_view rest = semi == std::string_view::npos ? std::string_view() : value.substr(semi);

  MediaType mt;
  std::string_view s = base;
  std::string_view type = ConsumeToken(s);
  if (type.empty()) return Fail("no media type");
  if (!s.empty()) {
    if (s[0] != '/') return Fail("expected slash after first token");
    s.remove_prefix(1);
    if (ConsumeToken(s).empty()) return Fail("expected token after slash");
    if (!s.empty()) return Fail("unexpected content after media subtype");
  }
  mt.type = ToLowerASCII(base);

  while (true) {
    rest = TrimLeft(rest);
    if (rest.empty()) break;
    if (rest[0] != ';') return Fail("invalid media parameter");
    rest = TrimLeft(rest.substr(1));
    if (rest.empty()) break;  // a trailing semicolon
    std::string name = ToLowerASCII(ConsumeToken(rest));
    rest = TrimLeft(rest);
    if (name.empty() || rest.empty() || rest[0] != '=') return Fail("invalid media parameter");
    rest = TrimLeft(rest.substr(1));
    std::string v;
    if (!ConsumeValue(rest, v)) return Fail("invalid media parameter");
    if (!mt.params.emplace(name, std::move(v)).second) return Fail(Errorf("duplicate parameter name %q", name));
  }
  return mt;
}

Status decodeResp(const Response& resp, std::string_view mediaType, const Receiver& into,
                  const std::vector<std::string>& secrets) {
  const auto& registry = contentDecoders();
  auto it = registry.find(mediaType);
  // The media type is the server's text too.
  if (it == registry.end()) {
    return Fail(RedactError(Errorf("Decoder not found for response content type %s", mediaType), secrets));
  }
  Status st = it->second(resp.Body, into);
  // Every decoded server text that a caller may show leaves here: messages,
  // error lists and links of an error body as much as the fields of a result.
  if (into.shape() != nullptr) RedactValue(*into.shape(), into.ptr(), secrets);
  if (into.text() != nullptr) RedactSecrets(*into.text(), secrets);
  // A reader's error may quote the body (a map key in a path).
  if (!st) return Fail(RedactError(st.error(), secrets));
  return st;
}

}  // namespace nw::apiclient
