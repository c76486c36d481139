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

std::optional<FeeTable> OrdinaryFees(const nlohmann::json& fee_estimate) {
  // A fee per byte this large is no estimate worth showing (and would
  // overflow below).
  constexpr std::uint64_t kLargest =
      std::numeric_limits<std::uint64_t>::max() / (2 * kOrdinaryPaymentWeight);
  if (!fee_estimate.is_object()) return std::nullopt;
  const auto fees = fee_estimate.find("fees");
  if (fees == fee_estimate.end() || !fees->is_array() || fees->size() < 3)
    return std::nullopt;
  const std::uint64_t mask = std::max<std::uint64_t>(
      ReadUint(fee_estimate, "quantization_mask").value_or(1), 1);
  std::uint64_t per_priority[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto per_byte = ReadUint(nlohmann::json{{"f", (*fees)[i]}}, "f");
    if (!per_byte || *per_byte == 0 || *per_byte > kLargest || mask > kLargest)
      return std::nullopt;
    per_priority[i] = CeilDiv(*per_byte * kOrdinaryPaymentWeight, mask) * mask;
  }
  return FeeTable{per_priority[0], per_priority[1], per_priority[2]};
}

}  // namespace kestran::service
