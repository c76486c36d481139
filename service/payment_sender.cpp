#include "service/payment_sender.h"

#include <cstdio>
#include <utility>

#include "service/amount.h"
#include "service/crypto.h"
#include "service/payment_refusals.h"
#include "service/rpc_mapping.h"

namespace kestran::service {
namespace {

using nlohmann::json;

// Monero's wallet RPC: a txid the wallet does not know.
constexpr int kTxNotFound = -8;

// The made transactions of a `transfer` or `sweep_all` result:
// {txids, amounts, fees, relay} (relay: the metadata that relay_tx takes),
// or std::nullopt when the result lacks them.
std::optional<json> MadeFrom(const json& result, bool all) {
  json made = {{"txids", json::array()},
               {"amounts", json::array()},
               {"fees", json::array()},
               {"relay", json::array()}};
  const auto add = [&](const json& txid, const json& amount, const json& fee,
                       const json& relay) {
    if (!txid.is_string() || txid.get<std::string>().size() != 64 ||
        !relay.is_string() || relay.get<std::string>().empty() ||
        !ReadUint(json{{"a", amount}}, "a") || !ReadUint(json{{"f", fee}}, "f"))
      return false;
    made["txids"].push_back(txid);
    made["amounts"].push_back(amount);
    made["fees"].push_back(fee);
    made["relay"].push_back(relay);
    return true;
  };
  if (!result.is_object()) return std::nullopt;
  if (!all) {
    if (!add(result.value("tx_hash", json()), result.value("amount", json()),
             result.value("fee", json()), result.value("tx_metadata", json())))
      return std::nullopt;
    return made;
  }
  const json txids = result.value("tx_hash_list", json::array());
  const json amounts = result.value("amount_list", json::array());
  const json fees = result.value("fee_list", json::array());
  const json relay = result.value("tx_metadata_list", json::array());
  if (!txids.is_array() || txids.empty() || !amounts.is_array() ||
      !fees.is_array() || !relay.is_array() || amounts.size() != txids.size() ||
      fees.size() != txids.size() || relay.size() != txids.size())
    return std::nullopt;
  for (std::size_t i = 0; i < txids.size(); ++i) {
    if (!add(txids[i], amounts[i], fees[i], relay[i])) return std::nullopt;
  }
  return made;
}

// The answer for the first `count` transactions of `made`, all relayed.
ApiAnswer SentAnswer(const json& made, std::size_t count) {
  std::uint64_t amount = 0;
  std::uint64_t fee = 0;
  json txids = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    amount += made["amounts"][i].get<std::uint64_t>();
    fee += made["fees"][i].get<std::uint64_t>();
    txids.push_back(made["txids"][i]);
  }
  return Ok({{"amount", FormatAmount(amount)},
             {"fee", FormatAmount(fee)},
             {"txid", txids[0]},
             {"txids", txids},
             {"status", "pending"}});
}

// Relays made[relayed..] in order, counting each that went; stops at the
// first that did not and gives its result.
RpcResult RelayFrom(RpcEndpoint& wallet, const json& made, std::size_t* relayed,
                    std::chrono::seconds limit) {
  for (; *relayed < made["txids"].size(); ++*relayed) {
    RpcResult sent = wallet.CallWithin(
        "relay_tx", {{"hex", made["relay"][*relayed]}}, limit);
    if (!sent.ok()) return sent;
  }
  return RpcResult::Answer(json::object());
}

// Stores the wallet file after a payment: its transaction keys (the proofs
// of payment) survive a crash from here on.
void StoreAfterPayment(RpcEndpoint& wallet) {
  const RpcResult stored = wallet.Call("store", json::object());
  if (!stored.ok()) {
    std::fprintf(stderr,
                 "kestran-service: a wallet was not stored after a payment: "
                 "%s\n",
                 stored.message.c_str());
  }
}

bool IsDoubleSpend(const RpcResult& result) {
  return result.kind == RpcResult::Kind::kRpcError &&
         (result.message.find("double spend") != std::string::npos ||
          result.message.find("key image") != std::string::npos);
}

ApiAnswer CouldNotRecord() {
  ApiAnswer answer = ErrorAnswer(
      500,
      "The wallet service could not record this payment. Nothing was sent.");
  answer.body["outcome"] = "not_sent";
  return answer;
}

}  // namespace

