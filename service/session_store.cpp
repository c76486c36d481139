#include "service/session_store.h"

#include <sqlite3.h>

#include <utility>

#include "service/crypto.h"
#include "service/sqlite_statement.h"

namespace kestran::service {
namespace {

constexpr std::size_t kTokenBytes = 32;  // 256 bits
// Touching a session's last use on every balance refresh (each 10 s) would
// write the database all the time; a minute's precision serves expiry in days.
constexpr std::int64_t kTouchSeconds = 60;

// Two derivations from one token: the stored digest identifies the session,
// the HKDF key seals its wallet password. Knowing the digest gives no key.
std::string TokenDigest(const std::string& token_bytes) {
  return Sha256(token_bytes);
}

std::optional<std::string> SealKey(const std::string& token_bytes) {
  return HkdfSha256(token_bytes, "kestran-service session",
                    "wallet password seal", 32);
}

}  // namespace

std::unique_ptr<SessionStore> SessionStore::Open(const std::string& path,
                                                 int session_days,
                                                 SecondsClock clock,
                                                 std::string* error) {
  sqlite3* db = OpenOwnersDatabase(path, error);
  if (db == nullptr) return nullptr;
  std::unique_ptr<SessionStore> store(
      new SessionStore(db, session_days, std::move(clock)));
  if (!store->Exec("PRAGMA journal_mode=WAL", error) ||
      !store->Exec("PRAGMA synchronous=NORMAL", error) ||
      !store->Exec("CREATE TABLE IF NOT EXISTS sessions ("
                   " token_sha256 BLOB PRIMARY KEY,"
                   " wallet_id TEXT NOT NULL,"
                   " created INTEGER NOT NULL,"
                   " last_used INTEGER NOT NULL,"
                   " sealed_password BLOB NOT NULL) WITHOUT ROWID",
                   error)) {
    return nullptr;
  }
  return store;
}

SessionStore::SessionStore(sqlite3* db, int session_days, SecondsClock clock)
    : db_(db),
      lifetime_seconds_(static_cast<std::int64_t>(session_days) * 86400),
      clock_(std::move(clock)) {}

SessionStore::~SessionStore() { sqlite3_close(db_); }

bool SessionStore::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK)
    return true;
  if (error)
    *error = std::string("session database: ") + (message ? message : "failed");
  sqlite3_free(message);
  return false;
}

