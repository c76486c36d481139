// From Monero's RPC answers to the protocol's answers: amounts as decimal
// text, transfers merged into one newest-first list, RPC error codes into a
// status and a message for the user. Pure functions; safe from any thread.
#ifndef KESTRAN_SERVICE_RPC_MAPPING_H_
#define KESTRAN_SERVICE_RPC_MAPPING_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "service/api_answer.h"
#include "service/fee_estimate.h"
#include "service/wallet_backend.h"

namespace kestran::service {

// The answer for a failed call (`failure.ok()` is false): the RPC's refusals
// of the request's content become 4xx with a message for the user; a wallet
// or daemon that failed or did not answer becomes 5xx.
// Monero's own text goes to the service's log (standard error), never into
// the answer.
ApiAnswer MapRpcFailure(const RpcResult& failure);

// As MapRpcFailure, for `restore_deterministic_wallet`: a seed that the
// wallet refuses (unknown words, a wrong checksum word) is the user's fault.
ApiAnswer MapRestoreFailure(const RpcResult& failure);

// A non-negative integer member of `object` (Monero's amounts, heights and
// times are 64-bit JSON integers), or std::nullopt.
std::optional<std::uint64_t> ReadUint(const nlohmann::json& object,
                                      const char* name);

// The balance answer from `get_balance`'s result: `balance`, `unlocked` and
// `pending` (the part still locked), `fees` per priority and the scaled
// `estimated_fee` when known, `send_all_fees` (sending everything unlocked)
// when known, and
// `price_usd`/`balance_usd` when a price is set (`price_atomic`: dollars per
// XMR in 10^-12 dollars; `price_usd`: the same as the JSON number to show).
// std::nullopt when the result lacks the balances.
std::optional<nlohmann::json> BalanceAnswer(
    const nlohmann::json& balance, const std::optional<FeeTable>& fees,
    const std::optional<FeeTable>& send_all_fees,
    std::optional<std::uint64_t> price_atomic, double price_usd);

// What is on its way to the wallet: incoming payments still in the pool
// (`transfers`: get_transfers with pool, out and pending) and received
// outputs not yet spendable (`outputs`: incoming_transfers "available"),
// time-locked ones included; the wallet's own change, locked after each
// payment (an output of one of its own sends), is not. std::nullopt when
// either result lacks its lists' shape.
std::optional<std::uint64_t> IncomingPending(const nlohmann::json& outputs,
                                             const nlohmann::json& transfers);

// How many of `outputs` (incoming_transfers "available") can be spent now.
std::uint64_t UnlockedOutputs(const nlohmann::json& outputs);

// The transactions answer from `get_transfers`' result: one row per
// transaction (a receipt paying several of the wallet's addresses is one;
// a payment to oneself is a row of type "self"), newest first, at most
// `limit` entries. An amount that Monero gives wrapped below zero is shown
// as 0 with `amount_known` false.
// `own`: the wallet's own addresses (a send whose every destination is one of
// them is a payment to oneself).
nlohmann::json TransactionsAnswer(const nlohmann::json& transfers,
                                  std::size_t limit,
                                  const std::set<std::string>& own = {});

// "2026-12-17T22:16:29Z" for a Unix time in seconds.
std::string IsoTimeUtc(std::int64_t unix_seconds);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_RPC_MAPPING_H_
