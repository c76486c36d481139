// The local chain's block maker and funding wallet.
//
// On first start it creates the funding wallet (`wallets/funding`) and
// makes enough blocks to it with the daemon's generateblocks for transfers
// to work (mined coins unlock after 60 blocks; 16-member rings need about 75
// outputs on the chain). Afterwards its thread makes one block every
// interval while the daemon's pool holds transactions or a wallet waits for
// coins to unlock (at each start too, for coins received before a stop),
// and sends each welcomed wallet its start coins, one at a time, mining more
// when the funding wallet lacks unlocked coins.
//
// Thread-safe: Welcome may be called from any thread.
#ifndef KESTRAN_SERVICE_LOCAL_CHAIN_H_
#define KESTRAN_SERVICE_LOCAL_CHAIN_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/monero_daemon.h"
#include "service/wallet_process.h"

namespace kestran::service {

struct LocalChainOptions {
  std::uint64_t start_coins = 0;  // atomic units
  std::chrono::seconds block_interval{5};
  // First-start progress, and later a word when start coins cannot be
  // sent (from the block maker's thread). May be empty.
  std::function<void(const std::string&)> progress;
};

class LocalChain {
 public:
  // Opens or creates the funding wallet, brings the chain to its first
  // height (reporting progress) and starts the block maker. Null with
  // `*error` set on failure. `daemon` must outlive the LocalChain.
  static std::unique_ptr<LocalChain> Start(
      MoneroDaemon& daemon, const WalletProcessSettings& settings,
      LocalChainOptions options, std::string* error);
  // Stops the block maker and closes the funding wallet, within a bound.
  ~LocalChain();

  // Queues the start coins for `address`; returns at once.
  void Welcome(const std::string& address);

 private:
  LocalChain(MoneroDaemon& daemon, LocalChainOptions options);
  bool MakeBlocks(std::uint64_t count);
  enum class Funding { kSent, kLacksCoins, kNoAnswer, kGiveUp };
  Funding Fund(const std::string& address);
  void Loop();
  void Report(const std::string& message);

  MoneroDaemon& daemon_;
  const LocalChainOptions options_;
  std::unique_ptr<WalletProcess>
      funding_;  // used only by the block maker after Start
  std::string funding_address_;

  std::mutex mu_;  // guards the queue and stopping_
  std::condition_variable cv_;
  std::deque<std::string> welcomes_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_LOCAL_CHAIN_H_
