#ifndef KESTRAN_SERVICE_MONERO_BACKEND_H_
#define KESTRAN_SERVICE_MONERO_BACKEND_H_
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "service/wallet_backend.h"
namespace kestran::service {
struct MoneroBackendOptions {
  std::string state_dir;
  std::string daemon_address;       // empty: the local chain
  std::string network = "mainnet";  // own daemon only: mainnet or stagenet
  std::uint64_t restore_height = 0;
  bool trusted_daemon = false;
  std::uint64_t start_coins = 10000000000000;  // atomic units
  int block_interval_seconds = 5;
  int max_wallets = 16;
  int wallet_idle_seconds = 300;
  std::function<void(const std::string&)> progress;
};
std::unique_ptr<WalletBackend> StartMoneroBackend(
    const MoneroBackendOptions& options, std::string* error);
}  // namespace kestran::service
#endif
