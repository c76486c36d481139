#include "service/session_end.h"

#include <cstdio>

namespace kestran::service {

SessionEnd::SessionEnd(SessionStore& sessions, WalletBackend& backend,
                       std::chrono::seconds young)
    : sessions_(sessions), backend_(backend), young_(young) {}

SessionEnd::~SessionEnd() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
}

SessionStore::Lookup SessionEnd::Logout(const std::string& token,
                                        std::string* error) {
  std::string wallet_id;
  const SessionStore::Lookup ended = sessions_.End(token, &wallet_id, error);
  if (ended != SessionStore::Lookup::kFound) return ended;
  const auto live = sessions_.LiveWallets(error);
  // The session has ended either way; its wallet waits for the sweep when
  // the other sessions cannot be read now.
  if (live && live->count(wallet_id) == 0 && !backend_.ForgetWallet(wallet_id))
    std::fprintf(stderr, "kestran-service: a wallet's files stay on disk\n");
  return ended;
}

int SessionEnd::Sweep() {
  std::string error;
  const auto live = sessions_.LiveWallets(&error);
  if (!live) {
    std::fprintf(stderr, "kestran-service: no sweep: %s\n", error.c_str());
    return 0;
  }
  int deleted = 0;
  for (const std::string& id : backend_.StoredWallets(young_)) {
    if (live->count(id) == 0 && backend_.ForgetWallet(id)) ++deleted;
  }
  return deleted;
}

void SessionEnd::SweepEvery(std::chrono::seconds interval) {
  sweeper_ = std::thread([this, interval] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_cv_.wait_for(lock, interval, [this] { return stopping_; })) {
      lock.unlock();
      const int deleted = Sweep();
      if (deleted > 0)
        std::fprintf(stderr,
                     "kestran-service: deleted %d wallets without a session\n",
                     deleted);
      lock.lock();
    }
  });
}

}  // namespace kestran::service
