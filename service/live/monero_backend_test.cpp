// The real backend against Monero's own daemon and wallet RPC, on a fresh
// local chain in the build folder (a folder of its own per run). Every wait
// is bounded; the figures printed (first start, memory) are not asserted.
#include "service/monero_backend.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestran::service {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr std::uint64_t kStartCoins = 10000000000000;  // 10 XMR
constexpr std::uint64_t kSent = 1234567890123;         // 1.234567890123 XMR
const std::string kFirst(32, 'a');
const std::string kSecond(32, 'b');
constexpr char kFirstPassword[] = "first password";
constexpr char kSecondPassword[] = "second password";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Calls `done` once a second until it holds or `bound` passes.
template <typename F>
bool WaitFor(seconds bound, F done) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(seconds(1));
  }
  return true;
}

std::uint64_t Number(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_number_unsigned()
             ? it->get<std::uint64_t>()
             : 0;
}

// This process's children by their name (as /proc shows it, 15 characters at
// most) with their resident memory in kB.
struct Child {
  std::string name;
  long rss_kb = 0;
};
std::vector<Child> Children() {
  std::vector<Child> children;
  const std::string me = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream status(entry.path() / "status");
    std::string line, name, ppid;
    long rss = 0;
    while (std::getline(status, line)) {
      std::istringstream fields(line);
      std::string key;
      fields >> key;
      if (key == "Name:") fields >> name;
      if (key == "PPid:") fields >> ppid;
      if (key == "VmRSS:") fields >> rss;
    }
    if (ppid == me) children.push_back({name, rss});
  }
  return children;
}

int CountChildren(const std::string& name) {
  int n = 0;
  for (const Child& c : Children()) n += c.name == name ? 1 : 0;
  return n;
}

class MoneroBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl =
        (std::filesystem::current_path() / "monero-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    state_ = tmpl;
    // The shared local chain of the test run, when there is one: its first
    // blocks are made once (and the first start checked) where it is made.
    const char* shared = std::getenv("KESTRAN_TEST_CHAIN");
    if (shared &&
        std::filesystem::exists(std::filesystem::path(shared) / "prepared")) {
      std::filesystem::copy(
          shared, state_,
          std::filesystem::copy_options::recursive |
              std::filesystem::copy_options::overwrite_existing);
      from_shared_chain_ = true;
    }
    options_.state_dir = state_;
    options_.start_coins = kStartCoins;
    options_.block_interval_seconds =
        1;  // the test's confirmations come quickly
    options_.progress = [](const std::string& m) {
      std::cout << "  " << m << std::endl;
    };
  }
  void TearDown() override {
    backend_.reset();
    if (!HasFailure())
      std::filesystem::remove_all(state_);  // kept for a look otherwise
  }

  // Starts the backend; returns how long it took in seconds.
  double Start() {
    const auto start = Clock::now();
    std::string error;
    backend_ = StartMoneroBackend(options_, &error);
    EXPECT_TRUE(backend_) << error;
    return SecondsSince(start);
  }

  std::string Address(const std::string& name, const std::string& password) {
    std::string address;
    RpcResult r = backend_->WithWallet(name, password, [&](RpcEndpoint& rpc) {
      RpcResult a = rpc.Call("get_address", {{"account_index", 0}});
      if (a.ok()) address = a.result.value("address", "");
      return a;
    });
    EXPECT_TRUE(r.ok()) << r.message;
    return address;
  }

  nlohmann::json Balance(const std::string& name, const std::string& password) {
    RpcResult r = backend_->WithWallet(name, password, [](RpcEndpoint& rpc) {
      rpc.Call("refresh", nullptr);
      return rpc.Call("get_balance", {{"account_index", 0}});
    });
    return r.ok() ? r.result : nlohmann::json::object();
  }

  std::uint64_t Height() {
    return Number(backend_->CallDaemon("get_info", nullptr).result, "height");
  }

  std::string state_;
  bool from_shared_chain_ = false;
  MoneroBackendOptions options_;
  std::unique_ptr<WalletBackend> backend_;
};

