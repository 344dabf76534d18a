#include "apiclient/transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>

#include "apiclient/scrub.h"
#include "base/format.h"
#include "base/strings.h"

#ifndef NW_VERSION
#error "NW_VERSION must be defined by the build"
#endif

namespace nw::apiclient {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  size_t i = s.find_first_not_of(kBlanks);
  if (i == std::string_view::npos) return {};
  size_t j = s.find_last_not_of(kBlanks);
  return s.substr(i, j - i + 1);
}

bool IsTokenByte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
}

// A header value may hold any byte but control characters (tab allowed), so
// no value can end the header line early and smuggle in another.
bool IsValidHeaderValue(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

// "GET" -> "Get", the form transport errors name the method in.
std::string MethodWord(std::string_view method) {
  std::string out(method);
  for (size_t i = 1; i < out.size(); ++i) {
    out[i] = ToLowerASCII(out[i]);
  }
  return out;
}

// The working state of one transfer, shared with libcurl's callbacks.
struct Transfer {
  std::shared_ptr<Response> resp = std::make_shared<Response>();
  std::string reason;
  BodyStream* body = nullptr;
  std::optional<Error> bodyError;
  size_t maxBody = 0;
  bool bodyTooLarge = false;
};

size_t OnHeader(char* data, size_t size, size_t n, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  size_t len = size * n;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  Response& r = *t->resp;
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim 1xx): only the
    // last one counts.
    r.Header.clear();
    r.Body.clear();
    std::string_view rest = line.substr(std::min(line.size(), line.find(' ') + 1));
    size_t sp = rest.find(' ');
    std::string_view code = rest.substr(0, sp);
    int value = 0;
    std::from_chars(code.data(), code.data() + code.size(), value);
    r.StatusCode = value;
    t->reason = std::string(sp == std::string_view::npos ? std::string_view() : Trim(rest.substr(sp + 1)));
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    r.Header.emplace_back(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
  }
  return len;
}

size_t OnBody(char* data, size_t size, size_t n, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  size_t len = size * n;
  // libcurl hands over unpacked bytes, so this bounds the body as it is held
  // in memory, whatever the compression on the wire.
  if (len > t->maxBody - std::min(t->maxBody, t->resp->Body.size())) {
    t->bodyTooLarge = true;
    return 0;  // aborts the transfer
  }
  t->resp->Body.append(data, len);
  return len;
}

// "64 MiB" for whole mebibytes, else the number of bytes.
std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return Sprintf("%d MiB", static_cast<int64_t>(bytes / kMiB));
  return Sprintf("%d bytes", static_cast<int64_t>(bytes));
}

size_t OnRead(char* buf, size_t size, size_t n, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  Result<size_t> got = t->body->Read(buf, size * n);
  if (!got) {
    t->bodyError = got.error();
    return CURL_READFUNC_ABORT;
  }
  return *got;
}

// libcurl rewinds the body when a redirect (307/308) must send it again.
int OnSeek(void* userdata, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(userdata);
  if (offset != 0 || origin != SEEK_SET || !t->body->Seekable()) return CURL_SEEKFUNC_CANTSEEK;
  return t->body->SeekStart() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// The body length the final response declares, or -1. A body that libcurl
// unpacked no longer has the declared length.
int64_t DeclaredLength(const Response& r) {
  std::string encoding = r.HeaderValue("Content-Encoding");
  if (!encoding.empty() && !EqualFold(encoding, "identity")) return -1;
  std::optional<int64_t> length;
  for (const auto& [k, v] : r.Header) {
    if (!EqualFold(k, "Content-Length")) continue;
    int64_t value = -1;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    length = (ec == std::errc() && end == v.data() + v.size() && value >= 0) ? value : -1;
  }
  return length.value_or(-1);
}

// libcurl sends a request again by itself when a connection it reused closes
// before any byte of the answer, but the server may have carried it out. So
// only reads ride on kept-alive connections; any other request goes through a
// handle of its own, on a new connection closed after it, which libcurl never
// repeats on (nor can a redirect's next request land on a read's connection),
// and an unclear outcome comes back as a transport error.
bool MayRideKeptAlive(std::string_view method) { return method == "GET" || method == "HEAD"; }

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(TransportSettings settings) : settings_(settings) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    reads_ = curl_easy_init();
    writes_ = curl_easy_init();
  }
  ~CurlTransport() override {
    curl_easy_cleanup(reads_);
    curl_easy_cleanup(writes_);
  }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<std::shared_ptr<Response>> Do(const Request& req) override;

 private:
  TransportSettings settings_;
  // Each handle has its own connections; see MayRideKeptAlive.
  CURL* reads_ = nullptr;
  CURL* writes_ = nullptr;
};

