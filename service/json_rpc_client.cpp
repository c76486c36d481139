#include "service/json_rpc_client.h"

#include <httplib.h>

#include <map>
#include <utility>

#include "service/digest_auth.h"

namespace kestran::service {
namespace {

// Loopback connections are made at once; a remote daemon gets a little more.
constexpr std::chrono::seconds kConnectTimeout(5);
constexpr char kPath[] = "/json_rpc";

// Monero offers an MD5 and an MD5-sess challenge; we answer the MD5 one.
std::map<std::string, std::string> Md5Challenge(const httplib::Response& res) {
  auto range = res.headers.equal_range("WWW-Authenticate");
  for (auto it = range.first; it != range.second; ++it) {
    auto fields = ParseDigestFields(it->second);
    auto algorithm = fields.find("algorithm");
    if (!fields.empty() &&
        (algorithm == fields.end() || algorithm->second == "MD5")) {
      return fields;
    }
  }
  return {};
}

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
  // Monero's RPC ties its digest nonce to the connection: the answer to the
  // challenge must come on the same one.
  client.set_keep_alive(true);
  const std::string body = request.dump();
  httplib::Result res = client.Post(kPath, body, "application/json");
  if (res && res->status == 401 && !login_.user.empty()) {
    auto challenge = Md5Challenge(*res);
    DigestRequest digest{"POST", kPath, login_.user, login_.password, {}};
    if (!challenge.empty() && RandomHex(8, &digest.cnonce)) {
      httplib::Headers auth = {
          {"Authorization", DigestAuthorization(challenge, digest)}};
      res = client.Post(kPath, auth, body, "application/json");
    }
  }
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
