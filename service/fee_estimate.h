// What an ordinary payment costs at each priority, from the daemon's
// `get_fee_estimate`: one fee per byte for each of Monero's priorities,
// times the weight of a payment with two inputs and two outputs, rounded up
// as the wallet rounds fees.
//
// Measured on a local chain: a two-output payment weighs about 1,507 bytes
// with one input and 2,166 with two. The two-input weight makes the figure
// never below what a one- or two-input payment is charged and at most about
// 1.45 times it; a payment that needs more inputs costs more, and its answer
// gives the fee Monero charged. Pure functions; safe from any thread.
#ifndef KESTRAN_SERVICE_FEE_ESTIMATE_H_
#define KESTRAN_SERVICE_FEE_ESTIMATE_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestran::service {

// The weight, in bytes, of a payment with two inputs and two outputs, a
// little above the measured 2,166.
inline constexpr std::uint64_t kOrdinaryPaymentWeight = 2200;

// A fee in atomic units per priority: of an ordinary payment, or of sending
// everything.
struct FeeTable {
  std::uint64_t low = 0;     // Monero's priority 1
  std::uint64_t medium = 0;  // 2
  std::uint64_t high = 0;    // 3

  // By the protocol's priority number (1, 2 or 3).
  std::uint64_t ForPriority(int priority) const;
  // The one figure that older pages scale by 1, 4 and 20: chosen so that
  // none of the three scaled figures is below its priority's fee.
  std::uint64_t ScaledBase() const;
};

// The daemon's fee per byte for Monero's priorities 1 to 3, and the mask
// that fees are rounded up to.
struct FeeRates {
  std::uint64_t per_byte[3] = {};
  std::uint64_t mask = 1;

  // The fees of a transaction of `weight` bytes.
  FeeTable ForWeight(std::uint64_t weight) const;
  // An ordinary payment (two inputs, two outputs).
  FeeTable Ordinary() const { return ForWeight(kOrdinaryPaymentWeight); }
  // Everything unlocked, held in `inputs` outputs, to one address: a
  // transaction of that many inputs and two outputs, a little above what
  // was measured (1,507 bytes for one input, 659 more for each other), so
  // that what arrives is never less than unlocked − this fee.
  FeeTable SendingAll(std::uint64_t inputs) const {
    return ForWeight(860 + 660 * inputs);
  }
};

// The rates from `get_fee_estimate`'s result, or std::nullopt when it holds
// no per-priority fees (or figures too large to be real).
std::optional<FeeRates> ReadFeeRates(const nlohmann::json& fee_estimate);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_FEE_ESTIMATE_H_
