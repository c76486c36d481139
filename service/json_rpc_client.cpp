#include "service/json_rpc_client.h"

#include <httplib.h>

#include <utility>

namespace kestran::service {
namespace {

// Loopback connections are made at once; a remote daemon gets a little more.
constexpr std::chrono::seconds kConnectTimeout(5);

}  // namespace

JsonRpcClient::JsonRpcClient(std::string host, int port, RpcLogin login,
                             std::chrono::seconds read_timeout)
    : host_(std::move(host)),
      port_(port),
      login_(std::move(login)),
      read_timeout_(read_timeout) {}

RpcResult JsonRpcClient::Call(const std::string& method,
                              const nlohmann::json& params) {
  return CallWithin(method, params, read_timeout_);
}

RpcResult JsonRpcClient::CallWithin(const std::string& method,
                                    const nlohmann::json& params,
                                    std::chrono::seconds read_timeout) {
  nlohmann::json request = {
      {"jsonrpc", "2.0"}, {"id", "0"}, {"method", method}};
  if (!params.is_null()) request["params"] = params;

  httplib::Client client(host_, port_);
  client.set_connection_timeout(kConnectTimeout);
  client.set_read_timeout(read_timeout);
  client.set_write_timeout(kConnectTimeout);
  if (!login_.user.empty())
    client.set_digest_auth(login_.user, login_.password);
  httplib::Result res =
      client.Post("/json_rpc", request.dump(), "application/json");
  if (!res) {
    return RpcResult::NoAnswer(method + ": no answer (" +
                               httplib::to_string(res.error()) + ")");
  }
  if (res->status != 200) {
    return RpcResult::NoAnswer(method + ": HTTP status " +
                               std::to_string(res->status));
  }
  nlohmann::json answer =
      nlohmann::json::parse(res->body, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object())
    return RpcResult::NoAnswer(method + ": the answer is not JSON-RPC");
  auto error = answer.find("error");
  if (error != answer.end() && error->is_object()) {
    int code = 0;
    std::string message;
    auto c = error->find("code");
    if (c != error->end() && c->is_number_integer()) code = c->get<int>();
    auto m = error->find("message");
    if (m != error->end() && m->is_string()) message = m->get<std::string>();
    return RpcResult::Error(code, std::move(message));
  }
  auto result = answer.find("result");
  if (result == answer.end() || !result->is_object()) {
    return RpcResult::NoAnswer(method + ": the answer is not JSON-RPC");
  }
  return RpcResult::Answer(std::move(*result));
}

}  // namespace kestran::service
