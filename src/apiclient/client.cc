#include "apiclient/client.h"

#include <charconv>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apiclient/decode.h"
#include "apiclient/encode.h"
#include "apiclient/request.h"
#include "apiclient/scrub.h"
#include "base/format.h"

namespace nw::apiclient {
namespace {

// Rewinds a request body before it is sent again.
Status trySeekStart(BodyStream& body) {
  // The attempt before may have read the stream to its end; sending on from there would transmit
  // an empty or partial body, so the retry is given up.
  if (!body.Seekable()) return Fail("Request body must be seekable in order for request to be retryable");
  return body.SeekStart();
}

// The response behind an error, kept with it.
struct ResponseDetail final : ErrorDetail {
  explicit ResponseDetail(std::shared_ptr<Response> r) : response(std::move(r)) {}
  std::shared_ptr<Response> response;
};

// A failed call: with a response, the error carries its status code and the
// response.
std::unexpected<Error> Failed(std::shared_ptr<Response> resp, Error err) {
  if (!resp) return Fail(std::move(err));
  // Read first: arguments are evaluated in no fixed order, and once `resp` has been moved from it
  // is null.
  const int code = resp->StatusCode;
  return Fail(Error::WithCode(err, code, std::make_shared<ResponseDetail>(std::move(resp))));
}

// Cleans what came back before anything reads it: the request's secrets
// leave the body, the status text and the transport error, and a status
// text of any length is capped.
void scrub(const std::vector<std::string>& secrets, Response* resp, std::optional<Error>& transportErr) {
  if (resp != nullptr) {
    RedactSecrets(resp->Body, secrets);
    RedactSecrets(resp->Status, secrets);
    resp->Status = CapMessage(resp->Status);
  }
  if (transportErr) transportErr = RedactError(*transportErr, secrets);
}

// Whether a read is tried again: after a transport error or a 502, 503 or
// 504, while retries are left and the retry would start within the window.
RetryDecision readRetry(const ReadRetries& policy, std::chrono::nanoseconds current, int64_t retries,
                        const Response* resp, const std::optional<Error>& transportErr,
                        std::chrono::nanoseconds elapsed) {
  // The count covers the whole call, so retries made by RetryPolicy or for a Retry-After use up
  // this allowance too.
  if (retries >= policy.MaxRetries) return {};
  if (transportErr && transportErr->Is(NotTransientError())) return {};
  const int status = resp != nullptr ? resp->StatusCode : 0;
  if (!transportErr && status != 502 && status != 503 && status != 504) return {};
  std::chrono::nanoseconds next = NextRetryInterval(current, policy.InitRetryInterval);
  // Reaching the window exactly is still allowed. With the defaults, a first attempt that took
  // 9.5s is not repeated, since 9.5s plus the 1s wait exceeds 10s.
  if (elapsed + next > policy.Window) return {};
  return {true, next};
}

// The wait a 403 or 429 answer asks for in Retry-After (whole seconds, as
// GitHub sends it), when it is at most `limit`.
std::optional<std::chrono::nanoseconds> retryAfter(const Response* resp, std::chrono::nanoseconds limit) {
  if (resp == nullptr || (resp->StatusCode != 403 && resp->StatusCode != 429) || limit.count() <= 0) {
    return std::nullopt;
  }
  const std::string value = resp->HeaderValue("Retry-After");
  int64_t seconds = 0;
  // from_chars stops at the first character that is not part of the number, so the check of `end`
  // below refuses a date or "1.5", while "60" is read whole.
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || seconds < 0 ||
      std::chrono::seconds(seconds) > limit) {
    return std::nullopt;
  }
  return std::chrono::seconds(seconds);
}

}  // namespace

// With a Retrier of zero retries in place, a new client repeats requests only through ReadRetry
// and Retry-After, until an option installs another policy.
APIClient::APIClient(std::string service, URL baseURL)
    : Service(std::move(service)),
      BaseURL(std::move(baseURL)),
      RetryPolicy(std::make_shared<Retrier>(0, std::chrono::nanoseconds(0))),
      HTTPClient(DefaultHTTPClient()),
      Sleep([](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }) {}

// An error without a detail, or with one of another type, gives nullptr, because dynamic_cast
// answers both a null pointer and a mismatch with null.
std::shared_ptr<Response> ResponseOf(const Error& err) {
  const auto* detail = dynamic_cast<const ResponseDetail*>(err.Detail());
  return detail ? detail->response : nullptr;
}

