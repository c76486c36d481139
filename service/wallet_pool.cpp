#include "service/wallet_pool.h"

#include <openssl/evp.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace kestran::service {
namespace {

using Clock = std::chrono::steady_clock;

// How often the idle wallets are looked for.
constexpr std::chrono::seconds kIdleCheck(2);
// How often an open wallet is stored while it is open.
constexpr std::chrono::seconds kStoreEvery(180);
constexpr std::chrono::seconds kStoreBound(60);
// How long a call waits for a wallet that another call is using: a balance
// refresh behind a payment that waits on a slow network is refused, not
// queued for minutes.
constexpr std::chrono::seconds kWalletWait(15);
// How many calls may wait for one wallet besides the one using it: a page
// asks every 10 s, so behind a stalled wallet further calls are refused at
// once instead of each holding a server thread for kWalletWait.
constexpr int kWaitingCalls = 4;

// A wallet stays open between calls, so a later call's password is compared
// with the one it was opened with: a digest, so that the pool keeps no
// password in the clear.
std::string PasswordDigest(const std::string& password) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(password.data(), password.size(), md, &len, EVP_sha256(),
                 nullptr) != 1) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(md), len);
}

}  // namespace

struct WalletPool::Slot {
  std::timed_mutex call_mu;  // held by the one call (or close) using the wallet
  // Guarded by call_mu:
  std::unique_ptr<WalletProcess> process;
  std::string password_digest;
  // Guarded by the pool's mu_:
  int users = 0;  // calls and closes holding or waiting for call_mu
  bool has_process = false;
  Clock::time_point last_used = Clock::now();
  Clock::time_point last_stored = Clock::now();
};

WalletPool::WalletPool(WalletProcessSettings settings, int max_wallets,
                       std::chrono::seconds idle)
    : settings_(std::move(settings)),
      max_wallets_(max_wallets < 1 ? 1 : max_wallets),
      idle_(idle),
      idle_thread_([this] { CloseIdleLoop(); }) {}

WalletPool::~WalletPool() {
  std::vector<std::pair<std::string, std::shared_ptr<Slot>>> all;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    for (auto& [name, slot] : slots_) {
      ++slot->users;
      all.emplace_back(name, slot);
    }
  }
  stop_cv_.notify_all();
  idle_thread_.join();
  // Each close is bounded; together they take as long as the slowest.
  std::vector<std::thread> closers;
  for (auto& [name, slot] : all) {
    closers.emplace_back([this, n = name, s = slot] { CloseSlot(n, s); });
  }
  for (std::thread& t : closers) t.join();
}

RpcResult WalletPool::WithWallet(const std::string& name,
                                 const std::string& password, const Body& fn,
                                 bool again_if_died) {
  return Run(name, password, nullptr, fn, again_if_died);
}

RpcResult WalletPool::CreateWallet(const std::string& name,
                                   const std::string& password,
                                   const Body& make, const Body& fn) {
  return Run(name, password, &make, fn, /*again_if_died=*/false);
}

void WalletPool::Close(const std::string& name) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = slots_.find(name);
    if (it == slots_.end()) return;
    slot = it->second;
    ++slot->users;
  }
  CloseSlot(name, slot);
}

int WalletPool::OpenCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return open_count_;
}

