// The protocol's operations on checked requests: each validates its request
// members, asks the WalletBackend, and maps the RPC's answers. The HTTP side
// (http_api) has parsed the body and found the session before they run.
// Thread-safe as far as the backend and the session store are.
#ifndef KESTRAN_SERVICE_WALLET_OPERATIONS_H_
#define KESTRAN_SERVICE_WALLET_OPERATIONS_H_

#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/api_answer.h"
#include "service/fee_estimate.h"
#include "service/payment_ledger.h"
#include "service/payment_sender.h"
#include "service/session_store.h"
#include "service/wallet_backend.h"

namespace kestran::service {

struct OperationsOptions {
  // The configured price of one XMR in US dollars, exactly (10^-12 dollars)
  // and as the number shown; no price when unset.
  std::optional<std::uint64_t> price_atomic;
  double price_usd = 0;
  PaymentSenderOptions payments;
};

class WalletOperations {
 public:
  WalletOperations(WalletBackend& backend, SessionStore& sessions,
                   PaymentLedger& payments, OperationsOptions options);

  using Session = SessionStore::Session;
  ApiAnswer Create(const nlohmann::json& request);
  ApiAnswer Restore(const nlohmann::json& request);
  ApiAnswer Balance(const Session& session);
  ApiAnswer Address(const Session& session);
  ApiAnswer GenerateAddress(const Session& session,
                            const nlohmann::json& request);
  // `limit` is the query's text, std::nullopt when the query has none.
  ApiAnswer Transactions(const Session& session,
                         const std::optional<std::string>& limit);
  // `key`: the request's Idempotency-Key, when it has one.
  ApiAnswer Send(const Session& session, const nlohmann::json& request,
                 const std::optional<std::string>& key);
  // One transaction of the wallet by its id, with its transaction key for a
  // payment the wallet sent (the proof of payment).
  ApiAnswer Transaction(const Session& session, const std::string& txid);
  static ApiAnswer SwapCoins();
  static ApiAnswer SwapCreate();

 private:
  // Makes a wallet (from `seed` when set) and a session for it.
  ApiAnswer NewWallet(const std::optional<WalletSeed>& seed);
  // The height of the chain's last block at or before `time`.
  std::optional<std::uint64_t> HeightOfTime(std::int64_t time);
  // The daemon's fee estimate, asked at most once a minute: every open
  // wallet's page asks for its balance every 10 seconds.
  std::optional<FeeRates> CachedFees();
  // The chain's height as the daemon knows it, asked at most every 5 s.
  std::optional<std::uint64_t> CachedChainHeight();

  WalletBackend& backend_;
  SessionStore& sessions_;
  const OperationsOptions options_;
  std::mutex fee_mutex_;
  std::optional<FeeRates> fee_;
  std::chrono::steady_clock::time_point fee_time_;
  std::optional<std::uint64_t> chain_height_;  // guarded by fee_mutex_
  std::chrono::steady_clock::time_point chain_height_time_;
  PaymentSender sender_;  // last: its payments use the members above
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_WALLET_OPERATIONS_H_
