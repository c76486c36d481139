// The seam between the service's HTTP side (sessions, protocol, amounts) and
// the Monero processes behind it (the daemon, one wallet RPC per open wallet,
// the local chain's block maker and funding wallet).
//
// The HTTP side never starts a process and never speaks HTTP to Monero
// itself: it asks a WalletBackend. Tests give it a fake; the program gives it
// the real one (monero_backend.h). Every call is bounded in time and returns
// its failure as a value. Thread-safe: calls for different wallets may run at
// once; calls for one wallet run one at a time.
#ifndef KESTRAN_SERVICE_WALLET_BACKEND_H_
#define KESTRAN_SERVICE_WALLET_BACKEND_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kestran::service {

// The outcome of one JSON-RPC call to monerod or monero-wallet-rpc.
struct RpcResult {
  enum class Kind {
    kAnswer,    // `result` holds the call's result object
    kRpcError,  // the RPC answered with an error object: `code`, `message`
    kNoAnswer,  // no answer in time, the process is gone, or its answer was not
                // JSON-RPC
    kBusy,      // the wallet was busy with other calls for longer than a call
                // waits for it: nothing was asked of it
  };
  Kind kind = Kind::kNoAnswer;
  nlohmann::json result;  // kAnswer only
  int code = 0;  // kRpcError only (Monero's wallet RPC codes, e.g. -2, -17)
  std::string
      message;  // kRpcError: the RPC's message; kNoAnswer: what went wrong

  bool ok() const { return kind == Kind::kAnswer; }
  static RpcResult Answer(nlohmann::json r) {
    return {Kind::kAnswer, std::move(r), 0, {}};
  }
  static RpcResult Error(int c, std::string m) {
    return {Kind::kRpcError, nullptr, c, std::move(m)};
  }
  static RpcResult NoAnswer(std::string m) {
    return {Kind::kNoAnswer, nullptr, 0, std::move(m)};
  }
  static RpcResult Busy() { return {Kind::kBusy, nullptr, 0, {}}; }
};

// One JSON-RPC endpoint ("/json_rpc"): a wallet RPC with one wallet open, or
// the daemon. Valid only inside the callback that received it.
class RpcEndpoint {
 public:
  virtual ~RpcEndpoint() = default;
  virtual RpcResult Call(const std::string& method,
                         const nlohmann::json& params) = 0;
  // The same with a time limit of its own (making and relaying a payment
  // may take longer than a read).
  virtual RpcResult CallWithin(const std::string& method,
                               const nlohmann::json& params,
                               std::chrono::seconds limit) {
    (void)limit;
    return Call(method, params);
  }
};

// A wallet to restore: its seed's words (24 or 25, one space apart) and the
// height to scan from (std::nullopt: the backend's own default).
struct WalletSeed {
  std::string words;
  std::optional<std::uint64_t> restore_height;
};

class WalletBackend {
 public:
  virtual ~WalletBackend() = default;

  // Makes a new wallet file `name` (a name the caller chose: [0-9a-f]{32}),
  // protected by `password`: English seed (create_wallet), or from `seed`
  // (restore_deterministic_wallet, scanning from its height or else the
  // backend's restore height) when it is set. On success the wallet is open
  // and `fn` runs on it (to read the seed and the address) before anything
  // else may use it. On failure (of making it or of `fn`) no file of it is
  // left.
  virtual RpcResult CreateWallet(
      const std::string& name, const std::string& password,
      const std::optional<WalletSeed>& seed,
      const std::function<RpcResult(RpcEndpoint&)>& fn) = 0;

  // Runs `fn` with wallet `name` open (opened with `password` when it is not
  // open yet), alone: no other call for this wallet runs meanwhile. A wrong
  // password or a missing file comes back as the RPC's error.
  virtual RpcResult WithWallet(
      const std::string& name, const std::string& password,
      const std::function<RpcResult(RpcEndpoint&)>& fn) = 0;

  // As WithWallet for `fn` that only reads: when the wallet's RPC turns out
  // to have died under it, it is started again and `fn` runs once more.
  virtual RpcResult ReadWallet(
      const std::string& name, const std::string& password,
      const std::function<RpcResult(RpcEndpoint&)>& fn) {
    return WithWallet(name, password, fn);
  }

  // The daemon's JSON-RPC (for the fee estimate, the height).
  virtual RpcResult CallDaemon(const std::string& method,
                               const nlohmann::json& params) = 0;

  // The wallets whose files have stood unwritten for `min_age` or longer.
  virtual std::vector<std::string> StoredWallets(
      std::chrono::seconds min_age) = 0;

  // Closes wallet `name` (after any call that holds it) and deletes its
  // files; false when a file could not be deleted. A session-less wallet
  // opens for no one, and a restore from its seed makes it again.
  virtual bool ForgetWallet(const std::string& name) = 0;

  // Called once after a new wallet (not a restored one) exists, with its
  // primary address: on the local chain the funding wallet sends it the start
  // coins in the background; elsewhere it does nothing.
  virtual void WelcomeNewWallet(const std::string& address) = 0;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_WALLET_BACKEND_H_
