// A JSON-RPC 2.0 client for one Monero process (monerod or
// monero-wallet-rpc) at "/json_rpc" over plain HTTP, with digest
// authentication when a login is given. Each call opens its own connection,
// so one client may be used from several threads; every call is bounded by
// the connect and read time limits.
#ifndef KESTRAN_SERVICE_JSON_RPC_CLIENT_H_
#define KESTRAN_SERVICE_JSON_RPC_CLIENT_H_

#include <chrono>
#include <string>

#include "service/random_login.h"
#include "service/wallet_backend.h"

namespace kestran::service {

class JsonRpcClient : public RpcEndpoint {
 public:
  // `login.user` empty: no authentication (an operator's own daemon).
  JsonRpcClient(std::string host, int port, RpcLogin login,
                std::chrono::seconds read_timeout = std::chrono::seconds(60));

  // An answer with "result" is kAnswer; one with "error" is kRpcError with
  // its code and message; anything else (no connection, no answer in time,
  // an HTTP status other than 200, a body that is not JSON-RPC) is kNoAnswer.
  RpcResult Call(const std::string& method,
                 const nlohmann::json& params) override;

  // The same with its own read time limit (a long scan, a quick probe).
  RpcResult CallWithin(const std::string& method, const nlohmann::json& params,
                       std::chrono::seconds read_timeout) override;

  const std::string& host() const { return host_; }
  int port() const { return port_; }

 private:
  std::string host_;
  int port_;
  RpcLogin login_;
  std::chrono::seconds read_timeout_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_JSON_RPC_CLIENT_H_
