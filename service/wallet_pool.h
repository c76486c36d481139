// The open wallets: one wallet RPC process per open wallet, started on
// demand, closed after a spell of disuse, and at most `max_wallets` at once
// (the one unused longest is closed to make room). Open wallets are stored
// every few minutes, so that a crash loses little. A wallet RPC that has
// died, or stopped answering, is ended and started again by the next call.
//
// Thread-safe. Calls for one wallet run one at a time (a per-wallet mutex);
// a call waits for the wallet a bounded time and is then refused as busy
// (RpcResult::Busy). Calls for different wallets run at once. A wallet is
// never open in two processes: closing it holds the same per-wallet mutex.
#ifndef KESTRAN_SERVICE_WALLET_POOL_H_
#define KESTRAN_SERVICE_WALLET_POOL_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/wallet_backend.h"
#include "service/wallet_process.h"

namespace kestran::service {

class WalletPool {
 public:
  using Body = std::function<RpcResult(RpcEndpoint&)>;

  // Starts the thread that closes idle wallets.
  WalletPool(WalletProcessSettings settings, int max_wallets,
             std::chrono::seconds idle);
  // Stores and closes every open wallet (at once, each bounded).
  ~WalletPool();

  // Runs `fn` with wallet `name` open, opening it with `password` first when
  // needed. The wallet RPC's error comes back for a wrong password or a
  // missing file; kNoAnswer when no process could be had. `again_if_died`
  // (for `fn` that only reads): a process found dead after `fn` had no
  // answer is replaced and `fn` runs once more.
  RpcResult WithWallet(const std::string& name, const std::string& password,
                       const Body& fn, bool again_if_died = false);

  // Starts a process for the new wallet `name`, runs `make` there
  // (create_wallet or restore_deterministic_wallet), then `fn` while the new
  // wallet is still held by this call.
  RpcResult CreateWallet(const std::string& name, const std::string& password,
                         const Body& make, const Body& fn);

  // Closes wallet `name` when it is open, after the call that holds it.
  void Close(const std::string& name);

  // How many wallet processes run now.
  int OpenCount();

 private:
  struct Slot;
  // `open`: opens the wallet in a fresh process (open_wallet or `make`).
  RpcResult Run(const std::string& name, const std::string& password,
                const Body* make, const Body& fn, bool again_if_died);
  RpcResult OpenLocked(Slot& slot, const std::string& name,
                       const std::string& password, const Body* make);
  bool MakeRoom(std::string* error);
  // Ends the slot's process (the caller holds its call_mu).
  void DropProcessLocked(Slot& slot, bool abandon);
  void CloseSlot(const std::string& name, const std::shared_ptr<Slot>& slot);
  void CloseIdleLoop();
  void StoreSlot(const std::string& name, const std::shared_ptr<Slot>& slot);

  const WalletProcessSettings settings_;
  const int max_wallets_;
  const std::chrono::seconds idle_;

  std::mutex mu_;  // guards everything below and each Slot's pool-side fields
  std::map<std::string, std::shared_ptr<Slot>> slots_;
  int open_count_ = 0;  // processes running or being started
  bool stopping_ = false;
  std::condition_variable stop_cv_;
  std::thread idle_thread_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_WALLET_POOL_H_
