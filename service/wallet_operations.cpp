#include "service/wallet_operations.h"

#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "service/amount.h"
#include "service/chain_dates.h"
#include "service/crypto.h"
#include "service/rpc_mapping.h"

namespace kestran::service {
namespace {

using nlohmann::json;

constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxPassword = 1024;
constexpr std::size_t kSeedWords = 25;
constexpr std::size_t kMaxSeed = 1024;
constexpr std::size_t kMaxAddress = 256;
constexpr std::size_t kMaxLabel = 256;
constexpr std::size_t kMaxTransactions = 20;
constexpr auto kFeeLifetime = std::chrono::seconds(60);
// A block comes every two minutes; every page asks every 10 seconds.
constexpr auto kChainHeightLifetime = std::chrono::seconds(5);
// A payment's change unlocks 10 blocks after it: payments of the last blocks
// tell change from receipts among the locked outputs.
constexpr std::uint64_t kRecentBlocks = 30;
// A month's first block less a week: clocks and the user's memory of the
// month may be a little off; scanning a week more costs little.
constexpr std::int64_t kRestoreMargin = 7 * 86400;

// A text member of the request, or an error answer naming it.
std::optional<std::string> Text(const json& request, const char* name,
                                ApiAnswer* refusal) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_string()) {
    *refusal = ErrorAnswer(
        400, std::string("The request needs \"") + name + "\" as text");
    return std::nullopt;
  }
  return it->get<std::string>();
}

// The length of the white space character at the start of `text`, or 0:
// the page splits a seed on JavaScript's white space (\s), so the service
// splits on the same, the ideographic space U+3000 of the Japanese word list
// among them.
std::size_t WhiteSpaceAt(std::string_view text) {
  static const char* const kSpaces[] = {
      "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u00a0",
      "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
      "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029",
      "\u202f", "\u205f", "\u3000", "\ufeff"};
  for (const char* space : kSpaces) {
    const std::string_view s(space);
    if (text.substr(0, s.size()) == s) return s.size();
  }
  return 0;
}

// The seed's words in lower case, one space apart: the form Monero's word
// lists hold. Empty unless it is 25 words, or 24 (the checksum word left
// out, which Monero's restore takes as it does).
std::string NormalizeSeed(std::string_view seed) {
  std::vector<std::string> words;
  std::string word;
  while (!seed.empty() || !word.empty()) {
    const std::size_t space = seed.empty() ? 1 : WhiteSpaceAt(seed);
    if (space > 0) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      seed.remove_prefix(std::min(space, seed.size()));
      continue;
    }
    const char c = seed.front();
    word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    seed.remove_prefix(1);
  }
  if (words.size() != kSeedWords && words.size() != kSeedWords - 1) return {};
  std::string normalized;
  for (const auto& w : words) normalized += (normalized.empty() ? "" : " ") + w;
  return normalized;
}

// The text of a result member, or empty.
std::string ResultText(const json& result, const char* name) {
  const auto it = result.is_object() ? result.find(name) : result.end();
  return it != result.end() && it->is_string() ? it->get<std::string>()
                                               : std::string();
}

ApiAnswer Malformed(const char* call) {
  return ErrorAnswer(
      502, std::string("The wallet gave an unexpected answer to ") + call);
}

}  // namespace

WalletOperations::WalletOperations(WalletBackend& backend,
                                   SessionStore& sessions,
                                   PaymentLedger& payments,
                                   OperationsOptions options)
    : backend_(backend),
      sessions_(sessions),
      options_(std::move(options)),
      sender_(
          backend, payments,
          [this]() -> std::optional<FeeTable> {
            const auto rates = CachedFees();
            if (!rates) return std::nullopt;
            return rates->Ordinary();
          },
          options_.payments) {}

ApiAnswer WalletOperations::Create(const json& request) {
  ApiAnswer refusal;
  const auto password = Text(request, "password", &refusal);
  if (!password) return refusal;
  // The user's password does not protect the wallet file (a random secret
  // does, sealed under the session's token); it is checked only so that a
  // request the page could not have made is refused.
  if (password->size() < kMinPassword || password->size() > kMaxPassword) {
    return ErrorAnswer(400, "The password must have 8 to 1024 bytes");
  }
  return NewWallet(std::nullopt);
}

