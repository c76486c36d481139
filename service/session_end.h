// Where sessions end and their wallets go: Lock (the logout route) ends one
// session now; a sweep, at start and then hourly, deletes every wallet that
// no live session holds (its sessions ended or expired). Nothing else could
// open such a wallet: its secret was sealed under the ended sessions' tokens.
// A restore from the seed makes the wallet again.
//
// Thread-safe as the session store and the backend are.
#ifndef KESTRAN_SERVICE_SESSION_END_H_
#define KESTRAN_SERVICE_SESSION_END_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "service/session_store.h"
#include "service/wallet_backend.h"

namespace kestran::service {

class SessionEnd {
 public:
  // A wallet whose files were written within `young` is left to the next
  // sweep: it may have been made a moment ago, before its session.
  SessionEnd(SessionStore& sessions, WalletBackend& backend,
             std::chrono::seconds young = std::chrono::minutes(10));
  // Stops the hourly sweep, if it runs.
  ~SessionEnd();
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  // Ends the session of `token`; its wallet is closed and deleted when no
  // other session holds it. kUnknown when the token has no session.
  SessionStore::Lookup Logout(const std::string& token, std::string* error);

  // Deletes every wallet without a live session; returns how many.
  int Sweep();

  // Sweeps every `interval` on a thread of its own.
  void SweepEvery(std::chrono::seconds interval);

 private:
  SessionStore& sessions_;
  WalletBackend& backend_;
  const std::chrono::seconds young_;
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::thread sweeper_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_SESSION_END_H_
