// Sends payments so that one intent pays at most once, whatever the network
// does. Each payment has a key (the client's Idempotency-Key, or one made
// here) recorded in the PaymentLedger before anything is sent. A payment is
// made without relaying it, its transactions are recorded, then relayed, and
// the wallet file is stored; relaying a recorded transaction again can never
// pay twice, since it is the same transaction.
//
// A payment runs on a thread of its own with time limits longer than a
// read's; the request that started it waits for it only so long and then
// answers that the outcome is not known yet, while the payment goes on. A
// later request with the same key joins it, or gets its recorded outcome, or
// settles a payment left "made" (by a relay with no answer, or a crash) from
// the wallet's own transfers by txid.
//
// Thread-safe. The destructor waits for payments on their way (each bounded).
#ifndef KESTRAN_SERVICE_PAYMENT_SENDER_H_
#define KESTRAN_SERVICE_PAYMENT_SENDER_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/api_answer.h"
#include "service/fee_estimate.h"
#include "service/payment_ledger.h"
#include "service/session_store.h"
#include "service/wallet_backend.h"

namespace kestran::service {

// A checked send request.
struct PaymentRequest {
  std::string address;
  std::uint64_t amount = 0;  // atomic units; unused when `all`
  int priority = 2;          // Monero's 1, 2 or 3
  bool all = false;          // everything unlocked (sweep_all)

  // The request as the ledger compares it with a later use of its key.
  std::string Canonical() const;
};

struct PaymentSenderOptions {
  // How long a request waits for its payment before it answers that the
  // outcome is not known yet.
  std::chrono::seconds answer_wait{50};
  // The time limit of making and of relaying a payment (reads have 60 s).
  std::chrono::seconds rpc_limit{300};
  // At most how long a payment waits for its wallet (the wallet pool's
  // bound, and a little more).
  std::chrono::seconds wallet_wait{20};
};

class PaymentSender {
 public:
  using FeeSource = std::function<std::optional<FeeTable>()>;
  PaymentSender(WalletBackend& backend, PaymentLedger& ledger, FeeSource fees,
                PaymentSenderOptions options);
  ~PaymentSender();
  PaymentSender(const PaymentSender&) = delete;
  PaymentSender& operator=(const PaymentSender&) = delete;

  // Sends `request` from `session`'s wallet under `key` (std::nullopt: a
  // payment of its own). The key must be well formed (IsPaymentKey).
  ApiAnswer Send(const SessionStore::Session& session,
                 const PaymentRequest& request,
                 const std::optional<std::string>& key);

  // 16 to 64 letters, digits, '-' or '_'.
  static bool IsPaymentKey(const std::string& key);

 private:
  struct Job;
  void Run(const std::shared_ptr<Job>& job, PaymentLedger::Entry entry);
  ApiAnswer Make(Job& job);
  ApiAnswer Settle(Job& job, const nlohmann::json& made);
  // Joins the threads of finished payments. Holds mu_.
  void ReapFinished();

  WalletBackend& backend_;
  PaymentLedger& ledger_;
  const FeeSource fees_;
  const PaymentSenderOptions options_;

  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Job>> running_;  // by wallet and key
  std::vector<std::shared_ptr<Job>> finished_;           // to be joined
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_PAYMENT_SENDER_H_