RpcResult WalletPool::Run(const std::string& name, const std::string& password,
                          const Body* make, const Body& fn,
                          bool again_if_died) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return RpcResult::NoAnswer("the service is stopping");
    std::shared_ptr<Slot>& entry = slots_[name];
    if (!entry) entry = std::make_shared<Slot>();
    if (entry->users > kWaitingCalls) return RpcResult::Busy();
    slot = entry;
    ++slot->users;  // from here on no one closes it under us
  }
  RpcResult result = RpcResult::Busy();
  {
    std::unique_lock<std::timed_mutex> call(slot->call_mu, std::defer_lock);
    if (call.try_lock_for(kWalletWait)) {
      const bool was_open = slot->process != nullptr;
      result = OpenLocked(*slot, name, password, make);
      if (result.ok()) result = fn(slot->process->rpc());
      // A wallet made here whose first look failed is no wallet anyone
      // holds: its process ends (and its maker removes its files).
      if (make != nullptr && !was_open && !result.ok() && slot->process)
        DropProcessLocked(*slot, /*abandon=*/false);
      // A call with no answer: a process that died, or one that no longer
      // answers even a quick call, is ended; the next call starts another.
      if (result.kind == RpcResult::Kind::kNoAnswer && slot->process &&
          !slot->process->Answers()) {
        const bool died = !slot->process->Running();
        DropProcessLocked(*slot, /*abandon=*/true);
        // It died between its last call and this one: a read is asked of a
        // new process rather than failed.
        if (died && again_if_died) {
          std::fprintf(stderr,
                       "kestran-service: a wallet RPC had ended; starting "
                       "another\n");
          result = OpenLocked(*slot, name, password, make);
          if (result.ok()) result = fn(slot->process->rpc());
        }
      }
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  --slot->users;
  slot->last_used = Clock::now();
  if (slot->users == 0 && !slot->has_process) {
    auto it = slots_.find(name);
    if (it != slots_.end() && it->second == slot) slots_.erase(it);
  }
  return result;
}

RpcResult WalletPool::OpenLocked(Slot& slot, const std::string& name,
                                 const std::string& password,
                                 const Body* make) {
  if (slot.process && !slot.process->Running()) {
    std::fprintf(stderr,
                 "kestran-service: a wallet RPC had ended; starting another\n");
    DropProcessLocked(slot, /*abandon=*/true);
  }
  if (slot.process) {
    if (make != nullptr)
      return RpcResult::Error(-1, "a wallet of this name is open");
    if (slot.password_digest == PasswordDigest(password))
      return RpcResult::Answer({});
    // Another password than the one it was opened with: reopen it so that
    // the wallet RPC itself judges the password.
    DropProcessLocked(slot, /*abandon=*/false);
  }
  std::string error;
  if (!MakeRoom(&error)) return RpcResult::NoAnswer(error);
  std::unique_ptr<WalletProcess> process =
      WalletProcess::Start(settings_, name, &error);
  RpcResult opened = RpcResult::NoAnswer(error);
  if (process) {
    opened = make != nullptr
                 ? (*make)(process->rpc())
                 : process->rpc().Call("open_wallet", {{"filename", name},
                                                       {"password", password}});
  }
  if (!opened.ok()) {
    process.reset();  // it holds no wallet: nothing to store, it just ends
    std::lock_guard<std::mutex> lock(mu_);
    --open_count_;
    return opened;
  }
  if (settings_.refresh_seconds > 0) {
    // A period of its own; on failure Monero's own period stays.
    process->rpc().Call(
        "auto_refresh",
        {{"enable", true}, {"period", settings_.refresh_seconds}});
  }
  std::lock_guard<std::mutex> lock(mu_);
  slot.process = std::move(process);
  slot.password_digest = PasswordDigest(password);
  slot.has_process = true;
  return opened;
}

void WalletPool::DropProcessLocked(Slot& slot, bool abandon) {
  if (!slot.process) return;
  if (abandon) {
    slot.process->Abandon();
  } else {
    slot.process->Close();
  }
  slot.process.reset();
  std::lock_guard<std::mutex> lock(mu_);
  slot.has_process = false;
  --open_count_;
}

// Reserves a place for one more process, closing the wallet unused longest
// when the cap is reached. The caller holds its own slot's call_mu, which
// is never chosen: its users count is above zero.
bool WalletPool::MakeRoom(std::string* error) {
  std::unique_lock<std::mutex> lock(mu_);
  while (open_count_ >= max_wallets_) {
    std::string victim_name;
    std::shared_ptr<Slot> victim;
    for (auto& [name, slot] : slots_) {
      if (slot->users == 0 && slot->has_process &&
          (!victim || slot->last_used < victim->last_used)) {
        victim_name = name;
        victim = slot;
      }
    }
    if (!victim) {
      *error = "every wallet process is busy; try again shortly";
      return false;
    }
    ++victim->users;
    lock.unlock();
    CloseSlot(victim_name, victim);
    lock.lock();
  }
  ++open_count_;
  return true;
}

// Closes `slot`'s wallet; the caller has counted itself among its users.
void WalletPool::CloseSlot(const std::string& name,
                           const std::shared_ptr<Slot>& slot) {
  std::unique_ptr<WalletProcess> process;
  {
    std::lock_guard<std::timed_mutex> call(slot->call_mu);
    process = std::move(slot->process);
    if (process) process->Close();
  }
  std::lock_guard<std::mutex> lock(mu_);
  --slot->users;
  if (process) {
    slot->has_process = false;
    --open_count_;
  }
  if (slot->users == 0) {
    auto it = slots_.find(name);
    if (it != slots_.end() && it->second == slot) slots_.erase(it);
  }
}

// Stores `slot`'s wallet; the caller has counted itself among its users.
void WalletPool::StoreSlot(const std::string& name,
                           const std::shared_ptr<Slot>& slot) {
  {
    std::unique_lock<std::timed_mutex> call(slot->call_mu, std::try_to_lock);
    // A wallet in use is stored after its call instead; a payment stores it.
    if (call.owns_lock() && slot->process && slot->process->Running())
      slot->process->rpc().CallWithin("store", nullptr, kStoreBound);
  }
  std::lock_guard<std::mutex> lock(mu_);
  slot->last_stored = Clock::now();
  --slot->users;
  if (slot->users == 0 && !slot->has_process) {
    auto it = slots_.find(name);
    if (it != slots_.end() && it->second == slot) slots_.erase(it);
  }
}

void WalletPool::CloseIdleLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    stop_cv_.wait_for(lock, kIdleCheck);
    if (stopping_) break;
    std::vector<std::pair<std::string, std::shared_ptr<Slot>>> idle;
    std::vector<std::pair<std::string, std::shared_ptr<Slot>>> unstored;
    const Clock::time_point now = Clock::now();
    for (auto& [name, slot] : slots_) {
      if (slot->users != 0 || !slot->has_process) continue;
      if (now - slot->last_used >= idle_) {
        ++slot->users;
        idle.emplace_back(name, slot);
      } else if (now - slot->last_stored >= kStoreEvery) {
        ++slot->users;
        unstored.emplace_back(name, slot);
      }
    }
    lock.unlock();
    for (auto& [name, slot] : idle) CloseSlot(name, slot);
    for (auto& [name, slot] : unstored) StoreSlot(name, slot);
    lock.lock();
  }
}

}  // namespace kestran::service
