#include "service/rate_limiter.h"

#include <gtest/gtest.h>

namespace kestran::service {
namespace {

TEST(RateLimiterTest, LimitsEachClientWithinItsWindow) {
  std::int64_t now = 1000;
  RateLimiter limiter(3, 60, [&now] { return now; });
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1")) << i;
  EXPECT_FALSE(limiter.Allow("10.0.0.1"));
  EXPECT_TRUE(limiter.Allow("10.0.0.2"));  // another client has its own count
  now += 59;
  EXPECT_FALSE(limiter.Allow("10.0.0.1"));  // refusals do not count, nor reset
  now += 1;
  EXPECT_TRUE(limiter.Allow("10.0.0.1"));  // the first event left the window
  EXPECT_TRUE(limiter.Allow("10.0.0.1"));
  EXPECT_TRUE(limiter.Allow("10.0.0.1"));
  EXPECT_FALSE(limiter.Allow("10.0.0.1"));
}

}  // namespace
}  // namespace kestran::service