struct PaymentSender::Job {
  SessionStore::Session session;
  PaymentRequest request;
  std::string key;
  std::string id;  // wallet and key
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;  // guarded by mu: it holds its wallet
  bool done = false;     // guarded by mu
  ApiAnswer answer;      // guarded by mu

  void Start() {
    {
      std::lock_guard<std::mutex> lock(mu);
      started = true;
    }
    cv.notify_all();
  }
};

std::string PaymentRequest::Canonical() const {
  return json{{"address", address},
              {"amount", all ? 0 : amount},
              {"priority", priority},
              {"all", all}}
      .dump();
}

bool PaymentSender::IsPaymentKey(const std::string& key) {
  if (key.size() < 16 || key.size() > 64) return false;
  for (const char c : key) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                    (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

PaymentSender::PaymentSender(WalletBackend& backend, PaymentLedger& ledger,
                             FeeSource fees, PaymentSenderOptions options)
    : backend_(backend),
      ledger_(ledger),
      fees_(std::move(fees)),
      options_(options) {}

PaymentSender::~PaymentSender() {
  std::vector<std::shared_ptr<Job>> all;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& [id, job] : running_) all.push_back(job);
    all.insert(all.end(), finished_.begin(), finished_.end());
    running_.clear();
    finished_.clear();
  }
  for (auto& job : all) {
    if (job->thread.joinable()) job->thread.join();
  }
}

void PaymentSender::ReapFinished() {
  for (auto& job : finished_) {
    if (job->thread.joinable()) job->thread.join();
  }
  finished_.clear();
}

ApiAnswer PaymentSender::Send(const SessionStore::Session& session,
                              const PaymentRequest& request,
                              const std::optional<std::string>& given_key) {
  std::string key;
  if (given_key) {
    key = *given_key;
  } else {
    const auto bytes = RandomBytes(16);
    if (!bytes) return CouldNotRecord();
    key = "own-" + HexEncode(*bytes);
  }
  std::shared_ptr<Job> job;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ReapFinished();
    const std::string id = session.wallet_id + "/" + key;
    const auto it = running_.find(id);
    if (it != running_.end()) {
      job = it->second;
      if (job->request.Canonical() != request.Canonical()) {
        ApiAnswer conflict = ErrorAnswer(
            422, "This payment key was already used for another payment.");
        conflict.body["outcome"] = "not_sent";
        return conflict;
      }
    } else {
      PaymentLedger::Entry entry;
      switch (ledger_.Begin(session.wallet_id, key, request.Canonical(),
                            session.wallet_password, &entry)) {
        case PaymentLedger::Begun::kConflict: {
          ApiAnswer conflict = ErrorAnswer(
              422, "This payment key was already used for another payment.");
          conflict.body["outcome"] = "not_sent";
          return conflict;
        }
        case PaymentLedger::Begun::kFailed:
          return CouldNotRecord();
        case PaymentLedger::Begun::kExisting:
          if (entry.state == PaymentLedger::State::kDone) {
            ApiAnswer again = entry.answer;
            again.headers["Idempotency-Replayed"] = "true";
            return again;
          }
          // "making" with no payment running here: the service stopped while
          // making it, before anything could be relayed; it is made anew.
          // "made": settled below.
          break;
        case PaymentLedger::Begun::kNew:
          break;
      }
      job = std::make_shared<Job>();
      job->session = session;
      job->request = request;
      job->key = key;
      job->id = id;
      running_[id] = job;
      job->thread = std::thread([this, job, entry] { Run(job, entry); });
    }
  }
  // The wait for the answer counts from when the payment has its wallet: a
  // payment still waiting for it has sent nothing, and is refused as busy
  // within a bound (the wallet pool's) if it never gets it.
  std::unique_lock<std::mutex> wait(job->mu);
  job->cv.wait_for(wait, options_.wallet_wait,
                   [&] { return job->started || job->done; });
  if (!job->cv.wait_for(wait, options_.answer_wait, [&] { return job->done; }))
    return OutcomeUnknown();
  return job->answer;
}

