#include "apiclient/retry.h"

#include <gtest/gtest.h>

#include <limits>

namespace nw::apiclient {
namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

TEST(RetrierTest, RetriesTransportErrorsAndServerErrorsExcept501) {
  const Error transport("connection refused");
  struct Case {
    const char* name;
    int64_t maxRetries;
    int64_t noRetries;
    nanoseconds current;
    int status;  // -1: no response
    bool withError;
    bool wantRetry;
    nanoseconds wantWait;
  } cases[] = {
      {"transport error, first retry", 3, 0, 0ns, -1, true, true, 1s},
      {"status 0", 3, 0, 0ns, 0, false, true, 1s},
      {"500", 3, 1, 1s, 500, false, true, 2s},
      {"502", 3, 2, 2s, 502, false, true, 4s},
      {"503", 3, 0, 0ns, 503, false, true, 1s},
      {"504", 3, 0, 0ns, 504, false, true, 1s},
      {"599", 3, 0, 0ns, 599, false, true, 1s},
      {"501 never", 3, 0, 0ns, 501, false, false, 0ns},
      {"429 never", 3, 0, 0ns, 429, false, false, 0ns},
      {"404 never", 3, 0, 0ns, 404, false, false, 0ns},
      {"200 never", 3, 0, 0ns, 200, false, false, 0ns},
      {"no response and no error", 3, 0, 0ns, -1, false, false, 0ns},
      {"count reached", 3, 3, 4s, 503, false, false, 0ns},
      {"default policy never retries", 0, 0, 0ns, 503, true, false, 0ns},
      {"negative limit never retries", -1, 0, 0ns, 503, false, false, 0ns},
      {"wait saturates", 100, 70, nanoseconds(std::numeric_limits<int64_t>::max() / 2 + 1), 503, false, true,
       nanoseconds(std::numeric_limits<int64_t>::max())},
  };
  for (const Case& c : cases) {
    Retrier r(c.maxRetries, 1s);
    Response resp;
    resp.StatusCode = c.status;
    nanoseconds current = c.current;
    RetryDecision d =
        r.Retry(current, c.noRetries, c.status >= 0 ? &resp : nullptr, c.withError ? &transport : nullptr);
    EXPECT_EQ(d.retry, c.wantRetry) << c.name;
    EXPECT_EQ(d.wait, c.wantWait) << c.name;
  }
}

TEST(RetrierTest, ZeroInitialIntervalKeepsEveryWaitZero) {
  Retrier r(5, 0ns);
  Response resp;
  resp.StatusCode = 503;
  nanoseconds wait{0};
  for (int64_t i = 0; i < 5; ++i) {
    RetryDecision d = r.Retry(wait, i, &resp, nullptr);
    ASSERT_TRUE(d.retry) << i;
    EXPECT_EQ(d.wait, 0ns) << i;
    wait = d.wait;
  }
  EXPECT_FALSE(r.Retry(wait, 5, &resp, nullptr).retry);
}

}  // namespace
}  // namespace nw::apiclient
