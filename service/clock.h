// The service's notion of "now": whole seconds since the Unix epoch, behind a
// function so that tests can move time (session expiry, rate limits).
#ifndef KESTRAN_SERVICE_CLOCK_H_
#define KESTRAN_SERVICE_CLOCK_H_

#include <chrono>
#include <cstdint>
#include <functional>

namespace kestran::service {

using SecondsClock = std::function<std::int64_t()>;

inline std::int64_t SystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_CLOCK_H_