std::optional<std::string> SessionStore::Create(
    const std::string& wallet_id, const std::string& wallet_password,
    std::string* error) {
  const auto token = RandomBytes(kTokenBytes);
  const auto key = token ? SealKey(*token) : std::nullopt;
  // The wallet id is authenticated with the password: a sealed password
  // moved to another row does not open.
  const auto sealed =
      key ? SealAesGcm(*key, wallet_password, wallet_id) : std::nullopt;
  if (!sealed) {
    *error = "cannot make a session key";
    return std::nullopt;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t now = clock_();
  if (!PurgeLocked(now))
    return *error = DbError(db_, "cannot erase old sessions"), std::nullopt;
  Statement insert(
      db_,
      "INSERT INTO sessions (token_sha256, wallet_id, created, last_used,"
      " sealed_password) VALUES (?, ?, ?, ?, ?)");
  if (!insert.ok())
    return *error = DbError(db_, "cannot store the session"), std::nullopt;
  insert.Bind(1, TokenDigest(*token));
  insert.BindText(2, wallet_id);
  insert.Bind(3, now);
  insert.Bind(4, now);
  insert.Bind(5, *sealed);
  if (insert.Step() != SQLITE_DONE) {
    *error = DbError(db_, "cannot store the session");
    return std::nullopt;
  }
  return HexEncode(*token);
}

SessionStore::Lookup SessionStore::Find(const std::string& token,
                                        Session* session, std::string* error) {
  const auto token_bytes = HexDecode(token);
  if (!token_bytes || token_bytes->size() != kTokenBytes)
    return Lookup::kUnknown;
  const std::string digest = TokenDigest(*token_bytes);
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t now = clock_();
  std::string sealed;
  std::int64_t last_used = 0;
  {
    Statement select(
        db_,
        "SELECT wallet_id, last_used, sealed_password FROM sessions"
        " WHERE token_sha256 = ?");
    if (!select.ok())
      return *error = DbError(db_, "cannot read sessions"), Lookup::kFailed;
    select.Bind(1, digest);
    const int step = select.Step();
    if (step == SQLITE_DONE) return Lookup::kUnknown;
    if (step != SQLITE_ROW)
      return *error = DbError(db_, "cannot read sessions"), Lookup::kFailed;
    session->wallet_id = select.Column(0);
    last_used = select.ColumnInt(1);
    sealed = select.Column(2);
  }
  if (now - last_used > lifetime_seconds_) {
    Statement erase(db_, "DELETE FROM sessions WHERE token_sha256 = ?");
    if (erase.ok()) {
      erase.Bind(1, digest);
      erase.Step();
    }
    return Lookup::kUnknown;
  }
  const auto key = SealKey(*token_bytes);
  const auto password =
      key ? OpenAesGcm(*key, sealed, session->wallet_id) : std::nullopt;
  if (!password) {
    *error = "a session's sealed password does not open";
    return Lookup::kFailed;
  }
  session->wallet_password = *password;
  if (now - last_used >= kTouchSeconds) {
    Statement touch(db_,
                    "UPDATE sessions SET last_used = ? WHERE token_sha256 = ?");
    if (touch.ok()) {
      touch.Bind(1, now);
      touch.Bind(2, digest);
      touch.Step();
    }
  }
  return Lookup::kFound;
}

bool SessionStore::PurgeLocked(std::int64_t now) {
  Statement purge(db_, "DELETE FROM sessions WHERE last_used < ?");
  if (!purge.ok()) return false;
  purge.Bind(1, now - lifetime_seconds_);
  return purge.Step() == SQLITE_DONE;
}

SessionStore::Lookup SessionStore::End(const std::string& token,
                                       std::string* wallet_id,
                                       std::string* error) {
  const auto token_bytes = HexDecode(token);
  if (!token_bytes || token_bytes->size() != kTokenBytes)
    return Lookup::kUnknown;
  std::lock_guard<std::mutex> lock(mutex_);
  Statement erase(db_,
                  "DELETE FROM sessions WHERE token_sha256 = ? AND"
                  " last_used >= ? RETURNING wallet_id");
  if (!erase.ok())
    return *error = DbError(db_, "cannot end the session"), Lookup::kFailed;
  erase.Bind(1, TokenDigest(*token_bytes));
  erase.Bind(2, clock_() - lifetime_seconds_);
  const int step = erase.Step();
  if (step == SQLITE_DONE) return Lookup::kUnknown;
  if (step != SQLITE_ROW)
    return *error = DbError(db_, "cannot end the session"), Lookup::kFailed;
  *wallet_id = erase.Column(0);
  return Lookup::kFound;
}

std::optional<std::set<std::string>> SessionStore::LiveWallets(
    std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!PurgeLocked(clock_()))
    return *error = DbError(db_, "cannot erase old sessions"), std::nullopt;
  Statement select(db_, "SELECT DISTINCT wallet_id FROM sessions");
  if (!select.ok())
    return *error = DbError(db_, "cannot read sessions"), std::nullopt;
  std::set<std::string> wallets;
  int step = SQLITE_ROW;
  while ((step = select.Step()) == SQLITE_ROW) wallets.insert(select.Column(0));
  if (step != SQLITE_DONE)
    return *error = DbError(db_, "cannot read sessions"), std::nullopt;
  return wallets;
}

int SessionStore::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement count(db_, "SELECT COUNT(*) FROM sessions");
  return count.ok() && count.Step() == SQLITE_ROW
             ? static_cast<int>(count.ColumnInt(0))
             : -1;
}

}  // namespace kestran::service
