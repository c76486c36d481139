#include "service/chain_dates.h"

namespace kestran::service {
namespace {

// Days from 1970-01-01 to the first of `month` in `year` (proleptic
// Gregorian), by the usual civil-calendar arithmetic.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<std::int64_t> MonthStart(std::string_view month) {
  if (month.size() != 7 || month[4] != '-') return std::nullopt;
  std::int64_t year = 0;
  unsigned number = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    if (i == 4) continue;
    if (month[i] < '0' || month[i] > '9') return std::nullopt;
    const int digit = month[i] - '0';
    if (i < 4)
      year = year * 10 + digit;
    else
      number = number * 10 + static_cast<unsigned>(digit);
  }
  if (year < 2014 || number < 1 || number > 12) return std::nullopt;
  return DaysFromCivil(year, number) * 86400;
}

std::optional<std::uint64_t> HeightAtTime(std::int64_t time, std::uint64_t top,
                                          const BlockTime& block_time) {
  // The last height in [low, high] whose time is at or before `time`.
  std::uint64_t low = 0;
  std::uint64_t high = top;
  const auto first = block_time(0);
  if (!first) return std::nullopt;
  if (*first > time) return 0;
  while (low < high) {
    const std::uint64_t middle = low + (high - low + 1) / 2;
    const auto at = block_time(middle);
    if (!at) return std::nullopt;
    if (*at <= time) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace kestran::service
