#include "service/amount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kestran::service {
namespace {

TEST(AmountTest, ParsesExactly) {
  const struct {
    const char* text;
    std::uint64_t atomic;
  } cases[] = {
      {"0", 0},
      {"1", 1000000000000ULL},
      {"0.000000000001", 1},
      {"18446744.073709551615", 18446744073709551615ULL},
      {"0.1", 100000000000ULL},
      {".5", 500000000000ULL},
      {"5.", 5000000000000ULL},
      {"007.25", 7250000000000ULL},
      {"9007199.254740993",
       9007199254740993000ULL},  // not representable as a double
      {"123.456789012345", 123456789012345ULL},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto atomic = ParseAmount(c.text, &error);
    ASSERT_TRUE(atomic.has_value()) << c.text << ": " << error;
    EXPECT_EQ(*atomic, c.atomic) << c.text;
  }
}

TEST(AmountTest, RefusesWithAReason) {
  const char* cases[] = {
      "",
      ".",
      "0.0000000000001",
      "1.1234567890123",
      "-1",
      "+1",
      "1e3",
      "1E-3",
      " 1",
      "1 ",
      "1 0",
      "1,5",
      "1.2.3",
      "0x10",
      "18446744.073709551616",  // one atomic unit above the maximum
      "99999999999999999999",
      "NaN",
      "Infinity",
      "١",
      "1\n",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(ParseAmount(text, &error).has_value()) << '"' << text << '"';
    EXPECT_FALSE(error.empty()) << '"' << text << '"';
  }
}

TEST(AmountTest, FormatsShortestExactText) {
  const struct {
    std::uint64_t atomic;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "0.000000000001"},
      {1000000000000ULL, "1"},
      {1500000000000ULL, "1.5"},
      {10000000000000ULL, "10"},
      {18446744073709551615ULL, "18446744.073709551615"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatAmount(c.atomic), c.text);
    EXPECT_EQ(ParseAmount(c.text, nullptr), c.atomic);  // and back
  }
}

TEST(AmountTest, UsdValueRoundsToCents) {
  const std::uint64_t xmr = kAtomicPerXmr;
  EXPECT_EQ(FormatUsdValue(0, 150 * xmr), "0.00");
  EXPECT_EQ(FormatUsdValue(2 * xmr, 150 * xmr + xmr / 4), "300.50");
  EXPECT_EQ(FormatUsdValue(xmr / 1000, 12 * xmr + xmr / 2),
            "0.01");                                        // 0.0125 rounds up
  EXPECT_EQ(FormatUsdValue(xmr / 1000, 12 * xmr), "0.01");  // 0.012 rounds down
  EXPECT_EQ(FormatUsdValue(18446744073709551615ULL, 18446744073709551615ULL),
            "340282366920938.46");  // (2^64-1)^2 / 10^24: 128 bits, no overflow
}

}  // namespace
}  // namespace kestran::service
