#include "service/chain_dates.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestran::service {
namespace {

TEST(ChainDatesTest, MonthsAreTheirFirstSecond) {
  const struct {
    const char* text;
    std::optional<std::int64_t> start;
  } cases[] = {
      {"2014-04", 1396310400},   {"2024-02", 1706745600},
      {"2024-03", 1709251200},  // after a leap February
      {"2026-12", 1796083200},   {"2013-12", std::nullopt},
      {"2024-13", std::nullopt}, {"2024-00", std::nullopt},
      {"2024-1", std::nullopt},  {"2024/01", std::nullopt},
      {"20a4-01", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MonthStart(c.text), c.start) << c.text;
}

TEST(ChainDatesTest, TheLastBlockAtOrBeforeATime) {
  // A block every 120 s from time 1000, with two blocks of equal time.
  std::vector<std::int64_t> times;
  for (int h = 0; h <= 100; ++h) times.push_back(1000 + 120 * h);
  times[51] = times[50];
  int calls = 0;
  const BlockTime block_time = [&](std::uint64_t h) {
    ++calls;
    return std::optional<std::int64_t>(times.at(h));
  };
  const struct {
    std::int64_t time;
    std::uint64_t height;
  } cases[] = {{999, 0},
               {1000, 0},
               {1119, 0},
               {1120, 1},
               {1000 + 120 * 50, 51},
               {1000 + 120 * 100, 100},
               {99999, 100}};
  for (const auto& c : cases) {
    calls = 0;
    EXPECT_EQ(HeightAtTime(c.time, 100, block_time), c.height) << c.time;
    EXPECT_LE(calls, 10) << c.time;
  }
  const BlockTime failing = [](std::uint64_t h) {
    return h == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
  };
  EXPECT_EQ(HeightAtTime(500, 100, failing), std::nullopt);
}

}  // namespace
}  // namespace kestran::service
