/*
 * Decides on a retry from the attempt count, the error and the status, and works out the wait by
 * doubling. Retry only reads retryInterval, so the caller must store the returned wait there for
 * the next one to grow.
 */
#include "apiclient/retry.h"

#include <limits>

namespace nw::apiclient {

RetryDecision Retrier::Retry(std::chrono::nanoseconds& retryInterval, int64_t noRetries, const Response* resp,
                             const Error* err) {
  // The limit comes first, so even a transport error is not retried once it is reached.
  if (noRetries >= MaxRetries) return {};
  bool retryable = err != nullptr ||
                   (resp != nullptr && (resp->StatusCode == 0 || (resp->StatusCode >= 500 && resp->StatusCode != 501)));
  if (!retryable) return {};
  return {true, NextRetryInterval(retryInterval, InitRetryInterval)};
}

std::chrono::nanoseconds NextRetryInterval(std::chrono::nanoseconds current, std::chrono::nanoseconds initial) {
  // From an initial 1 s the waits run 1 s, 2 s, 4 s; an initial 0 stays 0.
  if (current.count() == 0) return initial;
  // Saturate rather than overflow: a huge MaxRetries must not wrap the wait.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t c = current.count();
  // Comparing with the limit divided by the factor detects overflow before the multiplication,
  // which would be undefined for a signed integer.
  int64_t next = c > kMax / exponentialFactor ? kMax : c < kMin / exponentialFactor ? kMin : c * exponentialFactor;
  return std::chrono::nanoseconds(next);
}

}  // namespace nw::apiclient
