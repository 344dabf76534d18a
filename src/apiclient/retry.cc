#include "apiclient/retry.h"

#include <limits>

namespace nw::apiclient {

RetryDecision Retrier::Retry(std::chrono::nanoseconds& retryInterval, int64_t noRetries,
                             const Response* resp, const Error* err) {
  if (noRetries >= MaxRetries) return {};
  bool retryable = err != nullptr || (resp != nullptr && (resp->StatusCode == 0 ||
                                                          (resp->StatusCode >= 500 && resp->StatusCode != 501)));
  if (!retryable) return {};
  if (retryInterval.count() == 0) return {true, InitRetryInterval};
  // Saturate rather than overflow: a huge MaxRetries must not wrap the wait.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t current = retryInterval.count();
  int64_t next = current > kMax / exponentialFactor   ? kMax
                 : current < kMin / exponentialFactor ? kMin
                                                      : current * exponentialFactor;
  return {true, std::chrono::nanoseconds(next)};
}

}  // namespace nw::apiclient
