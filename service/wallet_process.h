// One monero-wallet-rpc process on a free loopback port with a random RPC
// login, serving files in one wallet folder. It holds at most one open
// wallet: one process per open wallet, because a wallet RPC answers one
// request at a time and a call sent during another wallet's open_wallet can
// get the other wallet's answer. Not thread-safe: its owner serializes calls.
#ifndef KESTRAN_SERVICE_WALLET_PROCESS_H_
#define KESTRAN_SERVICE_WALLET_PROCESS_H_

#include <memory>
#include <string>

#include "service/child_process.h"
#include "service/json_rpc_client.h"

namespace kestran::service {

// How every wallet RPC of one backend is started.
struct WalletProcessSettings {
  std::string wallet_dir;      // the wallet files
  std::string ringdb_dir;      // shared ring database
  std::string log_dir;         // wallet-<name>.log for each wallet
  std::string daemon_address;  // host:port
  std::string daemon_login;    // "user:password", or empty
  bool daemon_ssl =
      false;  // false: --daemon-ssl disabled (our own loopback daemon)
  bool trusted_daemon = false;
  // How often an open wallet looks at the chain and the pool by itself, in
  // seconds; 0 leaves Monero's own period (20 s, for a block every 2 min).
  int refresh_seconds = 0;
  std::string
      network;  // "mainnet" (also the local regtest chain) or "stagenet"
};

class WalletProcess {
 public:
  // Starts a wallet RPC (logging to wallet-`log_name`.log) and waits
  // (bounded) until it answers. Returns null with `*error` set when it
  // never does.
  static std::unique_ptr<WalletProcess> Start(
      const WalletProcessSettings& settings, const std::string& log_name,
      std::string* error);
  // Closes the wallet, if any, and stops the process (see Close).
  ~WalletProcess();

  JsonRpcClient& rpc() { return *rpc_; }

  // Stores and closes the open wallet, asks the process to stop, and ends it
  // (SIGTERM, then SIGKILL) if it has not within a bound. Idempotent.
  void Close();

  // True while the process runs (an ended one is reaped).
  bool Running();
  // True when it answers a quick call within a few seconds.
  bool Answers();
  // Ends a process that no longer answers, without asking it to store:
  // SIGTERM, then SIGKILL after a short grace. Idempotent.
  void Abandon();

 private:
  WalletProcess() = default;
  std::unique_ptr<JsonRpcClient> rpc_;
  ChildProcess process_;
  bool closed_ = false;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_WALLET_PROCESS_H_
