#include "service/fee_estimate.h"

#include <algorithm>
#include <limits>

#include "service/rpc_mapping.h"

namespace kestran::service {
namespace {

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
  return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace

std::uint64_t FeeTable::ForPriority(int priority) const {
  return priority <= 1 ? low : priority == 2 ? medium : high;
}

std::uint64_t FeeTable::ScaledBase() const {
  return std::max({low, CeilDiv(medium, 4), CeilDiv(high, 20)});
}

FeeTable FeeRates::ForWeight(std::uint64_t weight) const {
  std::uint64_t fees[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint64_t rate = per_byte[i];
    // Figures too large to be real give the largest fee, never a wrapped one.
    fees[i] = rate > std::numeric_limits<std::uint64_t>::max() / 2 / weight
                  ? std::numeric_limits<std::uint64_t>::max()
                  : CeilDiv(rate * weight, mask) * mask;
  }
  return FeeTable{fees[0], fees[1], fees[2]};
}

std::optional<FeeRates> ReadFeeRates(const nlohmann::json& fee_estimate) {
  // A fee per byte this large is no estimate worth showing.
  constexpr std::uint64_t kLargest = std::uint64_t{1} << 40;
  if (!fee_estimate.is_object()) return std::nullopt;
  const auto fees = fee_estimate.find("fees");
  if (fees == fee_estimate.end() || !fees->is_array() || fees->size() < 3)
    return std::nullopt;
  FeeRates rates;
  rates.mask = std::max<std::uint64_t>(
      ReadUint(fee_estimate, "quantization_mask").value_or(1), 1);
  if (rates.mask > kLargest) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto per_byte = ReadUint(nlohmann::json{{"f", (*fees)[i]}}, "f");
    if (!per_byte || *per_byte == 0 || *per_byte > kLargest)
      return std::nullopt;
    rates.per_byte[i] = *per_byte;
  }
  return rates;
}

}  // namespace kestran::service
