#include "service/monero_backend.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "service/local_chain.h"
#include "service/monero_daemon.h"
#include "service/wallet_files.h"
#include "service/wallet_pool.h"

namespace kestran::service {
namespace {

// How long restoring a wallet may take before it counts as failed.
constexpr std::chrono::seconds kRestoreBound(600);

bool MakeDir(const std::string& path, std::string* error) {
  // 0700: the wallet files and the chain are the service's alone.
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  *error = "cannot make " + path + ": " + std::strerror(errno);
  return false;
}

class MoneroBackend : public WalletBackend {
 public:
  MoneroBackend(std::unique_ptr<MoneroDaemon> daemon,
                const WalletProcessSettings& settings,
                const MoneroBackendOptions& options)
      : daemon_(std::move(daemon)),
        pool_(settings, options.max_wallets,
              std::chrono::seconds(options.wallet_idle_seconds)),
        restore_height_(options.restore_height),
        wallet_dir_(settings.wallet_dir),
        log_dir_(settings.log_dir) {}

  // Members end in reverse order: the block maker and its funding wallet,
  // then every open wallet, then the daemon they all use.
  ~MoneroBackend() override = default;

  void set_chain(std::unique_ptr<LocalChain> chain) {
    chain_ = std::move(chain);
  }

  RpcResult CreateWallet(
      const std::string& name, const std::string& password,
      const std::optional<WalletSeed>& seed,
      const std::function<RpcResult(RpcEndpoint&)>& fn) override {
    auto make = [&](RpcEndpoint& rpc) {
      if (!seed) {
        return rpc.Call("create_wallet", {{"filename", name},
                                          {"password", password},
                                          {"language", "English"}});
      }
      // A restore reads the chain from its height: longer than a read.
      return rpc.CallWithin(
          "restore_deterministic_wallet",
          {{"filename", name},
           {"seed", seed->words},
           {"password", password},
           {"restore_height", seed->restore_height.value_or(restore_height_)},
           {"language", "English"},
           {"autosave_current", true}},
          kRestoreBound);
    };
    const std::string file = wallet_dir_ + "/" + name;
    std::error_code ec;
    const bool existed = std::filesystem::exists(file + ".keys", ec) ||
                         std::filesystem::exists(file, ec);
    RpcResult made = pool_.CreateWallet(name, password, make, fn);
    if (!made.ok() && !existed) {
      // Half made (a seed refused while scanning, an answer lost): nothing
      // of it stays, and nothing could ever open it.
      for (const char* suffix : {"", ".keys", ".address.txt"})
        std::filesystem::remove(file + suffix, ec);
    }
    return made;
  }

  RpcResult WithWallet(
      const std::string& name, const std::string& password,
      const std::function<RpcResult(RpcEndpoint&)>& fn) override {
    return pool_.WithWallet(name, password, fn);
  }

  RpcResult ReadWallet(
      const std::string& name, const std::string& password,
      const std::function<RpcResult(RpcEndpoint&)>& fn) override {
    return pool_.WithWallet(name, password, fn, /*again_if_died=*/true);
  }

  RpcResult CallDaemon(const std::string& method,
                       const nlohmann::json& params) override {
    return daemon_->Call(method, params);
  }

  void WelcomeNewWallet(const std::string& address) override {
    if (chain_) chain_->Welcome(address);
  }

  std::vector<std::string> StoredWallets(
      std::chrono::seconds min_age) override {
    return StoredWalletIds(wallet_dir_, min_age);
  }

  bool ForgetWallet(const std::string& name) override {
    if (!IsWalletId(name)) return false;
    pool_.Close(name);
    return DeleteWalletFiles(wallet_dir_, log_dir_, name);
  }

 private:
  std::unique_ptr<MoneroDaemon> daemon_;
  WalletPool pool_;
  std::unique_ptr<LocalChain> chain_;
  const std::uint64_t restore_height_;
  const std::string wallet_dir_;
  const std::string log_dir_;
};

}  // namespace

std::unique_ptr<WalletBackend> StartMoneroBackend(
    const MoneroBackendOptions& options, std::string* error) {
  const bool local = options.daemon_address.empty();
  if (!local && options.network != "mainnet" && options.network != "stagenet") {
    *error = "the network must be mainnet or stagenet, not " + options.network;
    return nullptr;
  }
  const std::string& state = options.state_dir;
  WalletProcessSettings settings;
  settings.wallet_dir = state + "/wallets";
  settings.ringdb_dir = state + "/ringdb";
  settings.log_dir = state + "/logs";
  if (!MakeDir(state, error) || !MakeDir(settings.wallet_dir, error) ||
      !MakeDir(settings.ringdb_dir, error) ||
      !MakeDir(settings.log_dir, error)) {
    return nullptr;
  }
  if (local && options.progress)
    options.progress("Starting the local chain's daemon");
  std::unique_ptr<MoneroDaemon> daemon =
      local ? MoneroDaemon::StartLocal(state, error)
            : MoneroDaemon::Connect(options.daemon_address, error);
  if (!daemon) return nullptr;
  settings.daemon_address = daemon->address();
  settings.daemon_login = daemon->login();
  // Our own daemon is on loopback without TLS; an operator's may use it.
  settings.daemon_ssl = !local;
  settings.trusted_daemon = local || options.trusted_daemon;
  // The local chain makes a block every few seconds: its wallets look as
  // often, so that a payment shows while it is in the pool and locked.
  if (local) settings.refresh_seconds = 2;
  settings.network = local ? "mainnet" : options.network;

  MoneroDaemon& daemon_ref = *daemon;
  auto backend =
      std::make_unique<MoneroBackend>(std::move(daemon), settings, options);
  if (local) {
    LocalChainOptions chain_options;
    chain_options.start_coins = options.start_coins;
    chain_options.block_interval = std::chrono::seconds(
        options.block_interval_seconds < 1 ? 1
                                           : options.block_interval_seconds);
    chain_options.progress = options.progress;
    std::unique_ptr<LocalChain> chain = LocalChain::Start(
        daemon_ref, settings, std::move(chain_options), error);
    if (!chain) return nullptr;
    backend->set_chain(std::move(chain));
  }
  return backend;
}

}  // namespace kestran::service