TEST_F(MoneroBackendTest, FundsSendsConfirmsAndKeepsEverythingAcrossARestart) {
  const double first_start = Start();
  ASSERT_TRUE(backend_);
  std::cout << "FIGURE "
            << (from_shared_chain_ ? "start on the shared chain: "
                                   : "first start of the local chain: ")
            << first_start << " s" << std::endl;
  EXPECT_GE(Height(), 120u);

  // Two new wallets; the first gets its start coins.
  std::string seed;
  const auto create_start = Clock::now();
  RpcResult created = backend_->CreateWallet(
      kFirst, kFirstPassword, std::nullopt, [&](RpcEndpoint& rpc) {
        RpcResult key = rpc.Call("query_key", {{"key_type", "mnemonic"}});
        if (key.ok()) seed = key.result.value("key", "");
        return key;
      });
  ASSERT_TRUE(created.ok()) << created.message;
  std::cout << "FIGURE create wallet (process start included): "
            << SecondsSince(create_start) << " s" << std::endl;
  EXPECT_EQ(std::count(seed.begin(), seed.end(), ' '), 24) << "a 25-word seed";
  created = backend_->CreateWallet(
      kSecond, kSecondPassword, std::nullopt,
      [](RpcEndpoint&) { return RpcResult::Answer({}); });
  ASSERT_TRUE(created.ok()) << created.message;
  // A second wallet of the same name is refused by the wallet RPC.
  EXPECT_FALSE(
      backend_
          ->CreateWallet(kSecond, kSecondPassword, std::nullopt,
                         [](RpcEndpoint&) { return RpcResult::Answer({}); })
          .ok());

  const std::string first = Address(kFirst, kFirstPassword);
  const std::string second = Address(kSecond, kSecondPassword);
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, second);
  const auto funding_start = Clock::now();
  backend_->WelcomeNewWallet(first);
  ASSERT_TRUE(WaitFor(seconds(300), [&] {
    return Number(Balance(kFirst, kFirstPassword), "unlocked_balance") >=
           kStartCoins;
  })) << "the start coins never unlocked";
  std::cout << "FIGURE start coins unlocked after: "
            << SecondsSince(funding_start) << " s" << std::endl;
  EXPECT_EQ(Number(Balance(kFirst, kFirstPassword), "balance"), kStartCoins);

  // A wrong password or an unknown wallet is the wallet RPC's error.
  EXPECT_EQ(backend_
                ->WithWallet(kFirst, "wrong password",
                             [](RpcEndpoint&) { return RpcResult::Answer({}); })
                .kind,
            RpcResult::Kind::kRpcError);
  EXPECT_EQ(backend_
                ->WithWallet(std::string(32, 'c'), "whatever",
                             [](RpcEndpoint&) { return RpcResult::Answer({}); })
                .kind,
            RpcResult::Kind::kRpcError);

  // Send from the first to the second and see it confirmed there.
  const auto send_start = Clock::now();
  RpcResult sent =
      backend_->WithWallet(kFirst, kFirstPassword, [&](RpcEndpoint& rpc) {
        return rpc.Call(
            "transfer",
            {{"destinations", {{{"amount", kSent}, {"address", second}}}},
             {"priority", 1}});
      });
  ASSERT_TRUE(sent.ok()) << sent.code << " " << sent.message;
  const std::string txid = sent.result.value("tx_hash", "");
  ASSERT_FALSE(txid.empty());
  ASSERT_TRUE(WaitFor(seconds(120), [&] {
    RpcResult in =
        backend_->WithWallet(kSecond, kSecondPassword, [](RpcEndpoint& rpc) {
          rpc.Call("refresh", nullptr);
          return rpc.Call("get_transfers", {{"in", true}});
        });
    if (!in.ok() || !in.result.contains("in")) return false;
    for (const auto& t : in.result["in"]) {
      if (t.value("txid", "") == txid && Number(t, "confirmations") >= 1) {
        EXPECT_EQ(Number(t, "amount"), kSent);
        return true;
      }
    }
    return false;
  })) << "the transfer never confirmed";
  std::cout << "FIGURE send to confirmed: " << SecondsSince(send_start) << " s"
            << std::endl;

  // The first wallet's seed restores it under another name: same address.
  const auto restore_start = Clock::now();
  std::string restored;
  RpcResult restore = backend_->CreateWallet(
      std::string(32, 'd'), "restored password", WalletSeed{seed, std::nullopt},
      [&](RpcEndpoint& rpc) {
        RpcResult a = rpc.Call("get_address", {{"account_index", 0}});
        if (a.ok()) restored = a.result.value("address", "");
        return a;
      });
  ASSERT_TRUE(restore.ok()) << restore.message;
  EXPECT_EQ(restored, first);
  std::cout << "FIGURE restore (process start included): "
            << SecondsSince(restore_start) << " s" << std::endl;

  for (const Child& c : Children()) {
    std::cout << "FIGURE memory of " << c.name << ": " << c.rss_kb / 1024
              << " MB" << std::endl;
  }
  EXPECT_EQ(CountChildren("monerod"), 1);
  // The funding wallet and our three.
  EXPECT_EQ(CountChildren("monero-wallet-r"), 4);

  // Stopping ends every process; a restart keeps the chain and the wallets.
  const std::uint64_t height = Height();
  const auto stop_start = Clock::now();
  backend_.reset();
  std::cout << "FIGURE stop: " << SecondsSince(stop_start) << " s" << std::endl;
  EXPECT_TRUE(Children().empty());

  options_.max_wallets = 1;
  options_.wallet_idle_seconds = 3;
  const double restart = Start();
  ASSERT_TRUE(backend_);
  std::cout << "FIGURE restart: " << restart << " s" << std::endl;
  EXPECT_GE(Height(), height);
  EXPECT_EQ(Number(Balance(kSecond, kSecondPassword), "balance"), kSent);
  EXPECT_EQ(Address(kFirst, kFirstPassword), first);
  // One wallet at most: opening the first closed the second.
  EXPECT_EQ(CountChildren("monero-wallet-r"), 2);
  // Unused for the idle spell, it closes by itself.
  EXPECT_TRUE(WaitFor(seconds(30),
                      [] { return CountChildren("monero-wallet-r") == 1; }));
}

}  // namespace
}  // namespace kestran::service