void PaymentSender::Run(const std::shared_ptr<Job>& job,
                        PaymentLedger::Entry entry) {
  const ApiAnswer answer = entry.state == PaymentLedger::State::kMade
                               ? Settle(*job, entry.made)
                               : Make(*job);
  {
    // Out of the running ones first: a request that comes after this one's
    // answer finds the outcome in the ledger, not a payment on its way.
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = running_.find(job->id);
    if (it != running_.end() && it->second == job) running_.erase(it);
    finished_.push_back(job);
  }
  {
    std::lock_guard<std::mutex> lock(job->mu);
    job->answer = answer;
    job->done = true;
  }
  job->cv.notify_all();
}

ApiAnswer PaymentSender::Make(Job& job) {
  const PaymentRequest& request = job.request;
  const SessionStore::Session& session = job.session;
  RefusalContext context;
  if (const auto fees = fees_ ? fees_() : std::nullopt)
    context.fee = fees->ForPriority(request.priority);
  std::optional<json> made;
  bool recorded = false;
  bool spent_elsewhere = false;
  std::size_t relayed = 0;
  const RpcResult result = backend_.WithWallet(
      session.wallet_id, session.wallet_password,
      [&](RpcEndpoint& wallet) -> RpcResult {
        job.Start();
        RpcResult check =
            wallet.Call("validate_address", {{"address", request.address}});
        if (!check.ok()) return check;
        if (!check.result.is_object() ||
            check.result.value("valid", false) != true)
          return RpcResult::Error(-2, "");
        RpcResult balance = wallet.Call("get_balance", {{"account_index", 0}});
        if (!balance.ok()) return balance;
        const auto total = ReadUint(balance.result, "balance");
        const auto unlocked = ReadUint(balance.result, "unlocked_balance");
        if (!total || !unlocked)
          return RpcResult::NoAnswer("get_balance gave no balances");
        context.locked = *total > *unlocked ? *total - *unlocked : 0;
        context.blocks_to_unlock =
            ReadUint(balance.result, "blocks_to_unlock").value_or(0);
        if (*unlocked == 0 || (!request.all && request.amount > *unlocked))
          return RpcResult::Error(-37, "");
        RpcResult tx =
            request.all ? wallet.CallWithin("sweep_all",
                                            {{"address", request.address},
                                             {"account_index", 0},
                                             {"subaddr_indices_all", true},
                                             {"priority", request.priority},
                                             {"do_not_relay", true},
                                             {"get_tx_metadata", true}},
                                            options_.rpc_limit)
                        : wallet.CallWithin(
                              "transfer",
                              {{"destinations",
                                json::array({{{"amount", request.amount},
                                              {"address", request.address}}})},
                               {"account_index", 0},
                               {"priority", request.priority},
                               {"do_not_relay", true},
                               {"get_tx_metadata", true}},
                              options_.rpc_limit);
        if (!tx.ok()) return tx;
        made = MadeFrom(tx.result, request.all);
        if (!made)
          return RpcResult::Error(
              -1, "the payment's answer lacked its transactions");
        // Nothing is relayed that is not on disk first.
        recorded = ledger_.Made(session.wallet_id, job.key, *made,
                                session.wallet_password);
        if (!recorded) return RpcResult::Answer(json::object());
        RpcResult sent = RelayFrom(wallet, *made, &relayed, options_.rpc_limit);
        if (relayed > 0) StoreAfterPayment(wallet);
        if (relayed == 0 && sent.kind == RpcResult::Kind::kRpcError) {
          // The daemon refused a payment made a moment ago from coins the
          // wallet held unspent ("Failed to commit tx.", no reason given):
          // another copy of this wallet (the same seed restored elsewhere)
          // may have spent them. The wallet learns which are gone, so that
          // the next payment is made from what is left; fewer coins unlocked
          // than before says that this was it.
          wallet.CallWithin("rescan_spent", json::object(), options_.rpc_limit);
          wallet.CallWithin("refresh", json::object(), options_.rpc_limit);
          const RpcResult now =
              wallet.Call("get_balance", {{"account_index", 0}});
          const auto after = now.ok() ? ReadUint(now.result, "unlocked_balance")
                                      : std::nullopt;
          spent_elsewhere =
              IsDoubleSpend(sent) || (after && *after < *unlocked);
        }
        return sent;
      });
  if (!made) {
    // Made without relaying, or not made at all: nothing left the wallet.
    ledger_.Forget(session.wallet_id, job.key);
    return PaymentRefusal(result, context);
  }
  if (!recorded) {
    ledger_.Forget(session.wallet_id, job.key);
    return CouldNotRecord();
  }
  if (!result.ok() && result.kind != RpcResult::Kind::kRpcError)
    return OutcomeUnknown();  // a relay with no answer: settled later
  if (relayed == 0) {
    // The daemon refused the transaction: it is not in its pool.
    ledger_.Forget(session.wallet_id, job.key);
    return spent_elsewhere ? SpentElsewhere() : PaymentRefusal(result, context);
  }
  const ApiAnswer answer = SentAnswer(*made, relayed);
  ledger_.Done(session.wallet_id, job.key, answer);
  return answer;
}

