#include "service/payment_ledger.h"

#include <sqlite3.h>

#include <utility>

#include "service/crypto.h"
#include "service/sqlite_statement.h"

namespace kestran::service {
namespace {

using nlohmann::json;

// Kept for two days: a client asking again about a payment of yesterday
// still gets its outcome.
constexpr std::int64_t kKeepSeconds = 2 * 86400;

const char* StateName(PaymentLedger::State state) {
  switch (state) {
    case PaymentLedger::State::kMaking:
      return "making";
    case PaymentLedger::State::kMade:
      return "made";
    case PaymentLedger::State::kDone:
      return "done";
  }
  return "making";
}

std::optional<std::string> RelayKey(const std::string& wallet_password) {
  return HkdfSha256(wallet_password, "kestran-service payment",
                    "relay data seal", 32);
}

std::string Aad(const std::string& wallet_id, const std::string& key) {
  return wallet_id + "/" + key;
}

}  // namespace

std::unique_ptr<PaymentLedger> PaymentLedger::Open(const std::string& path,
                                                   SecondsClock clock,
                                                   std::string* error) {
  sqlite3* db = OpenOwnersDatabase(path, error);
  if (db == nullptr) return nullptr;
  std::unique_ptr<PaymentLedger> ledger(
      new PaymentLedger(db, std::move(clock)));
  // FULL: a payment's row must be on disk before its transaction is relayed.
  char* message = nullptr;
  if (sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                   "CREATE TABLE IF NOT EXISTS payments ("
                   " wallet_id TEXT NOT NULL,"
                   " key TEXT NOT NULL,"
                   " request TEXT NOT NULL,"
                   " state TEXT NOT NULL,"
                   " made TEXT,"
                   " sealed_relay BLOB,"
                   " status INTEGER,"
                   " answer TEXT,"
                   " created INTEGER NOT NULL,"
                   " PRIMARY KEY (wallet_id, key)) WITHOUT ROWID",
                   nullptr, nullptr, &message) != SQLITE_OK) {
    *error = std::string("payment database: ") + (message ? message : "failed");
    sqlite3_free(message);
    return nullptr;
  }
  return ledger;
}

PaymentLedger::PaymentLedger(sqlite3* db, SecondsClock clock)
    : db_(db), clock_(std::move(clock)) {}

PaymentLedger::~PaymentLedger() { sqlite3_close(db_); }

PaymentLedger::Begun PaymentLedger::Begin(const std::string& wallet_id,
                                          const std::string& key,
                                          const std::string& request,
                                          const std::string& wallet_password,
                                          Entry* entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t now = clock_();
  {
    Statement purge(db_, "DELETE FROM payments WHERE created < ?");
    if (purge.ok()) {
      purge.Bind(1, now - kKeepSeconds);
      purge.Step();
    }
  }
  Statement select(db_,
                   "SELECT request, state, made, sealed_relay, status, answer"
                   " FROM payments WHERE wallet_id = ? AND key = ?");
  if (!select.ok()) return Begun::kFailed;
  select.BindText(1, wallet_id);
  select.BindText(2, key);
  const int step = select.Step();
  if (step == SQLITE_ROW) {
    if (select.Column(0) != request) return Begun::kConflict;
    const std::string state = select.Column(1);
    if (state == "done") {
      entry->state = State::kDone;
      entry->answer.status = static_cast<int>(select.ColumnInt(4));
      entry->answer.body = json::parse(select.Column(5), nullptr, false);
      if (entry->answer.body.is_discarded()) return Begun::kFailed;
    } else if (state == "made") {
      entry->state = State::kMade;
      entry->made = json::parse(select.Column(2), nullptr, false);
      const auto seal = RelayKey(wallet_password);
      const auto relay =
          seal ? OpenAesGcm(*seal, select.Column(3), Aad(wallet_id, key))
               : std::nullopt;
      if (!entry->made.is_object() || !relay) return Begun::kFailed;
      entry->made["relay"] = json::parse(*relay, nullptr, false);
    } else {
      entry->state = State::kMaking;
    }
    return Begun::kExisting;
  }
  if (step != SQLITE_DONE) return Begun::kFailed;
  Statement insert(db_,
                   "INSERT INTO payments (wallet_id, key, request, state,"
                   " created) VALUES (?, ?, ?, 'making', ?)");
  if (!insert.ok()) return Begun::kFailed;
  insert.BindText(1, wallet_id);
  insert.BindText(2, key);
  insert.BindText(3, request);
  insert.Bind(4, now);
  if (insert.Step() != SQLITE_DONE) return Begun::kFailed;
  entry->state = State::kMaking;
  return Begun::kNew;
}

bool PaymentLedger::Made(const std::string& wallet_id, const std::string& key,
                         const json& made, const std::string& wallet_password) {
  json open = made;
  const std::string relay = open.value("relay", json::array()).dump();
  open.erase("relay");
  const auto seal = RelayKey(wallet_password);
  const auto sealed =
      seal ? SealAesGcm(*seal, relay, Aad(wallet_id, key)) : std::nullopt;
  if (!sealed) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Statement update(db_,
                   "UPDATE payments SET state = ?, made = ?, sealed_relay = ?"
                   " WHERE wallet_id = ? AND key = ?");
  if (!update.ok()) return false;
  update.BindText(1, StateName(State::kMade));
  update.BindText(2, open.dump());
  update.Bind(3, *sealed);
  update.BindText(4, wallet_id);
  update.BindText(5, key);
  return update.Step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

bool PaymentLedger::Done(const std::string& wallet_id, const std::string& key,
                         const ApiAnswer& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement update(db_,
                   "UPDATE payments SET state = ?, sealed_relay = NULL,"
                   " status = ?, answer = ? WHERE wallet_id = ? AND key = ?");
  if (!update.ok()) return false;
  update.BindText(1, StateName(State::kDone));
  update.Bind(2, static_cast<std::int64_t>(answer.status));
  update.BindText(3, answer.body.dump());
  update.BindText(4, wallet_id);
  update.BindText(5, key);
  return update.Step() == SQLITE_DONE;
}

void PaymentLedger::Forget(const std::string& wallet_id,
                           const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement erase(db_, "DELETE FROM payments WHERE wallet_id = ? AND key = ?");
  if (!erase.ok()) return;
  erase.BindText(1, wallet_id);
  erase.BindText(2, key);
  erase.Step();
}

}  // namespace kestran::service
