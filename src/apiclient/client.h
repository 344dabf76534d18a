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

// A client for one web service. Its fields are set by New and the options and
// not changed afterwards; one call at a time.
class APIClient final : public APIClientImpl {
 public:
  APIClient(std::string service, URL baseURL);

  // Builds the request (errors returned unchanged, no response), encodes the
  // body (error "<Description> - error encoding data for request: ..."), sends
  // it, retrying while RetryPolicy says so (the two retry lines on Logger, a
  // Sleep, the body rewound), then evaluates the last attempt: its transport
  // error; 204 as success; a missing `result`; the Content-Type; the status
  // (non-2xx: "Received unexpected response status code '<status>' from
  // <Service>" and the body goes to `failure`); the body decoded unless its
  // media type is a file type or its declared length is 0 (a decoding error
  // "<Description> - error decoding data for response: ..." replaces the
  // status error). The response comes back with every error after sending.
  Outcome DoReq(RequestMeta reqMeta, Receiver result, Receiver failure) override;

  std::string Service;
  URL BaseURL;
  std::shared_ptr<RetryStrategy> RetryPolicy;
  std::shared_ptr<Transport> HTTPClient;
  LineLogger Logger;
  // The wait between attempts.
  std::function<void(std::chrono::nanoseconds)> Sleep;
};

// Changes a newly built client; applied by New in list order.
using Option = std::function<void(APIClient&)>;

// Creates a client for `service` at `baseURL`: the default libcurl transport,
// a Retrier that never retries (0 retries, 0 wait), the standard-error line
// logger and a real sleep, then the options in order (empty ones skipped).
// A base URL that does not parse fails with "Provided base URL %v is not
// valid" wrapped around the parser's reason.
[[nodiscard]] Result<std::shared_ptr<APIClientImpl>> New(std::string_view service, std::string_view baseURL,
                                                         const std::vector<Option>& opts = {});

// Replaces the transport with a libcurl one using `settings` (time limits).
Option WithTransportSettings(TransportSettings settings);
// Installs a Retrier with these values.
Option WithRetrier(int64_t maxRetries, std::chrono::nanoseconds initRetryInterval);
// Replaces the wait between attempts.
Option WithSleep(std::function<void(std::chrono::nanoseconds)> sleep);
// Sends the retry lines to `sink` instead of standard error.
Option WithLogSink(LineLogger::Sink sink);

}  // namespace nw::apiclient