ApiAnswer PaymentSender::Settle(Job& job, const json& made) {
  const SessionStore::Session& session = job.session;
  std::size_t relayed = 0;
  const RpcResult result = backend_.WithWallet(
      session.wallet_id, session.wallet_password,
      [&](RpcEndpoint& wallet) -> RpcResult {
        job.Start();
        // Those the wallet knows went out; the first it does not know is
        // relayed again (the same transaction: it cannot pay twice), and
        // so are those after it.
        for (; relayed < made["txids"].size(); ++relayed) {
          RpcResult known = wallet.Call("get_transfer_by_txid",
                                        {{"txid", made["txids"][relayed]}});
          if (known.ok()) continue;
          if (known.kind != RpcResult::Kind::kRpcError ||
              known.code != kTxNotFound)
            return known;
          break;
        }
        RpcResult sent = RelayFrom(wallet, made, &relayed, options_.rpc_limit);
        if (!sent.ok() && sent.kind == RpcResult::Kind::kRpcError) {
          // Refused now, but an earlier relay may have gone through and been
          // mined: once the wallet has seen the chain, it knows.
          const RpcResult refreshed =
              wallet.CallWithin("refresh", json::object(), options_.rpc_limit);
          if (!refreshed.ok()) return refreshed;
          RpcResult known = wallet.Call("get_transfer_by_txid",
                                        {{"txid", made["txids"][relayed]}});
          if (known.ok()) {
            ++relayed;
            sent = RelayFrom(wallet, made, &relayed, options_.rpc_limit);
          } else if (known.kind != RpcResult::Kind::kRpcError) {
            return known;
          }
        }
        if (relayed > 0) StoreAfterPayment(wallet);
        return sent;
      });
  if (!result.ok() && result.kind != RpcResult::Kind::kRpcError)
    return OutcomeUnknown();
  if (relayed == 0) {
    ledger_.Forget(session.wallet_id, job.key);
    return PaymentRefusal(result, RefusalContext{});
  }
  const ApiAnswer answer = SentAnswer(made, relayed);
  ledger_.Done(session.wallet_id, job.key, answer);
  return answer;
}

}  // namespace kestran::service