Result<std::shared_ptr<Response>> CurlTransport::Do(const Request& req) {
  auto fail = [&](std::string_view reason) { return Fail(Error(TransportErrorText(req.Method, req.URL, reason))); };
  auto failForGood = [&](std::string_view reason) {
    return Fail(Error::WithCause(TransportErrorText(req.Method, req.URL, reason), NotTransientError()));
  };
  const bool keepAlive = MayRideKeptAlive(req.Method);
  CURL* h = keepAlive ? reads_ : writes_;
  if (h == nullptr) return failForGood("cannot create a libcurl handle");

  // The header list, with libcurl's own defaults that the request did not ask
  // for switched off (an empty "Name:" removes a header libcurl would add).
  struct SList {
    curl_slist* p = nullptr;
    ~SList() { curl_slist_free_all(p); }
    void Add(const std::string& line) { p = curl_slist_append(p, line.c_str()); }
  } headers;
  bool hasAccept = false;
  bool hasContentType = false;
  for (const auto& [name, value] : req.Header) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return IsTokenByte(c); })) {
      return failForGood(Sprintf("invalid header field name %q", name));
    }
    if (!IsValidHeaderValue(value)) return failForGood(Sprintf("invalid header field value for %q", name));
    hasAccept = hasAccept || EqualFold(name, "Accept");
    hasContentType = hasContentType || EqualFold(name, "Content-Type");
    headers.Add(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!hasAccept) headers.Add("Accept:");
  if (!hasContentType) headers.Add("Content-Type:");
  headers.Add("Expect:");

  // Reset keeps the open connections, the DNS cache and the TLS sessions.
  curl_easy_reset(h);
  if (!keepAlive && (curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L) != CURLE_OK ||
                     curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) != CURLE_OK)) {
    return failForGood("libcurl cannot give the request a connection of its own");
  }
  char errbuf[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.body = req.Body.get();
  t.maxBody = settings_.MaxBodyBytes;

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, req.URL.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings_.MaxRedirects);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Explicit although it is the default: the token must stay with the host
  // it was meant for when a redirect leaves it.
  curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "notewright/" NW_VERSION);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.p);
  if (settings_.ConnectTimeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.ConnectTimeout.count()));
  }
  if (settings_.StallLimit.count() > 0) {
    long seconds = static_cast<long>((settings_.StallLimit.count() + 999) / 1000);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  if (settings_.Deadline.count() > 0) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.Deadline.count()));
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  const std::string& m = req.Method;
  bool hasBody = req.Body != nullptr;
  if (m == "GET" && !hasBody) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (m == "HEAD" && !hasBody) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (hasBody || m == "POST" || m == "PUT" || m == "PATCH") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    if (hasBody) {
      curl_easy_setopt(h, CURLOPT_READFUNCTION, &OnRead);
      curl_easy_setopt(h, CURLOPT_READDATA, &t);
      curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &OnSeek);
      curl_easy_setopt(h, CURLOPT_SEEKDATA, &t);
      // -1 (length unknown) makes libcurl send the body chunked.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.ContentLength));
    } else {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    if (m != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  }

  const auto started = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // The options point into this frame; drop them before it ends.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  if (rc != CURLE_OK) {
    if (t.bodyError) return fail(t.bodyError->Text());
    if (t.bodyTooLarge) {
      return failForGood(Sprintf("the answer's body is larger than %s, the most a response may hold",
                                 SizeText(settings_.MaxBodyBytes)));
    }
    // libcurl reports the connect timeout, the stall limit and the deadline
    // alike; only the deadline is reached with the whole time used up (give
    // or take libcurl's rounding of its clock to whole milliseconds).
    if (rc == CURLE_OPERATION_TIMEDOUT && settings_.Deadline.count() > 0 &&
        elapsed + std::chrono::milliseconds(20) >= settings_.Deadline) {
      return fail(
          Sprintf("no complete answer within %s, the longest a request may take", FormatDuration(settings_.Deadline)));
    }
    return fail(errbuf[0] != '\0' ? std::string_view(errbuf) : std::string_view(curl_easy_strerror(rc)));
  }

  Response& r = *t.resp;
  if (r.StatusCode == 0) {
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    r.StatusCode = static_cast<int>(code);
  }
  r.Status = StatusLine(r.StatusCode, t.reason);
  r.ContentLength = DeclaredLength(r);
  r.ContentLengthKnown = r.ContentLength >= 0;
  return t.resp;
}

}  // namespace

std::string Response::HeaderValue(std::string_view name) const {
  for (const auto& [k, v] : Header) {
    if (EqualFold(k, name)) return v;
  }
  return "";
}

const Error& NotTransientError() {
  static const Error err("the failure is not transient");
  return err;
}

std::string TransportErrorText(std::string_view method, std::string_view url, std::string_view reason) {
  return Sprintf("%s %q: %s", MethodWord(method), WithoutUserinfo(url), reason);
}

std::shared_ptr<Transport> DefaultHTTPClient(TransportSettings settings) {
  return std::make_shared<CurlTransport>(settings);
}

std::string_view StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    // GitHub names 422 this way on HTTP/1.1; the same words over HTTP/2 keep
    // error texts independent of the protocol.
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string StatusLine(int code, std::string_view reason) {
  if (reason.empty()) reason = StatusText(code);
  std::string out = std::to_string(code);
  if (!reason.empty()) {
    out += ' ';
    out += reason;
  }
  return out;
}

}  // namespace nw::apiclient
