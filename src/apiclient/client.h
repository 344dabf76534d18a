#pragma once
// The API client: New() and the request operation DoReq, which assembles a
// request, sends it under the retry policy and decodes the response.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "apiclient/line_logger.h"
#include "apiclient/retry.h"
#include "apiclient/transport.h"
#include "apiclient/url.h"
#include "base/error.h"

namespace nw::apiclient {

// Retries of a request that only reads (GET, HEAD, or a RequestMeta marked
// Repeatable) after a transport error or a 502, 503 or 504 answer: at most
// MaxRetries times, waiting InitRetryInterval and then twice the previous
// wait, and never starting a retry that would end later than Window after the
// first attempt began (a request that was slow to fail is not repeated).
struct ReadRetries {
  int64_t MaxRetries = 2;
  std::chrono::nanoseconds InitRetryInterval{std::chrono::seconds(1)};
  std::chrono::nanoseconds Window{std::chrono::seconds(10)};
};

// A client for one web service. Its fields are set by New and the options and
// not changed afterwards; one call at a time.
class APIClient final : public APIClientImpl {
 public:
  APIClient(std::string service, URL baseURL);

  // Builds the request (errors returned unchanged, no response), encodes the
  // body (error "<Description> - error encoding data for request: ..."), sends
  // it, retrying while RetryPolicy, ReadRetry (for reads) or a short
  // Retry-After says so (the two retry lines on Logger, a Sleep, the body
  // rewound). Every answer and transport error has the request's secrets
  // replaced (scrub.h) and its status text capped before anything reads it,
  // and so has every text decoded from a body (decodeResp).
  // Then it evaluates the last attempt: its transport
  // error; 204 as success; a missing `result`; the Content-Type; the status
  // (non-2xx: "Received unexpected response status code '<status>' from
  // <Service>" and the body goes to `failure`); the body decoded unless its
  // media type is a file type or its declared length is 0 (a decoding error
  // "<Description> - error decoding data for response: ..." is the error of
  // a 2xx answer, and follows the status error of any other, after ": ").
  // Every error after a response was received carries its status code and
  // the response (ResponseOf).
  ResponseResult DoReq(RequestMeta reqMeta, Receiver result, Receiver failure) override;

  std::string Service;
  URL BaseURL;
  std::shared_ptr<RetryStrategy> RetryPolicy;
  std::shared_ptr<Transport> HTTPClient;
  LineLogger Logger;
  // The wait between attempts.
  std::function<void(std::chrono::nanoseconds)> Sleep;
  // Retries of reads, asked after RetryPolicy declined (see ReadRetries).
  ReadRetries ReadRetry;
  // The longest wait that a Retry-After header of a 403 or 429 answer (a
  // rate limit) may ask for and still be waited out, once per call; longer
  // or malformed waits, and 0 here, leave the answer as it is.
  std::chrono::nanoseconds MaxRetryAfter{std::chrono::seconds(60)};
};

// Changes a newly built client; applied by New in list order.
using Option = std::function<void(APIClient&)>;

// Creates a client for `service` at `baseURL`: the default libcurl transport
// (with its time limits and body cap), a Retrier that never retries (0
// retries, 0 wait), the default ReadRetries and Retry-After limit, the
// standard-error line logger and a real sleep, then the options in order
// (empty ones skipped). A base URL that does not parse fails with "Provided
// base URL %v is not valid" (the URL without its user information) wrapped
// around the parser's reason.
[[nodiscard]] Result<std::shared_ptr<APIClientImpl>> New(std::string_view service, std::string_view baseURL,
                                                         const std::vector<Option>& opts = {});

// Replaces the transport (a fake one in tests).
Option WithTransport(std::shared_ptr<Transport> transport);
// Replaces the transport with a libcurl one using `settings` (time limits).
Option WithTransportSettings(TransportSettings settings);
// Installs a Retrier with these values.
Option WithRetrier(int64_t maxRetries, std::chrono::nanoseconds initRetryInterval);
// Replaces the wait between attempts.
Option WithSleep(std::function<void(std::chrono::nanoseconds)> sleep);
// Replaces the retries of reads (MaxRetries 0: none).
Option WithReadRetries(ReadRetries retries);
// Replaces the longest Retry-After waited out (0: none).
Option WithMaxRetryAfter(std::chrono::nanoseconds limit);
// Sends the retry lines to `sink` instead of standard error.
Option WithLogSink(LineLogger::Sink sink);

}  // namespace nw::apiclient
