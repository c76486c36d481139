// An in-memory WalletBackend for the service's tests: wallets are entries of
// a map, and each RPC method answers from a handler that a test may replace
// (to make it fail, or to answer oddly). Records every call. Thread-safe.
#ifndef KESTRAN_SERVICE_FAKE_WALLET_BACKEND_H_
#define KESTRAN_SERVICE_FAKE_WALLET_BACKEND_H_

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/wallet_backend.h"

namespace kestran::service {

inline constexpr const char* kFakeSeed =
    "abbey ability able about above absent absorb abstract absurd abuse access "
    "accident "
    "account accuse achieve acid acoustic acquire across act action actor "
    "actress actual "
    "adapt";
// A well-formed main-network address for the fake's validate_address.
inline const std::string kFakeAddress = "4" + std::string(94, 'A');

class FakeWalletBackend : public WalletBackend {
 public:
  using Handler = std::function<RpcResult(const nlohmann::json& params)>;
  struct Wallet {
    std::string password;
    std::optional<std::string> seed;
  };

  FakeWalletBackend() {
    using nlohmann::json;
    wallet_methods_["query_key"] = [](const json&) {
      return RpcResult::Answer({{"key", kFakeSeed}});
    };
    wallet_methods_["get_address"] = [](const json&) {
      return RpcResult::Answer(
          {{"address", kFakeAddress}, {"addresses", json::array()}});
    };
    wallet_methods_["create_address"] = [](const json&) {
      return RpcResult::Answer(
          {{"address", "8" + std::string(94, 'B')}, {"address_index", 1}});
    };
    wallet_methods_["get_balance"] = [](const json&) {
      return RpcResult::Answer({{"balance", 10500000000000ULL},
                                {"unlocked_balance", 10000000000000ULL}});
    };
    wallet_methods_["get_transfers"] = [](const json&) {
      return RpcResult::Answer({{"in",
                                 {{{"txid", "11"},
                                   {"amount", 10000000000000ULL},
                                   {"timestamp", 1797460589},
                                   {"height", 80},
                                   {"fee", 0}}}},
                                {"pending",
                                 {{{"txid", "22"},
                                   {"amount", 500000000000ULL},
                                   {"timestamp", 1797460600},
                                   {"height", 0},
                                   {"fee", 30000000}}}}});
    };
    wallet_methods_["validate_address"] = [](const json& params) {
      const std::string address = params.value("address", "");
      return RpcResult::Answer({{"valid", address == kFakeAddress}});
    };
    // Payments are made unrelayed, then relayed by their metadata.
    wallet_methods_["transfer"] = [](const json& params) {
      return RpcResult::Answer({{"amount", params["destinations"][0]["amount"]},
                                {"fee", 30720000},
                                {"tx_hash", std::string(64, 'c')},
                                {"tx_metadata", "meta-c"}});
    };
    wallet_methods_["sweep_all"] = [](const json&) {
      return RpcResult::Answer(
          {{"tx_hash_list", {std::string(64, 'd'), std::string(64, 'e')}},
           {"amount_list", {6000000000000ULL, 3999000000000ULL}},
           {"fee_list", {40000000, 50000000}},
           {"tx_metadata_list", {"meta-d", "meta-e"}}});
    };
    wallet_methods_["relay_tx"] = [](const json& params) {
      const std::string hex = params.value("hex", "");
      return RpcResult::Answer(
          {{"tx_hash", std::string(64, hex.empty() ? '0' : hex.back())}});
    };
    wallet_methods_["store"] = [](const json&) {
      return RpcResult::Answer(json::object());
    };
    wallet_methods_["get_transfer_by_txid"] = [](const json&) {
      return RpcResult::Error(-8, "Transaction not found.");
    };
    daemon_methods_["get_fee_estimate"] = [](const json&) {
      return RpcResult::Answer({{"fee", 20000},
                                {"fees", {20000, 100000, 500000, 20000000}},
                                {"quantization_mask", 10000}});
    };
  }

