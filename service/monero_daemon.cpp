#include "service/monero_daemon.h"

#include <vector>

#include "service/login_file.h"
#include "service/loopback_port.h"
#include "service/rpc_readiness.h"

namespace kestran::service {
namespace {

// monerod answered in about 5 s in trials; opening a large chain takes more.
constexpr std::chrono::seconds kReadyBound(120);
constexpr std::chrono::seconds kRemoteBound(30);
constexpr int kStartAttempts = 3;
// A clean exit flushes the chain database; SIGKILL after this.
constexpr std::chrono::seconds kStopBound(30);

std::vector<std::string> DaemonArgs(const std::string& state_dir, int p2p_port,
                                    int rpc_port,
                                    const std::string& login_file) {
  // One flag and its value a line.
  // clang-format off
  return {"monerod",
          "--regtest",
          "--offline",
          "--fixed-difficulty", "1",
          // Without it a restart wipes the regtest chain.
          "--keep-fakechain",
          "--data-dir", state_dir + "/chain",
          // Otherwise a 4096-bit certificate is made at every start.
          "--rpc-ssl", "disabled",
          "--no-zmq",
          "--no-igd",
          "--p2p-bind-ip", "127.0.0.1",
          "--p2p-bind-port", std::to_string(p2p_port),
          "--rpc-bind-ip", "127.0.0.1",
          "--rpc-bind-port", std::to_string(rpc_port),
          // The RPC login is in this file, not on the command line.
          "--config-file", login_file,
          "--check-updates", "disabled",
          "--disable-dns-checkpoints",
          "--non-interactive",
          "--log-file", state_dir + "/logs/monerod.log",
          "--max-log-file-size", "20000000",
          "--max-log-files", "2"};
  // clang-format on
}

}  // namespace

std::unique_ptr<MoneroDaemon> MoneroDaemon::StartLocal(
    const std::string& state_dir, std::string* error) {
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    int p2p_port = FindFreeLoopbackPort(error);
    int rpc_port = p2p_port == 0 ? 0 : FindFreeLoopbackPort(error);
    if (rpc_port == 0) return nullptr;
    if (rpc_port == p2p_port)
      continue;  // freed and handed out again: pick anew
    RpcLogin login;
    if (!MakeRandomLogin(&login, error)) return nullptr;
    // Removed when this attempt ends: monerod has read it by then.
    auto login_file = LoginFile::Create(state_dir + "/logs",
                                        {{"rpc-login", login.Joined()}}, error);
    if (!login_file) return nullptr;
    std::unique_ptr<MoneroDaemon> d(new MoneroDaemon());
    d->local_ = true;
    d->login_ = login.Joined();
    if (!d->process_.Start(
            DaemonArgs(state_dir, p2p_port, rpc_port, login_file->path()),
            "/dev/null", error)) {
      return nullptr;
    }
    // Blocks of a regtest chain come fast; reading a few back is quick too.
    d->rpc_ = std::make_unique<JsonRpcClient>("127.0.0.1", rpc_port, login);
    switch (
        WaitUntilAnswering(*d->rpc_, "get_info", &d->process_, kReadyBound)) {
      case Readiness::kReady:
        return d;
      case Readiness::kEnded:
        *error =
            "monerod ended at start (see " + state_dir + "/logs/monerod.log)";
        continue;  // most likely a port was taken meanwhile: try others
      case Readiness::kTimedOut:
        *error = "monerod did not answer within " +
                 std::to_string(kReadyBound.count()) + " s";
        return nullptr;
    }
  }
  return nullptr;
}

std::unique_ptr<MoneroDaemon> MoneroDaemon::Connect(const std::string& address,
                                                    std::string* error) {
  auto colon = address.rfind(':');
  int port = 0;
  if (colon != std::string::npos && colon > 0 && colon + 1 < address.size() &&
      address.size() - colon <= 6) {
    port = 0;
    for (std::size_t i = colon + 1; i < address.size() && port >= 0; ++i) {
      char c = address[i];
      port = (c >= '0' && c <= '9') ? port * 10 + (c - '0') : -1;
    }
  }
  if (port <= 0 || port > 65535) {
    *error = "the daemon address must be HOST:PORT: " + address;
    return nullptr;
  }
  std::unique_ptr<MoneroDaemon> d(new MoneroDaemon());
  d->rpc_ = std::make_unique<JsonRpcClient>(address.substr(0, colon), port,
                                            RpcLogin{});
  if (WaitUntilAnswering(*d->rpc_, "get_info", nullptr, kRemoteBound) !=
      Readiness::kReady) {
    *error = "the daemon at " + address + " does not answer";
    return nullptr;
  }
  return d;
}

MoneroDaemon::~MoneroDaemon() { process_.Stop(kStopBound); }

RpcResult MoneroDaemon::Call(const std::string& method,
                             const nlohmann::json& params) {
  return rpc_->Call(method, params);
}

std::string MoneroDaemon::address() const {
  return rpc_->host() + ":" + std::to_string(rpc_->port());
}

}  // namespace kestran::service
