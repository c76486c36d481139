#include "service/wallet_operations.h"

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

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The seed's words in lower case, one space apart: the form Monero's word
// lists hold. Empty when it is not 25 words.
std::string NormalizeSeed(const std::string& seed) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : seed + ' ') {
    if (IsSpace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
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
                                   OperationsOptions options)
    : backend_(backend), sessions_(sessions), options_(std::move(options)) {}

ApiAnswer WalletOperations::Create(const json& request) {
  ApiAnswer refusal;
  const auto password = Text(request, "password", &refusal);
  if (!password) return refusal;
  // The user's password does not protect the wallet file (a random secret
  // does, sealed under the session's token); it is checked only so that a
  // request the page could not have made is refused.
  if (password->size() < kMinPassword || password->size() > kMaxPassword) {
    return ErrorAnswer(400, "The password must have at least 8 characters");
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
    return ErrorAnswer(400, "The password must have at least 8 characters");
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
  json balance;
  const RpcResult got = backend_.WithWallet(
      session.wallet_id, session.wallet_password, [](RpcEndpoint& wallet) {
        return wallet.Call("get_balance", {{"account_index", 0}});
      });
  if (!got.ok()) return MapRpcFailure(got);
  auto answer = BalanceAnswer(got.result, CachedFeeEstimate(),
                              options_.price_atomic, options_.price_usd);
  return answer ? Ok(std::move(*answer)) : Malformed("get_balance");
}

std::optional<std::uint64_t> WalletOperations::CachedFeeEstimate() {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(fee_mutex_);
    if (fee_ && now - fee_time_ < kFeeLifetime) return fee_;
  }
  // Asked without the lock: a slow daemon holds up only this request.
  const RpcResult estimate =
      backend_.CallDaemon("get_fee_estimate", json::object());
  const auto fee = estimate.ok() ? EstimatedFee(estimate.result) : std::nullopt;
  std::lock_guard<std::mutex> lock(fee_mutex_);
  if (fee) {
    fee_ = fee;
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

ApiAnswer WalletOperations::Send(const Session& session, const json& request) {
  ApiAnswer refusal;
  const auto address = Text(request, "address", &refusal);
  const auto amount_text =
      address ? Text(request, "amount", &refusal) : std::nullopt;
  const auto priority_text =
      amount_text ? Text(request, "priority", &refusal) : std::nullopt;
  if (!priority_text) return refusal;
  // Monero's wallet takes any priority number without complaint; only the
  // three that the page offers are let through.
  int priority = 0;
  if (*priority_text == "low") priority = 1;
  if (*priority_text == "medium") priority = 2;
  if (*priority_text == "high") priority = 3;
  if (priority == 0)
    return ErrorAnswer(400, "The priority must be low, medium or high");
  if (address->empty() || address->size() > kMaxAddress)
    return ErrorAnswer(400, "Invalid address");
  std::string amount_error;
  const auto amount = ParseAmount(*amount_text, &amount_error);
  if (!amount) return ErrorAnswer(400, amount_error);
  if (*amount == 0) return ErrorAnswer(400, "The amount must be above 0");

  const RpcResult sent = backend_.WithWallet(
      session.wallet_id, session.wallet_password, [&](RpcEndpoint& wallet) {
        RpcResult check =
            wallet.Call("validate_address", {{"address", *address}});
        if (!check.ok()) return check;
        if (!check.result.is_object() ||
            check.result.value("valid", false) != true) {
          return RpcResult::Error(-2, "invalid address");
        }
        RpcResult balance = wallet.Call("get_balance", {{"account_index", 0}});
        if (!balance.ok()) return balance;
        const auto unlocked = ReadUint(balance.result, "unlocked_balance");
        if (!unlocked)
          return RpcResult::NoAnswer("get_balance gave no unlocked balance");
        if (*amount > *unlocked)
          return RpcResult::Error(-17, "not enough unlocked balance");
        return wallet.Call(
            "transfer",
            {{"destinations",
              json::array({{{"amount", *amount}, {"address", *address}}})},
             {"account_index", 0},
             {"priority", priority}});
      });
  if (!sent.ok()) return MapRpcFailure(sent);
  auto answer = SendAnswer(sent.result);
  return answer ? Ok(std::move(*answer)) : Malformed("transfer");
}

ApiAnswer WalletOperations::SwapCoins() { return Ok(json::array()); }

ApiAnswer WalletOperations::SwapCreate() {
  // 4xx, not 5xx: after a server error the page warns that a swap may have
  // been made, and here none ever is.
  return ErrorAnswer(422, "This wallet service offers no swaps");
}

}  // namespace kestran::service