ResponseResult APIClient::DoReq(RequestMeta reqMeta, Receiver result, Receiver failure) {
  Result<Request> built = buildRequest(BaseURL, reqMeta);
  if (!built) return Failed(nullptr, built.error());
  Request& req = *built;
  if (reqMeta.BodyContent && !reqMeta.DisableEncoding) {
    Result<std::string> encoded = encodeReqBody(*reqMeta.BodyContent, reqMeta.MediaType);
    if (!encoded) {
      return Failed(nullptr,
                    Error::Wrap(Sprintf("%v - error encoding data for request", reqMeta.Description), encoded.error()));
    }
    req.ContentLength = static_cast<int64_t>(encoded->size());
    req.Body = NewBytesStream(std::move(*encoded));
  }

  if (!HTTPClient) return Failed(nullptr, Error("the client has no HTTP transport"));
  const std::vector<std::string> secrets = RequestSecrets(req);
  const bool repeatable = reqMeta.Repeatable || req.Method == "GET" || req.Method == "HEAD";
  // The time the call has taken so far, counting the waits as asked for.
  const auto started = std::chrono::steady_clock::now();
  std::chrono::nanoseconds slept{0}, waited{0};
  auto spent = [&] { return std::chrono::steady_clock::now() - started - slept + waited; };
  bool retryAfterUsed = false;
  std::chrono::nanoseconds wait{0};
  int64_t retries = 0;
  std::shared_ptr<Response> resp;
  std::optional<Error> transportErr;
  while (true) {
    Result<std::shared_ptr<Response>> attempt = HTTPClient->Do(req);
    resp = attempt ? *attempt : nullptr;
    transportErr = attempt ? std::nullopt : std::optional<Error>(attempt.error());
    scrub(secrets, resp.get(), transportErr);
    // An option may have removed the policy: then every request is tried once.
    RetryDecision d = RetryPolicy
                          ? RetryPolicy->Retry(wait, retries, resp.get(), transportErr ? &*transportErr : nullptr)
                          : RetryDecision{};
    if (!d.retry && repeatable) {
      d = readRetry(ReadRetry, wait, retries, resp.get(), transportErr, spent());
    }
    if (!d.retry && !retryAfterUsed) {
      if (std::optional<std::chrono::nanoseconds> after = retryAfter(resp.get(), MaxRetryAfter)) {
        d = RetryDecision{true, *after};
        retryAfterUsed = true;
      }
    }
    wait = d.wait;
    if (!d.retry) break;
    Logger.Println(Sprintf("Request to %v service failed", Service));
    Logger.Println(Sprintf("Retrying request in %v", FormatDuration(wait)));
    if (Sleep) {
      const auto before = std::chrono::steady_clock::now();
      Sleep(wait);
      slept += std::chrono::steady_clock::now() - before;
    }
    waited += wait;
    if (req.Body) {
      if (Status st = trySeekStart(*req.Body); !st) return Failed(nullptr, st.error());
    }
    ++retries;
  }

  if (transportErr) return Failed(resp, *transportErr);
  if (!resp) return Failed(nullptr, Error("no response received"));
  if (resp->StatusCode == 204) return resp;

  std::string contentType = resp->HeaderValue("Content-Type");
  if (!result.present()) return Failed(resp, Error("The result argument must be a pointer to an interface"));
  Result<MediaType> mediaType = ParseMediaType(contentType);
  if (!mediaType) {
    // The parser's reason may quote the header.
    return Failed(
        resp, Error::Wrap("Error parsing Content-Type header in response", RedactError(mediaType.error(), secrets)));
  }

  std::optional<Error> statusErr;
  Receiver* into = &result;
  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    statusErr = Errorf("Received unexpected response status code '%v' from %v", resp->Status, Service);
    into = &failure;
  }

  // A length the response does not declare counts as not zero.
  bool emptyBody = resp->ContentLengthKnown && resp->ContentLength == 0;
  if (!fileBodyContentTypes().contains(mediaType->type) && !emptyBody) {
    if (Status st = decodeResp(*resp, mediaType->type, *into, secrets); !st) {
      Error decodeErr = Error::Wrap(Sprintf("%v - error decoding data for response", reqMeta.Description), st.error());
      // An error page that does not decode (a proxy's HTML for a 502, say)
      // must not hide the status: it is what tells a reader what happened.
      if (statusErr) return Failed(resp, Error::Wrap(statusErr->Text(), decodeErr));
      return Failed(resp, decodeErr);
    }
  }
  if (statusErr) return Failed(resp, *statusErr);
  return resp;
}

Result<std::shared_ptr<APIClientImpl>> New(std::string_view service, std::string_view baseURL,
                                           const std::vector<Option>& opts) {
  Result<URL> base = URL::Parse(baseURL);
  if (!base) {
    return Fail(Error::Wrap(Sprintf("Provided base URL %v is not valid", WithoutUserinfo(baseURL)), base.error()));
  }
  // Held as an APIClient while the options run, because they set fields that the returned
  // interface does not have.
  auto client = std::make_shared<APIClient>(std::string(service), std::move(*base));
  for (const Option& opt : opts) {
    if (opt) opt(*client);
  }
  return client;
}

Option WithTransport(std::shared_ptr<Transport> transport) {
  // The pointer is copied at each use, so an Option applied to several clients makes them share
  // one transport.
  return [transport = std::move(transport)](APIClient& c) { c.HTTPClient = transport; };
}

Option WithTransportSettings(TransportSettings settings) {
  return [settings](APIClient& c) { c.HTTPClient = DefaultHTTPClient(settings); };
}

Option WithRetrier(int64_t maxRetries, std::chrono::nanoseconds initRetryInterval) {
  return [=](APIClient& c) { c.RetryPolicy = std::make_shared<Retrier>(maxRetries, initRetryInterval); };
}

Option WithSleep(std::function<void(std::chrono::nanoseconds)> sleep) {
  return [sleep = std::move(sleep)](APIClient& c) { c.Sleep = sleep; };
}

Option WithReadRetries(ReadRetries retries) {
  // Replaces the whole struct: a field left out of `retries` gets its ReadRetries default, not the
  // value the client had before.
  return [retries](APIClient& c) { c.ReadRetry = retries; };
}

Option WithMaxRetryAfter(std::chrono::nanoseconds limit) {
  return [limit](APIClient& c) { c.MaxRetryAfter = limit; };
}

Option WithLogSink(LineLogger::Sink sink) {
  // Only the sink changes; the logger's other settings, such as its clock, stay as they were.
  return [sink = std::move(sink)](APIClient& c) { c.Logger.sink = sink; };
}

}  // namespace nw::apiclient
