#pragma once
// The HTTP API client's interface: the request description, the response and
// the one request operation (DoReq) for JSON web services. The GitHub
// operations and their test doubles depend only on this header; the client
// itself is in client.h.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"

namespace nw::apiclient {

// A value of the JSON data model, for request bodies and query parameters
// built at run time.
struct Value {
  using Object = std::map<std::string, Value>;
  using Array = std::vector<Value>;
  std::variant<std::nullptr_t, bool, int64_t, std::string, Array, Object> v;

  Value() : v(nullptr) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(int64_t i) : v(i) {}
  Value(int i) : v(static_cast<int64_t>(i)) {}
  Value(bool b) : v(b) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}
};

// A request body supplied as a byte stream (sent unchanged when encoding is
// disabled). Abstract so that tests can supply streams that cannot seek.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // Reads up to `n` bytes; 0 at the end.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  // Whether the stream can be rewound at all.
  virtual bool Seekable() const = 0;
  // Rewinds to the first byte.
  virtual Status SeekStart() = 0;
};

// A body stream over bytes held in memory; seekable.
std::shared_ptr<BodyStream> NewBytesStream(std::string bytes);

using Body = std::variant<Value, std::shared_ptr<BodyStream>>;

// The description of one request, passed by value. Every member has an
// initializer so that designated initializers may leave any of them out
// under -Wextra.
struct RequestMeta {
  std::string Description{};  // used only inside error messages
  std::string Method{};
  std::string Path{};  // a URL reference relative to the base URL
  std::map<std::string, std::string> Headers{};
  std::string MediaType{};  // Content-Type of the body; selects the encoder
  std::vector<std::string> AcceptContentTypes{};
  std::map<std::string, Value> QueryParams{};  // a text or a list of texts; others ignored
  std::optional<Body> BodyContent{};
  bool DisableEncoding = false;  // BodyContent is a stream sent unchanged
  // The request only reads, so it may be sent again after a transient
  // failure (GET and HEAD requests count as such without it).
  bool Repeatable = false;
};

// A received HTTP response.
struct Response {
  int StatusCode = 0;
  std::string Status;  // "403 Forbidden"
  // Header fields in received order; names as received.
  std::vector<std::pair<std::string, std::string>> Header;
  std::string Body;  // the whole body as received (unpacked when compressed)
  bool ContentLengthKnown = false;
  int64_t ContentLength = -1;

  // The first value of a header, matched without regard to case; empty if none.
  std::string HeaderValue(std::string_view name) const;
};

// Where a decoded response body goes: nothing, a described value (record,
// list or map, see descriptor.h), a text, or a slot that takes any value.
class Receiver {
 public:
  static Receiver None() { return Receiver(); }
  template <class T>
  static Receiver Into(T& value) {
    Receiver r;
    r.shape_ = ShapeFor<T>();
    r.ptr_ = &value;
    return r;
  }
  static Receiver Text(std::string& s) {
    Receiver r;
    r.text_ = &s;
    return r;
  }

  bool present() const { return shape_ != nullptr || text_ != nullptr; }
  const Shape* shape() const { return shape_; }
  void* ptr() const { return ptr_; }
  std::string* text() const { return text_; }

 private:
  const Shape* shape_ = nullptr;
  void* ptr_ = nullptr;
  std::string* text_ = nullptr;
};

// What DoReq gives back: the response, or an error. An error that came
// after a response was received carries its status code (Error::Code()) and
// the response itself (ResponseOf).
using ResponseResult = Result<std::shared_ptr<Response>>;

// The response behind an error of DoReq; nullptr when none was received.
std::shared_ptr<Response> ResponseOf(const Error& err);

// The one-operation interface through which the GitHub operations use the
// client. Abstract so that tests can fake it.
class APIClientImpl {
 public:
  virtual ~APIClientImpl() = default;
  // Assembles, sends (with the retry policy), and decodes the body into
  // `result` (2xx) or `failure` (other statuses).
  virtual ResponseResult DoReq(RequestMeta reqMeta, Receiver result, Receiver failure) = 0;
};

}  // namespace nw::apiclient
