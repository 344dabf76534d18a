#pragma once
// The retry policy: after every attempt, whether to try again and how long to
// wait first.

#include <chrono>
#include <cstdint>

#include "apiclient/api.h"
#include "base/error.h"

namespace nw::apiclient {

// What a retry policy decided after one attempt.
struct RetryDecision {
  bool retry = false;
  std::chrono::nanoseconds wait{0};  // the wait before the retry; 0 when none
};

// Decides after each attempt (the first included) whether to retry. Abstract
// so that callers can install their own policy.
class RetryStrategy {
 public:
  virtual ~RetryStrategy() = default;
  // `retryInterval` is the current wait (0 before the first retry),
  // `noRetries` the retries already made, `resp` the attempt's response or
  // nullptr, `err` its transport error or nullptr.
  virtual RetryDecision Retry(std::chrono::nanoseconds& retryInterval, int64_t noRetries, const Response* resp,
                              const Error* err) = 0;
};

// Every further wait is this many times the previous one.
inline constexpr int64_t exponentialFactor = 2;

// The wait before the next retry: `initial` when nothing was waited yet
// (`current` is 0), else `current` times exponentialFactor, saturating
// instead of overflowing.
std::chrono::nanoseconds NextRetryInterval(std::chrono::nanoseconds current, std::chrono::nanoseconds initial);

// The default policy: retries transport errors, status 0 and 5xx except 501,
// at most MaxRetries times, waiting InitRetryInterval first and then twice the
// previous wait each time (saturating instead of overflowing).
class Retrier final : public RetryStrategy {
 public:
  Retrier(int64_t maxRetries, std::chrono::nanoseconds initRetryInterval)
      : MaxRetries(maxRetries), InitRetryInterval(initRetryInterval) {}

  // Never retries once `noRetries` has reached MaxRetries, so a negative
  // MaxRetries behaves like 0.
  RetryDecision Retry(std::chrono::nanoseconds& retryInterval, int64_t noRetries, const Response* resp,
                      const Error* err) override;

  int64_t MaxRetries;
  std::chrono::nanoseconds InitRetryInterval;
};

}  // namespace nw::apiclient
