#include "service/fee_estimate.h"

#include <gtest/gtest.h>

namespace kestran::service {
namespace {

using nlohmann::json;

TEST(FeeEstimateTest, OneFeePerPriorityForATwoInputPayment) {
  const struct {
    json estimate;
    std::optional<FeeTable> fees;
  } cases[] = {
      // 20, 100 and 500 per byte, x 2200 bytes.
      {{{"fees", {20, 100, 500, 20000}}, {"quantization_mask", 1}},
       FeeTable{44000, 220000, 1100000}},
      // Rounded up to the quantization mask.
      {{{"fees", {20, 100, 500, 20000}}, {"quantization_mask", 10000}},
       FeeTable{50000, 220000, 1100000}},
      // No mask: none.
      {{{"fees", {1, 2, 3}}}, FeeTable{2200, 4400, 6600}},
      // The local chain's figures: per-byte fees that were charged
      // 0.0026052 and 0.0070829 XMR for a one-input payment at low and
      // normal (about 1,507 bytes).
      {{{"fees", {1729, 4700, 23500, 587500}}, {"quantization_mask", 10000}},
       FeeTable{3810000, 10340000, 51700000}},
      {{{"fee", 20}}, std::nullopt},  // only the base fee: no table
      {{{"fees", {20, 0, 500}}}, std::nullopt},
      {{{"fees", {20, 100}}}, std::nullopt},
      {{{"fees", {20, "100", 500}}}, std::nullopt},
      {{{"fees", {20, 100, 18446744073709551615ULL}}}, std::nullopt},
      {json::array(), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto fees = OrdinaryFees(c.estimate);
    ASSERT_EQ(fees.has_value(), c.fees.has_value()) << c.estimate.dump();
    if (!fees) continue;
    EXPECT_EQ(fees->low, c.fees->low) << c.estimate.dump();
    EXPECT_EQ(fees->medium, c.fees->medium) << c.estimate.dump();
    EXPECT_EQ(fees->high, c.fees->high) << c.estimate.dump();
  }
}

TEST(FeeEstimateTest, TheScaledFigureIsBelowNoPriority) {
  for (const FeeTable fees :
       {FeeTable{1000, 5000, 25000}, FeeTable{1000, 2000, 3000},
        FeeTable{1000, 9001, 25000}, FeeTable{1000, 5000, 40001}}) {
    const std::uint64_t base = fees.ScaledBase();
    EXPECT_GE(base, fees.low);
    EXPECT_GE(4 * base, fees.medium);
    EXPECT_GE(20 * base, fees.high);
  }
  EXPECT_EQ((FeeTable{1000, 5000, 25000}).ScaledBase(), 1250u);
  EXPECT_EQ((FeeTable{3, 5, 7}).ForPriority(1), 3u);
  EXPECT_EQ((FeeTable{3, 5, 7}).ForPriority(2), 5u);
  EXPECT_EQ((FeeTable{3, 5, 7}).ForPriority(3), 7u);
}

}  // namespace
}  // namespace kestran::service
