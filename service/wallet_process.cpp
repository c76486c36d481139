#include "service/wallet_process.h"

#include <vector>

#include "service/login_file.h"
#include "service/loopback_port.h"
#include "service/rpc_readiness.h"

namespace kestran::service {
namespace {

// A wallet RPC was ready in 2 to 7 s in trials; a loaded machine gets more.
constexpr std::chrono::seconds kReadyBound(60);
// A port found free can be taken before the process binds it.
constexpr int kStartAttempts = 3;
constexpr std::chrono::seconds kStoreBound(60);
constexpr std::chrono::seconds kStopBound(10);
// A wallet RPC that is alive answers get_version at once, even while it
// makes a payment for another call.
constexpr std::chrono::seconds kProbeBound(3);
constexpr std::chrono::seconds kAbandonGrace(2);

std::vector<std::string> WalletArgs(const WalletProcessSettings& s,
                                    const std::string& log_name, int port,
                                    const std::string& login_file) {
  // One flag and its value a line.
  // clang-format off
  std::vector<std::string> args = {
      "monero-wallet-rpc",
      "--wallet-dir", s.wallet_dir,
      "--rpc-bind-ip", "127.0.0.1",
      "--rpc-bind-port", std::to_string(port),
      // The logins (--rpc-login, --daemon-login) are in this file, not here.
      "--config-file", login_file,
      "--daemon-address", s.daemon_address,
      "--rpc-ssl", "disabled",
      "--no-dns",
      "--shared-ringdb-dir", s.ringdb_dir,
      "--log-file", s.log_dir + "/wallet-" + log_name + ".log",
      // A few megabytes of log per wallet are plenty for a look back.
      "--max-log-file-size", "5000000",
      "--max-log-files", "2",
      "--non-interactive"};
  // clang-format on
  if (!s.daemon_ssl) args.insert(args.end(), {"--daemon-ssl", "disabled"});
  if (s.trusted_daemon) args.push_back("--trusted-daemon");
  // A regtest daemon takes mainnet's addresses: no network flag for it.
  if (s.network == "stagenet") args.push_back("--stagenet");
  return args;
}

}  // namespace

std::unique_ptr<WalletProcess> WalletProcess::Start(
    const WalletProcessSettings& settings, const std::string& log_name,
    std::string* error) {
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    int port = FindFreeLoopbackPort(error);
    if (port == 0) return nullptr;
    RpcLogin login;
    if (!MakeRandomLogin(&login, error)) return nullptr;
    std::vector<std::pair<std::string, std::string>> logins = {
        {"rpc-login", login.Joined()}};
    if (!settings.daemon_login.empty()) {
      logins.emplace_back("daemon-login", settings.daemon_login);
    }
    // Removed when this attempt ends: the process has read it by then.
    auto login_file = LoginFile::Create(settings.log_dir, logins, error);
    if (!login_file) return nullptr;
    std::unique_ptr<WalletProcess> p(new WalletProcess());
    // The wallet RPC's own log has the details; its console output adds
    // nothing.
    if (!p->process_.Start(
            WalletArgs(settings, log_name, port, login_file->path()),
            "/dev/null", error)) {
      return nullptr;
    }
    p->rpc_ = std::make_unique<JsonRpcClient>("127.0.0.1", port, login);
    switch (WaitUntilAnswering(*p->rpc_, "get_version", &p->process_,
                               kReadyBound)) {
      case Readiness::kReady:
        return p;
      case Readiness::kEnded:
        *error = "the wallet RPC ended at start (see its log in " +
                 settings.log_dir + ")";
        p->closed_ = true;
        continue;  // most likely its port was taken meanwhile: try another
      case Readiness::kTimedOut:
        *error = "the wallet RPC did not answer within " +
                 std::to_string(kReadyBound.count()) + " s";
        p->closed_ =
            true;  // it does not answer: skip the goodbyes, just end it
        return nullptr;
    }
  }
  return nullptr;
}

WalletProcess::~WalletProcess() { Close(); }

bool WalletProcess::Running() { return !closed_ && process_.Running(); }

bool WalletProcess::Answers() {
  return Running() &&
         rpc_->CallWithin("get_version", nullptr, kProbeBound).ok();
}

void WalletProcess::Abandon() {
  if (closed_) return;
  closed_ = true;
  process_.Stop(kAbandonGrace);
}

void WalletProcess::Close() {
  if (closed_) return;
  closed_ = true;
  if (process_.Running()) {
    // Each step is bounded; a step that fails leaves the next to do the work
    // (stop_wallet stores too, and the signals end a process that hangs).
    rpc_->CallWithin("store", nullptr, kStoreBound);
    rpc_->CallWithin("close_wallet", {{"autosave_current", true}}, kStoreBound);
    rpc_->CallWithin("stop_wallet", nullptr, kStopBound);
  }
  process_.Stop(kStopBound);
}

}  // namespace kestran::service
