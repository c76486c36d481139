// XMR amounts: decimal text <-> atomic units (1 XMR = 10^12 atomic units).
//
// Amounts never pass through floating point: Monero's amounts are 64-bit
// integers, and above 2^53 a double would round them. Both directions use
// integer arithmetic only. Pure functions; safe from any thread.
#ifndef KESTRAN_SERVICE_AMOUNT_H_
#define KESTRAN_SERVICE_AMOUNT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestran::service {

inline constexpr int kAmountDecimals = 12;
inline constexpr std::uint64_t kAtomicPerXmr = 1000000000000ULL;

// Parses plain decimal text: digits, optionally one '.' and at most 12 more
// digits ("1", "0.5", ".5", "5." are accepted). Refused, with a reason in
// `error`: empty text, signs, exponents, spaces, separators, more than 12
// decimals, and values above the largest 64-bit amount.
std::optional<std::uint64_t> ParseAmount(std::string_view text,
                                         std::string* error);

// The shortest exact decimal text of `atomic` units: "0", "1", "0.5",
// "0.000000000001", "18446744.073709551615".
std::string FormatAmount(std::uint64_t atomic);

// The value of `atomic` XMR at `price_atomic` (US dollars per XMR, in 10^-12
// dollars), rounded half up to cents: "1234.57". Exact for every input.
std::string FormatUsdValue(std::uint64_t atomic, std::uint64_t price_atomic);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_AMOUNT_H_
