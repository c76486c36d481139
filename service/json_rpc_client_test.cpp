#include "service/json_rpc_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "service/digest_auth.h"

namespace kestran::service {
namespace {

constexpr char kUser[] = "rpcuser";
constexpr char kPassword[] = "rpcpassword";
constexpr char kRealm[] = "monero-rpc";
constexpr char kNonce[] = "0123456789abcdef";

// Checks the answer to our challenge as RFC 2617 computes it (qop=auth).
bool DigestValid(const httplib::Request& req) {
  auto f = ParseDigestFields(req.get_header_value("Authorization"));
  if (f["username"] != kUser || f["realm"] != kRealm || f["nonce"] != kNonce ||
      f["qop"] != "auth" || f["algorithm"] != "MD5") {
    return false;
  }
  DigestRequest expected{req.method, f["uri"],    kUser,
                         kPassword,  f["cnonce"], f["nc"]};
  return f["uri"] == "/json_rpc" &&
         f["response"] == DigestResponse(f, expected);
}

// A stand-in for a Monero RPC: digest authentication as monerod asks for
// it, then an answer chosen by the method's name.
class FakeRpcServer {
 public:
  FakeRpcServer() {
    server_.Post("/json_rpc", [](const httplib::Request& req,
                                 httplib::Response& res) {
      if (!DigestValid(req)) {
        res.status = 401;
        // As monerod does, with the MD5-sess one first here: the client
        // must answer the MD5 one.
        for (const char* algorithm : {"MD5-sess", "MD5"}) {
          res.headers.emplace("WWW-authenticate",
                              std::string("Digest qop=\"auth\",algorithm=") +
                                  algorithm + ",realm=\"" + kRealm +
                                  "\",nonce=\"" + kNonce + "\",stale=false");
        }
        return;
      }
      auto request = nlohmann::json::parse(req.body, nullptr, false);
      std::string method = request.value("method", "");
      nlohmann::json body = {{"jsonrpc", "2.0"},
                             {"id", request.value("id", "")}};
      if (method == "echo") {
        body["result"] = {{"params", request.value("params", nlohmann::json())},
                          {"version", request.value("jsonrpc", "")}};
      } else if (method == "refuse") {
        body["error"] = {{"code", -2}, {"message", "Invalid address"}};
      } else if (method == "garbage") {
        res.set_content("<html>not json</html>", "text/html");
        return;
      } else if (method == "no_result") {
        // a JSON-RPC envelope with neither result nor error
      } else if (method == "broken") {
        res.status = 500;
        return;
      } else if (method == "slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        body["result"] = nlohmann::json::object();
      }
      res.set_content(body.dump(), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeRpcServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(JsonRpcClientTest, MapsEachKindOfAnswer) {
  FakeRpcServer server;
  ASSERT_GT(server.port(), 0);
  JsonRpcClient client("127.0.0.1", server.port(), RpcLogin{kUser, kPassword},
                       std::chrono::seconds(1));

  RpcResult echo = client.Call("echo", {{"amount", 18446744073709551615ull}});
  ASSERT_TRUE(echo.ok()) << echo.message;
  EXPECT_EQ(echo.result["version"], "2.0");
  // 64-bit amounts pass through exactly, not as doubles.
  EXPECT_EQ(echo.result["params"]["amount"].get<std::uint64_t>(),
            18446744073709551615ull);

  struct Case {
    const char* method;
    RpcResult::Kind kind;
    int code;
  } cases[] = {
      {"refuse", RpcResult::Kind::kRpcError, -2},
      {"garbage", RpcResult::Kind::kNoAnswer, 0},
      {"no_result", RpcResult::Kind::kNoAnswer, 0},
      {"broken", RpcResult::Kind::kNoAnswer, 0},
      {"slow", RpcResult::Kind::kNoAnswer, 0},  // beyond the 1 s read bound
  };
  for (const Case& c : cases) {
    RpcResult r = client.Call(c.method, nullptr);
    EXPECT_EQ(r.kind, c.kind) << c.method << ": " << r.message;
    EXPECT_EQ(r.code, c.code) << c.method;
  }
  RpcResult refused = client.Call("refuse", nullptr);
  EXPECT_EQ(refused.message, "Invalid address");
}

TEST(JsonRpcClientTest, AWrongLoginOrNoServerIsNoAnswer) {
  auto server = std::make_unique<FakeRpcServer>();
  const int port = server->port();
  JsonRpcClient wrong("127.0.0.1", port, RpcLogin{kUser, "not-it"});
  RpcResult r = wrong.Call("echo", nullptr);
  EXPECT_EQ(r.kind, RpcResult::Kind::kNoAnswer);
  EXPECT_NE(r.message.find("401"), std::string::npos) << r.message;
  EXPECT_EQ(r.message.find("not-it"),
            std::string::npos);  // the login is never told

  server.reset();  // nothing listens on the port now
  JsonRpcClient gone("127.0.0.1", port, RpcLogin{kUser, kPassword});
  EXPECT_EQ(gone.Call("echo", nullptr).kind, RpcResult::Kind::kNoAnswer);
}

}  // namespace
}  // namespace kestran::service
