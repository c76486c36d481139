#include "service/rate_limiter.h"

#include <iterator>
#include <utility>

namespace kestran::service {

RateLimiter::RateLimiter(int max_events, std::int64_t window_seconds,
                         SecondsClock clock)
    : max_events_(static_cast<std::size_t>(max_events > 0 ? max_events : 0)),
      window_seconds_(window_seconds),
      clock_(std::move(clock)) {}

bool RateLimiter::Allow(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t now = clock_();
  ForgetIdle(now);
  auto& events = events_[client];
  while (!events.empty() && events.front() <= now - window_seconds_)
    events.pop_front();
  if (events.size() >= max_events_) return false;
  events.push_back(now);
  return true;
}

void RateLimiter::Refund(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = events_.find(client);
  if (it != events_.end() && !it->second.empty()) it->second.pop_back();
}

void RateLimiter::ForgetIdle(std::int64_t now) {
  if (now - last_sweep_ < window_seconds_) return;
  last_sweep_ = now;
  for (auto it = events_.begin(); it != events_.end();) {
    const bool idle =
        it->second.empty() || it->second.back() <= now - window_seconds_;
    it = idle ? events_.erase(it) : std::next(it);
  }
}

}  // namespace kestran::service
