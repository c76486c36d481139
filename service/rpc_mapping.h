// From Monero's RPC answers to the protocol's answers: amounts as decimal
// text, transfers merged into one newest-first list, RPC error codes into a
// status and a message for the user. Pure functions; safe from any thread.
#ifndef KESTRAN_SERVICE_RPC_MAPPING_H_
#define KESTRAN_SERVICE_RPC_MAPPING_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/api_answer.h"
#include "service/wallet_backend.h"

namespace kestran::service {

// The weight of a typical transaction (two inputs with 16-member rings, two
// outputs, CLSAG and Bulletproofs+), by which the daemon's per-byte fee
// becomes a fee.
inline constexpr std::uint64_t kTypicalTxWeight = 1500;

// The answer for a failed call (`failure.ok()` is false): the RPC's refusals
// of the request's content become 4xx with a message for the user; a wallet
// or daemon that failed or did not answer becomes 5xx.
ApiAnswer MapRpcFailure(const RpcResult& failure);

// As MapRpcFailure, for `restore_deterministic_wallet`: a seed that the
// wallet refuses (unknown words, a wrong checksum word) is the user's fault.
ApiAnswer MapRestoreFailure(const RpcResult& failure);

// A non-negative integer member of `object` (Monero's amounts, heights and
// times are 64-bit JSON integers), or std::nullopt.
std::optional<std::uint64_t> ReadUint(const nlohmann::json& object,
                                      const char* name);

// The fee estimate per priority unit, in atomic units, for a typical
// transaction, from `get_fee_estimate`'s result. The page multiplies it by
// 1, 4 and 20 for low, medium and high, while Monero's priorities 1, 2 and 3
// cost 1, 5 and 25 times the lowest: taking a quarter of the medium fee
// makes medium and high exact and the low estimate a quarter too high,
// never too low. std::nullopt when the result holds no fee.
std::optional<std::uint64_t> EstimatedFee(const nlohmann::json& fee_estimate);

// The balance answer from `get_balance`'s result: `balance`, `unlocked` and
// `pending` (the part still locked), `estimated_fee` when known, and
// `price_usd`/`balance_usd` when a price is set (`price_atomic`: dollars per
// XMR in 10^-12 dollars; `price_usd`: the same as the JSON number to show).
// std::nullopt when the result lacks the balances.
std::optional<nlohmann::json> BalanceAnswer(
    const nlohmann::json& balance, std::optional<std::uint64_t> estimated_fee,
    std::optional<std::uint64_t> price_atomic, double price_usd);

// The transactions answer from `get_transfers`' result: every kind in one
// list, newest first, at most `limit` entries.
nlohmann::json TransactionsAnswer(const nlohmann::json& transfers,
                                  std::size_t limit);

// The send answer from `transfer`'s result, or std::nullopt when it lacks
// the transaction's id.
std::optional<nlohmann::json> SendAnswer(const nlohmann::json& transfer);

// "2026-12-17T22:16:29Z" for a Unix time in seconds.
std::string IsoTimeUtc(std::int64_t unix_seconds);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_RPC_MAPPING_H_