ApiAnswer WalletOperations::Restore(const json& request) {
  ApiAnswer refusal;
  const auto seed = Text(request, "seed", &refusal);
  if (!seed) return refusal;
  const auto password = Text(request, "password", &refusal);
  if (!password) return refusal;
  if (password->size() < kMinPassword || password->size() > kMaxPassword) {
    return ErrorAnswer(400, "The password must have 8 to 1024 bytes");
  }
  const std::string words =
      seed->size() <= kMaxSeed ? NormalizeSeed(*seed) : std::string();
  if (words.empty()) return ErrorAnswer(400, "The seed must be 24 or 25 words");
  WalletSeed restore{words, std::nullopt};
  const auto height = request.find("restore_height");
  const auto date = request.find("restore_date");
  if (height != request.end() && date != request.end()) {
    return ErrorAnswer(
        400, "The request may have a restore height or a date, not both");
  }
  if (height != request.end()) {
    restore.restore_height = ReadUint(request, "restore_height");
    if (!restore.restore_height) {
      return ErrorAnswer(400,
                         "The restore height must be a whole number of 0 or "
                         "more");
    }
  }
  if (date != request.end()) {
    const auto start =
        date->is_string() ? MonthStart(date->get<std::string>()) : std::nullopt;
    if (!start) {
      return ErrorAnswer(400,
                         "The restore date must be a month such as 2024-05, "
                         "from 2014 on");
    }
    restore.restore_height = HeightOfTime(*start - kRestoreMargin);
    if (!restore.restore_height) {
      return ErrorAnswer(503,
                         "The wallet service could not find that month on the "
                         "chain. Try again, or restore without a date.");
    }
  }
  return NewWallet(restore);
}

std::optional<std::uint64_t> WalletOperations::HeightOfTime(std::int64_t time) {
  const RpcResult info = backend_.CallDaemon("get_info", json::object());
  const auto top = info.ok() ? ReadUint(info.result, "height") : std::nullopt;
  if (!top || *top == 0) return std::nullopt;
  return HeightAtTime(
      time, *top - 1, [this](std::uint64_t h) -> std::optional<std::int64_t> {
        const RpcResult header =
            backend_.CallDaemon("get_block_header_by_height", {{"height", h}});
        if (!header.ok()) return std::nullopt;
        const auto t = ReadUint(
            header.result.value("block_header", json::object()), "timestamp");
        if (!t) return std::nullopt;
        return static_cast<std::int64_t>(*t);
      });
}

ApiAnswer WalletOperations::NewWallet(const std::optional<WalletSeed>& seed) {
  // A fresh file per wallet, named at random, protected by 256 random bits:
  // stronger than any typed password, and kept only sealed under the token.
  const auto name = RandomBytes(16);
  const auto secret = RandomBytes(32);
  if (!name || !secret)
    return ErrorAnswer(500, "The wallet service has no randomness");
  const std::string wallet_id = HexEncode(*name);
  const std::string wallet_password = HexEncode(*secret);
  std::string mnemonic;
  std::string address;
  const RpcResult made = backend_.CreateWallet(
      wallet_id, wallet_password, seed, [&](RpcEndpoint& wallet) -> RpcResult {
        if (!seed) {
          RpcResult key = wallet.Call("query_key", {{"key_type", "mnemonic"}});
          if (!key.ok()) return key;
          mnemonic = ResultText(key.result, "key");
        }
        RpcResult got = wallet.Call("get_address", {{"account_index", 0}});
        if (got.ok()) address = ResultText(got.result, "address");
        return got;
      });
  if (!made.ok()) return seed ? MapRestoreFailure(made) : MapRpcFailure(made);
  if (address.empty() || (!seed && NormalizeSeed(mnemonic).empty()))
    return Malformed("create");
  std::string error;
  const auto token = sessions_.Create(wallet_id, wallet_password, &error);
  if (!token)
    return ErrorAnswer(500, "The wallet service could not store the session");
  if (!seed) backend_.WelcomeNewWallet(address);
  json answer = {
      {"token", *token}, {"wallet_id", wallet_id}, {"address", address}};
  if (!seed) answer["seed"] = NormalizeSeed(mnemonic);
  return Ok(std::move(answer));
}

