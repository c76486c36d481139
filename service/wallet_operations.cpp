#include "service/wallet_operations.h"

#include <string_view>
#include <utility>
#include <vector>

#include "service/amount.h"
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

// The length of the white space that starts at `text[i]`, or 0: the page
// splits a seed on JavaScript's white space (\s), so the service splits on
// the same, the wide space U+3000 that Japanese keyboards type included.
std::size_t SpaceAt(const std::string& text, std::size_t i) {
  static constexpr const char* kWide[] = {
      "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
      "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
      "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff"};
  if (std::string_view(" \t\n\v\f\r").find(text[i]) != std::string_view::npos)
    return 1;
  for (const std::string_view wide : kWide) {
    if (text.compare(i, wide.size(), wide) == 0) return wide.size();
  }
  return 0;
}

// The seed's words in lower case, one space apart: the form Monero's word
// lists hold. Empty when it is not 25 words.
std::string NormalizeSeed(const std::string& seed) {
  std::vector<std::string> words;
  std::string word;
  const std::string text = seed + ' ';
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t space = SpaceAt(text, i); space > 0) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      i += space;
      continue;
    }
    const char c = text[i++];
    word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (words.size() != kSeedWords) return {};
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
  if (words.empty()) return ErrorAnswer(400, "The seed must be 25 words");
  return NewWallet(words);
}

ApiAnswer WalletOperations::NewWallet(const std::optional<std::string>& seed) {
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
  std::optional<std::uint64_t> unlocked_outputs;
  const RpcResult got = backend_.WithWallet(
      session.wallet_id, session.wallet_password, [&](RpcEndpoint& wallet) {
        RpcResult balance = wallet.Call("get_balance", {{"account_index", 0}});
        if (!balance.ok()) return balance;
        // How many outputs sending everything would spend: its fee grows
        // with each.
        const RpcResult outputs =
            wallet.Call("incoming_transfers",
                        {{"transfer_type", "available"}, {"account_index", 0}});
        if (outputs.ok()) {
          std::uint64_t count = 0;
          for (const json& t :
               outputs.result.value("transfers", json::array())) {
            count += t.is_object() && t.value("unlocked", false) &&
                     !t.value("frozen", false);
          }
          unlocked_outputs = count;
        }
        return balance;
      });
  if (!got.ok()) return MapRpcFailure(got);
  const auto rates = CachedFees();
  std::optional<FeeTable> send_all;
  if (rates && unlocked_outputs && *unlocked_outputs > 0)
    send_all = rates->SendingAll(*unlocked_outputs);
  auto answer = BalanceAnswer(
      got.result,
      rates ? std::optional<FeeTable>(rates->Ordinary()) : std::nullopt,
      send_all, options_.price_atomic, options_.price_usd);
  return answer ? Ok(std::move(*answer)) : Malformed("get_balance");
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
  const RpcResult got = backend_.WithWallet(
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
  const RpcResult got = backend_.WithWallet(
      session.wallet_id, session.wallet_password, [](RpcEndpoint& wallet) {
        return wallet.Call("get_transfers", {{"in", true},
                                             {"out", true},
                                             {"pending", true},
                                             {"failed", true},
                                             {"pool", true},
                                             {"account_index", 0}});
      });
  if (!got.ok()) return MapRpcFailure(got);
  return Ok(TransactionsAnswer(got.result, limit));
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
  const RpcResult got = backend_.WithWallet(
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
