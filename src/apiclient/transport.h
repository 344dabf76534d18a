#pragma once
// The HTTP transport: sends one assembled request and returns the response.
// The default one runs on libcurl.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "apiclient/api.h"
#include "apiclient/request.h"
#include "base/error.h"

namespace nw::apiclient {

// Settings of the libcurl transport; the defaults are the production values.
struct TransportSettings {
  // Longest wait for a connection to be established.
  std::chrono::milliseconds ConnectTimeout{30000};
  // A transfer that moves no byte for this long is aborted (counted in whole
  // seconds, rounded up).
  std::chrono::milliseconds StallLimit{120000};
  // Redirects followed at most (http and https targets only).
  long MaxRedirects = 10;
  // Longest time one request may take, from its start to the last byte of
  // the answer, however steadily the bytes come. GitHub answers in seconds.
  std::chrono::milliseconds Deadline{120000};
  // Largest answer body accepted, counted after decompression: far above any
  // answer of GitHub's, far below what the machine holds.
  size_t MaxBodyBytes = size_t{64} << 20;
};

// Sends requests. Abstract so that tests and other clients can replace it.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `req` and returns the whole response, redirects followed and
  // compressed bodies unpacked. A transport failure yields no response and an
  // error that names the method, the URL (without its user information) and
  // the reason:
  //   Get "https://api.github.com/repos/o/r/pulls/7": Could not resolve host: api.github.com
  [[nodiscard]] virtual Result<std::shared_ptr<Response>> Do(const Request& req) = 0;
};

// What a transport error wraps when sending the request again cannot mend
// it: the request was refused before anything was sent (a header value that
// would end its line, say), or the answer was larger than the body cap. Such
// a failure is never retried as a read.
const Error& NotTransientError();

// The text of a transport failure, the same for every transport: the method
// as a word ("Get"), the URL without its user information, quoted, and the
// reason:  Get "https://h/x": Could not resolve host: h
std::string TransportErrorText(std::string_view method, std::string_view url, std::string_view reason);

// A libcurl transport. Reads (GET, HEAD) share connections kept open between
// requests; any other request goes out on a new connection of its own, closed
// after it, so that libcurl never sends a write a second time by itself (a
// connection that closes unanswered is a transport error). Certificates are verified against the system store,
// proxies come from the environment, HTTP/2 is used when the server offers it,
// and the User-Agent is "notewright/" plus the version. A custom Authorization
// header is never sent to another host (or port) after a redirect.
std::shared_ptr<Transport> DefaultHTTPClient(TransportSettings settings = {});

// The standard reason phrase of an HTTP status code ("Not Found"); empty for a
// code without one.
std::string_view StatusText(int code);

// The status text of a response: the code, one space and the reason phrase
// the server sent, or the standard phrase when it sent none (HTTP/2).
std::string StatusLine(int code, std::string_view reason);

}  // namespace nw::apiclient
