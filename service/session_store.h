// Sessions of the wallet service, in an SQLite database (WAL).
//
// A session ties a bearer token to one wallet. The token is 256 random bits
// that only the client holds; the database keeps its SHA-256 digest, the
// wallet id, when the session began and was last used, and the wallet file's
// password sealed with AES-256-GCM under a key derived from the token
// (HKDF-SHA256). So the database and the wallet files together open nothing
// without a token. A session unused for `session_days` expires and is erased.
//
// Thread-safe: one connection, one lock.
#ifndef KESTRAN_SERVICE_SESSION_STORE_H_
#define KESTRAN_SERVICE_SESSION_STORE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "service/clock.h"

struct sqlite3;

namespace kestran::service {

class SessionStore {
 public:
  // Opens (or makes, readable by its owner only) the database at `path`.
  // nullptr, with the reason in `error`, when it cannot.
  static std::unique_ptr<SessionStore> Open(const std::string& path,
                                            int session_days,
                                            SecondsClock clock,
                                            std::string* error);
  ~SessionStore();
  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;

  // A new session for `wallet_id`: returns its token (64 hex digits), or
  // std::nullopt with the reason in `error`. Erases expired sessions first.
  std::optional<std::string> Create(const std::string& wallet_id,
                                    const std::string& wallet_password,
                                    std::string* error);

  struct Session {
    std::string wallet_id;
    std::string wallet_password;
  };
  enum class Lookup {
    kFound,    // `session` is filled; the session's last use is now
    kUnknown,  // no such token (malformed, never issued, or expired)
    kFailed,   // the database failed; `error` says how
  };
  // Finds the session of `token` and marks it used.
  Lookup Find(const std::string& token, Session* session, std::string* error);

  // Ends the session of `token`: its row and its sealed password are
  // deleted, so the token opens nothing from now on. kFound with the
  // session's wallet in `wallet_id`; kUnknown when there was no such session.
  Lookup End(const std::string& token, std::string* wallet_id,
             std::string* error);

  // The wallets that a session still holds, after expired sessions are
  // erased; std::nullopt with the reason in `error` when the database fails.
  std::optional<std::set<std::string>> LiveWallets(std::string* error);

  // How many sessions the database holds (for tests and figures).
  int Count();

 private:
  SessionStore(sqlite3* db, int session_days, SecondsClock clock);
  bool Exec(const char* sql, std::string* error);
  // Erases the sessions unused for their lifetime; the caller holds mutex_.
  bool PurgeLocked(std::int64_t now);

  std::mutex mutex_;
  sqlite3* db_;
  std::int64_t lifetime_seconds_;
  SecondsClock clock_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_SESSION_STORE_H_
