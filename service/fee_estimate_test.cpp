#include "service/fee_estimate.h"

#include <gtest/gtest.h>

#include <limits>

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
    const auto rates = ReadFeeRates(c.estimate);
    ASSERT_EQ(rates.has_value(), c.fees.has_value()) << c.estimate.dump();
    if (!rates) continue;
    const FeeTable fees = rates->Ordinary();
    EXPECT_EQ(fees.low, c.fees->low) << c.estimate.dump();
    EXPECT_EQ(fees.medium, c.fees->medium) << c.estimate.dump();
    EXPECT_EQ(fees.high, c.fees->high) << c.estimate.dump();
  }
}

TEST(FeeEstimateTest, SendingAllCostsMoreWithEachInputAndNeverLess) {
  // The local chain's figures; charged per byte x 1,507 bytes for one input
  // and x 2,166 for two.
  FeeRates rates;
  rates.per_byte[0] = 1200;
  rates.per_byte[1] = 4700;
  rates.per_byte[2] = 19000;
  rates.mask = 10000;
  const struct {
    std::uint64_t inputs;
    std::uint64_t measured_weight;
  } cases[] = {{1, 1507}, {2, 2166}, {4, 3484}};
  for (const auto& c : cases) {
    const FeeTable all = rates.SendingAll(c.inputs);
    for (int p = 1; p <= 3; ++p) {
      const std::uint64_t charged = rates.per_byte[p - 1] * c.measured_weight;
      EXPECT_GE(all.ForPriority(p), charged) << c.inputs << ' ' << p;
      EXPECT_LE(all.ForPriority(p), charged * 103 / 100)
          << c.inputs << ' ' << p;
    }
  }
  // Rates too large to be real give the largest fee, not a wrapped one.
  rates.per_byte[2] = std::uint64_t{1} << 60;
  EXPECT_EQ(rates.Ordinary().high, std::numeric_limits<std::uint64_t>::max());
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
