#include "service/local_chain.h"

#include <filesystem>
#include <utility>

namespace kestran::service {
namespace {

using Clock = std::chrono::steady_clock;

// The funding wallet holds test coins of a private chain only: its file has
// no password, so that a restart can open it without keeping one anywhere.
constexpr char kFundingName[] = "funding";
// Enough for 60 mined outputs to be unlocked and for rings of 16 members.
constexpr std::uint64_t kFirstHeight = 120;
constexpr std::uint64_t kFirstBatch = 10;
// Received coins unlock after 10 blocks.
constexpr int kUnlockBlocks = 10;
// Mined when the funding wallet lacks unlocked coins: their coinbases
// unlock 60 blocks later, older ones meanwhile.
constexpr std::uint64_t kTopUpBlocks = 10;
constexpr int kFundingAttempts = 20;
constexpr std::chrono::seconds kMiningBound(300);
constexpr std::chrono::seconds kTransferBound(120);

// A member of get_info's answer; 0 when there is no answer or no such number.
std::uint64_t InfoNumber(const RpcResult& info, const char* name) {
  if (!info.ok() || !info.result.is_object()) return 0;
  auto it = info.result.find(name);
  return it != info.result.end() && it->is_number_unsigned()
             ? it->get<std::uint64_t>()
             : 0;
}

}  // namespace

LocalChain::LocalChain(MoneroDaemon& daemon, LocalChainOptions options)
    : daemon_(daemon), options_(std::move(options)) {}

std::unique_ptr<LocalChain> LocalChain::Start(
    MoneroDaemon& daemon, const WalletProcessSettings& settings,
    LocalChainOptions options, std::string* error) {
  std::unique_ptr<LocalChain> chain(new LocalChain(daemon, std::move(options)));
  chain->funding_ = WalletProcess::Start(settings, kFundingName, error);
  if (!chain->funding_) return nullptr;
  JsonRpcClient& wallet = chain->funding_->rpc();
  const bool exists =
      std::filesystem::exists(settings.wallet_dir + "/" + kFundingName);
  RpcResult opened =
      exists ? wallet.Call("open_wallet",
                           {{"filename", kFundingName}, {"password", ""}})
             : wallet.Call("create_wallet", {{"filename", kFundingName},
                                             {"password", ""},
                                             {"language", "English"}});
  RpcResult address =
      opened.ok() ? wallet.Call("get_address", {{"account_index", 0}}) : opened;
  if (!address.ok() ||
      !address.result.value("address", nlohmann::json()).is_string()) {
    *error = "the funding wallet cannot be " +
             std::string(exists ? "opened" : "created") + ": " +
             address.message;
    return nullptr;
  }
  chain->funding_address_ = address.result["address"].get<std::string>();

  std::uint64_t height = InfoNumber(daemon.Call("get_info", nullptr), "height");
  if (height < kFirstHeight) {
    chain->Report("Making the local chain's first " +
                  std::to_string(kFirstHeight) + " blocks");
    while (height < kFirstHeight) {
      std::uint64_t batch = std::min(kFirstBatch, kFirstHeight - height);
      if (!chain->MakeBlocks(batch)) {
        *error = "the daemon made no blocks";
        return nullptr;
      }
      height = InfoNumber(daemon.Call("get_info", nullptr), "height");
      chain->Report("Local chain: block " + std::to_string(height) + " of " +
                    std::to_string(kFirstHeight));
    }
  }
  chain->thread_ = std::thread([c = chain.get()] { c->Loop(); });
  return chain;
}

LocalChain::~LocalChain() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (funding_) funding_->Close();
}

void LocalChain::Welcome(const std::string& address) {
  if (options_.start_coins == 0) return;  // nothing to hand out
  {
    std::lock_guard<std::mutex> lock(mu_);
    welcomes_.push_back(address);
  }
  cv_.notify_all();
}

bool LocalChain::MakeBlocks(std::uint64_t count) {
  // generateblocks, never start_mining: the miner took gigabytes.
  RpcResult r = daemon_.rpc().CallWithin(
      "generateblocks",
      {{"amount_of_blocks", count}, {"wallet_address", funding_address_}},
      kMiningBound);
  return r.ok();
}

LocalChain::Funding LocalChain::Fund(const std::string& address) {
  JsonRpcClient& wallet = funding_->rpc();
  wallet.CallWithin("refresh", nullptr, kTransferBound);
  RpcResult sent = wallet.CallWithin(
      "transfer",
      {{"destinations",
        {{{"amount", options_.start_coins}, {"address", address}}}},
       {"priority", 0}},
      kTransferBound);
  if (sent.ok()) return Funding::kSent;
  if (sent.kind == RpcResult::Kind::kNoAnswer) return Funding::kNoAnswer;
  if (sent.code == -2) {
    Report("Start coins not sent: the wallet RPC refused the address");
    return Funding::kGiveUp;
  }
  return Funding::kLacksCoins;
}

void LocalChain::Loop() {
  // Blocks still to make so that received coins unlock: after a start too,
  // since coins received before a stop wait for blocks that nothing else
  // would make until the next payment.
  int owed = kUnlockBlocks;
  int attempts = 0;  // for the first queued address
  Clock::time_point next_block = Clock::now() + options_.block_interval;
  Clock::time_point fund_at = Clock::now();
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    Clock::time_point wake = next_block;
    if (!welcomes_.empty() && fund_at < wake) wake = fund_at;
    if (Clock::now() < wake) {
      cv_.wait_until(lock, wake);
      continue;  // a welcome, the stop, or the time: look again
    }
    if (!welcomes_.empty() && Clock::now() >= fund_at) {
      std::string address = welcomes_.front();
      lock.unlock();
      Funding f = Fund(address);
      const bool retry = f == Funding::kLacksCoins || f == Funding::kNoAnswer;
      if (retry && ++attempts < kFundingAttempts) {
        // More blocks unlock older coins and change; try again a block later.
        if (f == Funding::kLacksCoins) MakeBlocks(kTopUpBlocks);
        fund_at = Clock::now() + options_.block_interval;
        lock.lock();
        continue;
      }
      if (retry) {
        Report(f == Funding::kNoAnswer
                   ? "Start coins not sent: the funding wallet does not answer"
                   : "Start coins not sent: the funding wallet is short");
      }
      if (f == Funding::kSent) owed = kUnlockBlocks;
      attempts = 0;
      lock.lock();
      welcomes_.pop_front();
      continue;
    }
    next_block = Clock::now() + options_.block_interval;
    lock.unlock();
    if (InfoNumber(daemon_.Call("get_info", nullptr), "tx_pool_size") > 0)
      owed = kUnlockBlocks;
    if (owed > 0 && MakeBlocks(1)) --owed;
    lock.lock();
  }
}

void LocalChain::Report(const std::string& message) {
  if (options_.progress) options_.progress(message);
}

}  // namespace kestran::service