ApiAnswer WalletOperations::Balance(const Session& session) {
  json outputs;
  json recent;
  std::optional<std::uint64_t> height;
  std::optional<std::uint64_t> all_accounts;
  const RpcResult got = backend_.ReadWallet(
      session.wallet_id, session.wallet_password, [&](RpcEndpoint& wallet) {
        RpcResult balance = wallet.Call("get_balance", {{"account_index", 0}});
        if (!balance.ok()) return balance;
        // The rest is each a quick look into the wallet; a figure whose call
        // fails is left out of the answer rather than failing it.
        const RpcResult h = wallet.Call("get_height", json::object());
        if (h.ok()) height = ReadUint(h.result, "height");
        const RpcResult accounts = wallet.Call("get_accounts", json::object());
        if (accounts.ok())
          all_accounts = ReadUint(accounts.result, "total_balance");
        const RpcResult o =
            wallet.Call("incoming_transfers",
                        {{"transfer_type", "available"}, {"account_index", 0}});
        if (o.ok()) outputs = o.result;
        // Own payments of the last blocks (whose change is locked) and
        // payments still in the pool.
        const std::uint64_t h_now = height.value_or(0);
        const RpcResult t = wallet.Call(
            "get_transfers",
            {{"out", true},
             {"pending", true},
             {"pool", true},
             {"filter_by_height", true},
             {"min_height", h_now > kRecentBlocks ? h_now - kRecentBlocks : 0},
             {"account_index", 0}});
        if (t.ok()) recent = t.result;
        return balance;
      });
  if (!got.ok()) return MapRpcFailure(got);
  const auto rates = CachedFees();
  const std::uint64_t unlocked_outputs = UnlockedOutputs(outputs);
  std::optional<FeeTable> send_all;
  if (rates && unlocked_outputs > 0)
    send_all = rates->SendingAll(unlocked_outputs);
  auto answer = BalanceAnswer(
      got.result,
      rates ? std::optional<FeeTable>(rates->Ordinary()) : std::nullopt,
      send_all, options_.price_atomic, options_.price_usd);
  if (!answer) return Malformed("get_balance");
  if (const auto pending = IncomingPending(outputs, recent))
    (*answer)["pending"] = FormatAmount(*pending);
  const std::uint64_t own = ReadUint(got.result, "balance").value_or(0);
  if (all_accounts && *all_accounts > own)
    (*answer)["other_accounts"] = FormatAmount(*all_accounts - own);
  if (height) {
    (*answer)["height"] = *height;
    if (const auto chain = CachedChainHeight())
      (*answer)["daemon_height"] = std::max(*chain, *height);
  }
  return Ok(std::move(*answer));
}

std::optional<std::uint64_t> WalletOperations::CachedChainHeight() {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(fee_mutex_);
    if (chain_height_ && now - chain_height_time_ < kChainHeightLifetime)
      return chain_height_;
  }
  const RpcResult info = backend_.CallDaemon("get_info", json::object());
  std::optional<std::uint64_t> height;
  if (info.ok()) {
    // While the daemon itself catches up, the chain is as high as it knows.
    height = std::max(ReadUint(info.result, "height").value_or(0),
                      ReadUint(info.result, "target_height").value_or(0));
  }
  std::lock_guard<std::mutex> lock(fee_mutex_);
  if (height && *height > 0) {
    chain_height_ = height;
    chain_height_time_ = now;
  }
  return chain_height_;
}

std::optional<FeeRates> WalletOperations::CachedFees() {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(fee_mutex_);
    if (fee_ && now - fee_time_ < kFeeLifetime) return fee_;
  }
  // Asked without the lock: a slow daemon holds up only this request.
  const RpcResult estimate =
      backend_.CallDaemon("get_fee_estimate", json::object());
  const auto fees =
      estimate.ok() ? ReadFeeRates(estimate.result) : std::nullopt;
  std::lock_guard<std::mutex> lock(fee_mutex_);
  if (fees) {
    fee_ = fees;
    fee_time_ = now;
  }
  return fee_;  // a failed call leaves the last estimate, which beats none
}

ApiAnswer WalletOperations::Address(const Session& session) {
  const RpcResult got = backend_.ReadWallet(
      session.wallet_id, session.wallet_password, [](RpcEndpoint& wallet) {
        return wallet.Call("get_address", {{"account_index", 0}});
      });
  if (!got.ok()) return MapRpcFailure(got);
  const std::string address = ResultText(got.result, "address");
  return address.empty() ? Malformed("get_address")
                         : Ok({{"address", address}});
}

ApiAnswer WalletOperations::GenerateAddress(const Session& session,
                                            const json& request) {
  ApiAnswer refusal;
  const auto label = Text(request, "label", &refusal);
  if (!label) return refusal;
  if (label->size() > kMaxLabel)
    return ErrorAnswer(400, "The label is too long");
  const RpcResult made = backend_.WithWallet(
      session.wallet_id, session.wallet_password, [&](RpcEndpoint& wallet) {
        return wallet.Call("create_address",
                           {{"account_index", 0}, {"label", *label}});
      });
  if (!made.ok()) return MapRpcFailure(made);
  const std::string address = ResultText(made.result, "address");
  return address.empty() ? Malformed("create_address")
                         : Ok({{"address", address}});
}

