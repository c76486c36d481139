// The record of every payment the service sends, kept in the session
// database so that it outlives a crash: one row per wallet and payment key,
// written before anything is relayed.
//
// A row moves from "making" (the transaction is being made, nothing can have
// left the wallet: it is made without relaying) to "made" (its txids and
// relay data are recorded; it may or may not have been relayed) to "done"
// (the answer the client got, given again to every request with the key).
// A payment that ended without sending anything is forgotten: its key may
// pay again. Rows are kept for two days.
//
// The relay data holds the transactions' secret keys; it is sealed under a
// key derived from the wallet's password, which only a session's token
// opens, and it is erased once the payment is done.
//
// Thread-safe: one connection, one lock.
#ifndef KESTRAN_SERVICE_PAYMENT_LEDGER_H_
#define KESTRAN_SERVICE_PAYMENT_LEDGER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/api_answer.h"
#include "service/clock.h"

struct sqlite3;

namespace kestran::service {

class PaymentLedger {
 public:
  // Opens (or makes) the payments table in the database at `path`.
  static std::unique_ptr<PaymentLedger> Open(const std::string& path,
                                             SecondsClock clock,
                                             std::string* error);
  ~PaymentLedger();
  PaymentLedger(const PaymentLedger&) = delete;
  PaymentLedger& operator=(const PaymentLedger&) = delete;

  enum class State { kMaking, kMade, kDone };
  struct Entry {
    State state = State::kMaking;
    nlohmann::json made;  // kMade: the transactions (see Made)
    ApiAnswer answer;     // kDone
  };
  enum class Begun {
    kNew,       // a new row in state kMaking
    kExisting,  // the key's row, as `*entry`
    kConflict,  // the key was used for another request
    kFailed,    // the database failed
  };
  // Starts the payment of `key` for `wallet_id` with the request `request`
  // (its canonical text), or finds the one begun before.
  Begun Begin(const std::string& wallet_id, const std::string& key,
              const std::string& request, const std::string& wallet_password,
              Entry* entry);
  // Records the made transactions (txids, amounts, fees, relay data) before
  // they are relayed. False when it could not: then nothing may be relayed.
  bool Made(const std::string& wallet_id, const std::string& key,
            const nlohmann::json& made, const std::string& wallet_password);
  // Records the payment's answer; the relay data is erased.
  bool Done(const std::string& wallet_id, const std::string& key,
            const ApiAnswer& answer);
  // Forgets a payment that sent nothing.
  void Forget(const std::string& wallet_id, const std::string& key);

 private:
  PaymentLedger(sqlite3* db, SecondsClock clock);

  std::mutex mutex_;
  sqlite3* db_;
  SecondsClock clock_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_PAYMENT_LEDGER_H_