  void SetWalletMethod(const std::string& method, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    wallet_methods_[method] = std::move(handler);
  }
  Handler WalletMethod(const std::string& method) {
    std::lock_guard<std::mutex> lock(mutex_);
    return wallet_methods_[method];
  }
  void SetDaemonMethod(const std::string& method, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    daemon_methods_[method] = std::move(handler);
  }
  // Every RPC call so far, as "method", and every wallet made.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::map<std::string, Wallet> Wallets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wallets_;
  }
  std::vector<std::string> Welcomed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return welcomed_;
  }
  nlohmann::json LastParams(const std::string& method) {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_params_[method];
  }

  RpcResult CreateWallet(
      const std::string& name, const std::string& password,
      const std::optional<WalletSeed>& seed,
      const std::function<RpcResult(RpcEndpoint&)>& fn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const char* method =
          seed ? "restore_deterministic_wallet" : "create_wallet";
      calls_.push_back(method);
      last_params_[method] = {{"filename", name},
                              {"seed", seed ? seed->words : ""}};
      if (seed && seed->restore_height)
        last_params_[method]["restore_height"] = *seed->restore_height;
      if (wallets_.count(name))
        return RpcResult::Error(-21, "wallet already exists");
      if (seed && seed_refusal_) return *seed_refusal_;
      wallets_[name] = {password, seed ? std::optional<std::string>(seed->words)
                                       : std::nullopt};
    }
    Endpoint endpoint(*this, wallet_methods_);
    return fn(endpoint);
  }

  RpcResult WithWallet(
      const std::string& name, const std::string& password,
      const std::function<RpcResult(RpcEndpoint&)>& fn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = wallets_.find(name);
      if (it == wallets_.end())
        return RpcResult::Error(-1, "Failed to open wallet");
      if (it->second.password != password)
        return RpcResult::Error(-1, "invalid password");
    }
    Endpoint endpoint(*this, wallet_methods_);
    return fn(endpoint);
  }

  RpcResult CallDaemon(const std::string& method,
                       const nlohmann::json& params) override {
    Endpoint endpoint(*this, daemon_methods_);
    return endpoint.Call(method, params);
  }

  void WelcomeNewWallet(const std::string& address) override {
    std::lock_guard<std::mutex> lock(mutex_);
    welcomed_.push_back(address);
  }

  std::vector<std::string> StoredWallets(std::chrono::seconds) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, wallet] : wallets_) names.push_back(name);
    return names;
  }

  bool ForgetWallet(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("forget " + name);
    return wallets_.erase(name) == 1;
  }

  // Makes restore_deterministic_wallet refuse every seed with `refusal`.
  void RefuseSeeds(RpcResult refusal) {
    std::lock_guard<std::mutex> lock(mutex_);
    seed_refusal_ = std::move(refusal);
  }

 private:
  class Endpoint : public RpcEndpoint {
   public:
    Endpoint(FakeWalletBackend& fake, std::map<std::string, Handler>& methods)
        : fake_(fake), methods_(methods) {}
    RpcResult Call(const std::string& method,
                   const nlohmann::json& params) override {
      Handler handler;
      {
        std::lock_guard<std::mutex> lock(fake_.mutex_);
        fake_.calls_.push_back(method);
        fake_.last_params_[method] = params;
        const auto it = methods_.find(method);
        if (it == methods_.end())
          return RpcResult::Error(-32601, "Method not found");
        handler = it->second;
      }
      return handler(params);
    }

   private:
    FakeWalletBackend& fake_;
    std::map<std::string, Handler>& methods_;
  };

  std::mutex mutex_;
  std::map<std::string, Handler> wallet_methods_;
  std::map<std::string, Handler> daemon_methods_;
  std::map<std::string, Wallet> wallets_;
  std::vector<std::string> calls_;
  std::vector<std::string> welcomed_;
  std::map<std::string, nlohmann::json> last_params_;
  std::optional<RpcResult> seed_refusal_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_FAKE_WALLET_BACKEND_H_