ApiAnswer WalletOperations::Transactions(
    const Session& session, const std::optional<std::string>& limit_text) {
  std::size_t limit = kMaxTransactions;
  if (limit_text) {
    std::size_t value = 0;
    for (const char c : *limit_text) {
      if (c < '0' || c > '9') {
        value = 0;
        break;
      }
      // Anything above the cap is the cap; the loop never overflows.
      value = std::min<std::size_t>(
          value * 10 + static_cast<std::size_t>(c - '0'), 1000);
    }
    if (value == 0)
      return ErrorAnswer(400, "The limit must be a whole number from 1 to 20");
    limit = std::min(value, kMaxTransactions);
  }
  std::set<std::string> own;
  const RpcResult got = backend_.ReadWallet(
      session.wallet_id, session.wallet_password, [&](RpcEndpoint& wallet) {
        // The wallet's own addresses: a payment to one of them is to oneself.
        const RpcResult addresses =
            wallet.Call("get_address", {{"account_index", 0}});
        if (addresses.ok()) {
          for (const json& a :
               addresses.result.value("addresses", json::array())) {
            if (a.is_object()) own.insert(a.value("address", ""));
          }
        }
        return wallet.Call("get_transfers", {{"in", true},
                                             {"out", true},
                                             {"pending", true},
                                             {"failed", true},
                                             {"pool", true},
                                             {"account_index", 0}});
      });
  if (!got.ok()) return MapRpcFailure(got);
  return Ok(TransactionsAnswer(got.result, limit, own));
}

ApiAnswer WalletOperations::Send(const Session& session, const json& request,
                                 const std::optional<std::string>& key) {
  // Every refusal here is before anything was sent.
  const auto refuse = [](ApiAnswer answer) {
    answer.body["outcome"] = "not_sent";
    return answer;
  };
  if (key && !PaymentSender::IsPaymentKey(*key)) {
    return refuse(ErrorAnswer(
        400,
        "The Idempotency-Key must be 16 to 64 letters, digits, '-' or '_'"));
  }
  PaymentRequest payment;
  const auto all = request.find("all");
  if (all != request.end() && !all->is_boolean())
    return refuse(
        ErrorAnswer(400, "The request's \"all\" must be true or false"));
  payment.all = all != request.end() && all->get<bool>();
  ApiAnswer refusal;
  const auto address = Text(request, "address", &refusal);
  const bool needs_amount = !payment.all || request.contains("amount");
  const auto amount_text = address && needs_amount
                               ? Text(request, "amount", &refusal)
                               : std::optional<std::string>("");
  const auto priority_text = address && amount_text
                                 ? Text(request, "priority", &refusal)
                                 : std::nullopt;
  if (!priority_text) return refuse(refusal);
  // Monero's wallet takes any priority number without complaint; only the
  // three that the page offers are let through.
  if (*priority_text == "low")
    payment.priority = 1;
  else if (*priority_text == "medium")
    payment.priority = 2;
  else if (*priority_text == "high")
    payment.priority = 3;
  else
    return refuse(ErrorAnswer(400, "The priority must be low, medium or high"));
  if (address->empty() || address->size() > kMaxAddress)
    return refuse(ErrorAnswer(400, "Invalid address"));
  payment.address = *address;
  if (!payment.all) {
    std::string amount_error;
    const auto amount = ParseAmount(*amount_text, &amount_error);
    if (!amount) return refuse(ErrorAnswer(400, amount_error));
    if (*amount == 0)
      return refuse(ErrorAnswer(400, "The amount must be above 0"));
    payment.amount = *amount;
  }
  return sender_.Send(session, payment, key);
}

ApiAnswer WalletOperations::Transaction(const Session& session,
                                        const std::string& txid) {
  if (txid.size() != 64 || !HexDecode(txid))
    return ErrorAnswer(400, "The txid must be 64 hexadecimal digits");
  json details;
  const RpcResult got = backend_.ReadWallet(
      session.wallet_id, session.wallet_password, [&](RpcEndpoint& wallet) {
        RpcResult transfer =
            wallet.Call("get_transfer_by_txid", {{"txid", txid}});
        if (!transfer.ok()) return transfer;
        const json& t = transfer.result.value("transfer", json::object());
        const std::string type = t.value("type", "");
        details = {
            {"txid", txid},
            {"type", type == "in" || type == "pool" ? "receive" : "send"},
            {"amount", FormatAmount(ReadUint(t, "amount").value_or(0))},
            {"fee", FormatAmount(ReadUint(t, "fee").value_or(0))},
            {"height", ReadUint(t, "height").value_or(0)},
            {"confirmations", ReadUint(t, "confirmations").value_or(0)}};
        if (type == "out" || type == "pending") {
          RpcResult key = wallet.Call("get_tx_key", {{"txid", txid}});
          if (key.ok()) details["tx_key"] = ResultText(key.result, "tx_key");
        }
        return transfer;
      });
  if (!got.ok()) {
    if (got.kind == RpcResult::Kind::kRpcError && got.code == -8)
      return ErrorAnswer(404, "This wallet has no such transaction");
    return MapRpcFailure(got);
  }
  return Ok(std::move(details));
}

ApiAnswer WalletOperations::SwapCoins() { return Ok(json::array()); }

ApiAnswer WalletOperations::SwapCreate() {
  // 4xx, not 5xx: after a server error the page warns that a swap may have
  // been made, and here none ever is.
  return ErrorAnswer(422, "This wallet service offers no swaps");
}

}  // namespace kestran::service
