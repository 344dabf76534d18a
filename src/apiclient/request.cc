#include "apiclient/request.h"

#include <algorithm>

#include "base/format.h"
#include "base/strings.h"

namespace nw::apiclient {
namespace {

// The bytes allowed in a header name or method (an HTTP token).
bool IsTokenByte(unsigned char c) {
  // Control bytes, the blank, DEL and all non-ASCII bytes are refused. Taking the byte as unsigned
  // matters, since a signed char would make bytes from 0x80 up negative.
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsTokenByte(c); });
}

// A seekable stream over bytes held in memory.
class BytesStream final : public BodyStream {
 public:
  explicit BytesStream(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    // Since pos_ never passes the size, the subtraction cannot wrap. At the end k is 0, which is
    // how a reader sees that the stream is finished.
    size_t k = std::min(n, bytes_.size() - pos_);
    std::copy_n(bytes_.data() + pos_, k, buf);
    pos_ += k;
    return k;
  }
  bool Seekable() const override { return true; }
  Status SeekStart() override {
    pos_ = 0;
    return {};
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

// Adds the query parameters of `params` to the query already in `url`: a text
// is one value, a list of texts one value per element; anything else is
// skipped, as is a list holding anything but texts.
void MergeQuery(URL& url, const std::map<std::string, Value>& params) {
  // Values already in the URL come first under their name: "a=1" merged with a list of "3" and "4"
  // gives a=1&a=3&a=4.
  QueryValues values = ParseQuery(url.Query());
  for (const auto& [name, value] : params) {
    if (const auto* text = std::get_if<std::string>(&value.v)) {
      values[name].push_back(*text);
    } else if (const auto* list = std::get_if<Value::Array>(&value.v)) {
      bool allText = std::all_of(list->begin(), list->end(),
                                 [](const Value& e) { return std::holds_alternative<std::string>(e.v); });
      // An empty list passes this check but adds nothing, so its name does not appear in the
      // query.
      if (!allText) continue;
      for (const Value& e : *list) values[name].push_back(std::get<std::string>(e.v));
    }
  }
  url.SetQuery(EncodeQuery(values));
}

}  // namespace

std::shared_ptr<BodyStream> NewBytesStream(std::string bytes) {
  return std::make_shared<BytesStream>(std::move(bytes));
}

void Request::SetHeader(std::string_view name, std::string value) {
  // The key is a copy made before the erase, so `name` may point into an entry that is about to be
  // removed.
  std::string key = CanonicalHeaderKey(name);
  std::erase_if(Header, [&](const auto& h) { return h.first == key; });
  Header.emplace_back(std::move(key), std::move(value));
}

void Request::AddHeader(std::string_view name, std::string value) {
  Header.emplace_back(CanonicalHeaderKey(name), std::move(value));
}

std::vector<std::string> Request::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : Header) {
    // The match is exact: "content-type" does not find a field that SetHeader stored as
    // "Content-Type".
    if (k == name) out.push_back(v);
  }
  return out;
}

std::string CanonicalHeaderKey(std::string_view name) {
  if (!IsToken(name)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? ToUpperASCII(c) : ToLowerASCII(c);
    upper = c == '-';
  }
  return out;
}

Result<Request> buildRequest(const URL& base, const RequestMeta& meta) {
  auto url = base.ResolveReference(meta.Path);
  if (!url) return Fail(Error::Wrap(Sprintf("Provided URL path %v is not valid", meta.Path), url.error()));

  Request req;
  req.Method = meta.Method.empty() ? "GET" : meta.Method;
  // The token check keeps blanks and line breaks out of the method.
  if (!IsToken(req.Method)) return Fail(Errorf("invalid method %q", req.Method));

  // Content that still needs encoding is left alone here, and Body stays nullptr.
  if (meta.BodyContent && meta.DisableEncoding) {
    const auto* stream = std::get_if<std::shared_ptr<BodyStream>>(&*meta.BodyContent);
    if (stream == nullptr || *stream == nullptr) {
      return Fail("a body sent without encoding must be a byte stream");
    }
    req.Body = *stream;
  }

  // Merging rewrites the whole query in sorted, re-escaped form. Skipping it when there are no
  // parameters keeps a query such as "z=1&a=%2F+b" exactly as the path had it.
  if (!meta.QueryParams.empty()) MergeQuery(*url, meta.QueryParams);
  req.URL = url->String();

  if (!meta.MediaType.empty()) req.SetHeader("Content-Type", meta.MediaType);
  for (const std::string& accept : meta.AcceptContentTypes) req.AddHeader("Accept", accept);
  // AddHeader keeps the earlier values, so a caller's "content-type" is sent as a second field
  // after the one from MediaType.
  for (const auto& [name, value] : meta.Headers) req.AddHeader(name, value);
  return req;
}

}  // namespace nw::apiclient
