// A per-client limit on costly requests (making and restoring wallets, each
// a wallet file, a wallet process and seconds of CPU): at most `max_events`
// per client within any `window_seconds`. Thread-safe.
#ifndef KESTRAN_SERVICE_RATE_LIMITER_H_
#define KESTRAN_SERVICE_RATE_LIMITER_H_

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "service/clock.h"

namespace kestran::service {

class RateLimiter {
 public:
  RateLimiter(int max_events, std::int64_t window_seconds, SecondsClock clock);

  // Counts one event for `client` and returns true, or returns false (and
  // counts nothing) when the client has used up its window.
  bool Allow(const std::string& client);

  // Takes back the client's latest event (its request made nothing).
  void Refund(const std::string& client);

 private:
  // Forgets clients whose events have all left the window, so that the map
  // stays as small as the set of recent clients.
  void ForgetIdle(std::int64_t now);

  const std::size_t max_events_;
  const std::int64_t window_seconds_;
  SecondsClock clock_;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::int64_t>> events_;
  std::int64_t last_sweep_ = 0;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_RATE_LIMITER_H_
