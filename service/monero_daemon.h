// The Monero daemon behind the backend: either our own monerod on a private
// regtest chain in the state folder (the local chain), or an operator's
// daemon that we only talk to. Thread-safe: calls may run at once.
#ifndef KESTRAN_SERVICE_MONERO_DAEMON_H_
#define KESTRAN_SERVICE_MONERO_DAEMON_H_

#include <memory>
#include <string>

#include "service/child_process.h"
#include "service/json_rpc_client.h"

namespace kestran::service {

class MoneroDaemon {
 public:
  // Starts monerod on the regtest chain kept in `state_dir`/chain (made on
  // first start, kept across restarts) with loopback ports and a random RPC
  // login, and waits (bounded) until it answers. Null with `*error` set on
  // failure.
  static std::unique_ptr<MoneroDaemon> StartLocal(const std::string& state_dir,
                                                  std::string* error);
  // An operator's daemon at "host:port"; checks (bounded) that it answers.
  static std::unique_ptr<MoneroDaemon> Connect(const std::string& address,
                                               std::string* error);

  // Stops our own monerod cleanly (its chain is kept), within a bound.
  ~MoneroDaemon();

  RpcResult Call(const std::string& method, const nlohmann::json& params);
  JsonRpcClient& rpc() { return *rpc_; }

  // For a wallet RPC's --daemon-address and --daemon-login ("" for none).
  std::string address() const;
  std::string login() const { return login_; }
  bool local() const { return local_; }

 private:
  MoneroDaemon() = default;
  std::unique_ptr<JsonRpcClient> rpc_;
  ChildProcess process_;
  std::string login_;
  bool local_ = false;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_MONERO_DAEMON_H_
