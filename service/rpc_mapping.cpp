#include "service/rpc_mapping.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "service/amount.h"

namespace kestran::service {
namespace {

using nlohmann::json;

// Monero's wallet RPC error codes that the service turns into answers.
constexpr int kDaemonBusy = -3;
constexpr int kWrongAddress = -2;
constexpr int kInvalidPassword = -22;
constexpr int kNoDaemonConnection = -38;

// One transfer of `get_transfers` as the protocol lists it, with its order.
struct Row {
  std::uint64_t timestamp;
  std::uint64_t height;  // 0 while not in a block: newer than any mined one
  std::string txid;
  json entry;
};

}  // namespace

void LogRpcFailure(const RpcResult& failure) {
  if (failure.message.empty()) return;
  std::fprintf(stderr, "kestran-service: Monero: %s (%d)\n",
               failure.message.c_str(), failure.code);
}

ApiAnswer MapRpcFailure(const RpcResult& failure) {
  LogRpcFailure(failure);
  if (failure.kind == RpcResult::Kind::kBusy) {
    ApiAnswer busy = ErrorAnswer(
        503,
        "This wallet is busy with another request. Try again in a moment.");
    busy.headers["Retry-After"] = "5";
    return busy;
  }
  if (failure.kind == RpcResult::Kind::kNoAnswer) {
    return ErrorAnswer(
        503, "The wallet did not answer in time. Try again in a moment.");
  }
  switch (failure.code) {
    case kWrongAddress:
      return ErrorAnswer(400, "Invalid address");
    case kDaemonBusy:
    case kNoDaemonConnection:
      return ErrorAnswer(503,
                         "The wallet service cannot reach the Monero network. "
                         "Try again later.");
    case kInvalidPassword:
      return ErrorAnswer(500, "The wallet service could not open this wallet.");
    default:
      return ErrorAnswer(
          502,
          "The wallet service could not complete this request. Try "
          "again later.");
  }
}

ApiAnswer MapRestoreFailure(const RpcResult& failure) {
  std::string message;
  for (const char c : failure.message) {
    message += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  const bool seed_refused = failure.kind == RpcResult::Kind::kRpcError &&
                            (message.find("word") != std::string::npos ||
                             message.find("seed") != std::string::npos ||
                             message.find("electrum") != std::string::npos ||
                             message.find("mnemonic") != std::string::npos ||
                             message.find("checksum") != std::string::npos);
  if (seed_refused) return ErrorAnswer(400, "This is not a valid Monero seed");
  return MapRpcFailure(failure);
}

std::optional<std::uint64_t> ReadUint(const json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<json> BalanceAnswer(const json& balance,
                                  const std::optional<FeeTable>& fees,
                                  const std::optional<FeeTable>& send_all_fees,
                                  std::optional<std::uint64_t> price_atomic,
                                  double price_usd) {
  const auto total = ReadUint(balance, "balance");
  const auto unlocked = ReadUint(balance, "unlocked_balance");
  if (!total || !unlocked) return std::nullopt;
  json answer = {
      {"balance", FormatAmount(*total)},
      {"unlocked", FormatAmount(*unlocked)},
      {"pending", FormatAmount(*total > *unlocked ? *total - *unlocked : 0)},
  };
  if (fees) {
    answer["estimated_fee"] = FormatAmount(fees->ScaledBase());
    answer["fees"] = {{"low", FormatAmount(fees->low)},
                      {"medium", FormatAmount(fees->medium)},
                      {"high", FormatAmount(fees->high)}};
  }
  if (send_all_fees) {
    answer["send_all_fees"] = {{"low", FormatAmount(send_all_fees->low)},
                               {"medium", FormatAmount(send_all_fees->medium)},
                               {"high", FormatAmount(send_all_fees->high)}};
  }
  if (price_atomic) {
    answer["price_usd"] = price_usd;
    answer["balance_usd"] = FormatUsdValue(*total, *price_atomic);
  }
  return answer;
}

std::optional<std::uint64_t> IncomingPending(const json& outputs,
                                             const json& transfers) {
  if (!outputs.is_object() || !transfers.is_object()) return std::nullopt;
  std::set<std::string> own_sends;
  for (const char* list : {"out", "pending"}) {
    for (const json& t : transfers.value(list, json::array())) {
      if (t.is_object() && t.contains("txid") && t["txid"].is_string())
        own_sends.insert(t["txid"].get<std::string>());
    }
  }
  std::uint64_t pending = 0;
  for (const json& t : transfers.value("pool", json::array()))
    pending += ReadUint(t, "amount").value_or(0);
  for (const json& o : outputs.value("transfers", json::array())) {
    if (!o.is_object() || o.value("unlocked", true) || o.value("spent", false))
      continue;
    const std::string tx = o.value("tx_hash", "");
    if (own_sends.count(tx) == 0) pending += ReadUint(o, "amount").value_or(0);
  }
  return pending;
}

std::uint64_t UnlockedOutputs(const json& outputs) {
  std::uint64_t count = 0;
  if (!outputs.is_object()) return 0;
  for (const json& o : outputs.value("transfers", json::array())) {
    count += o.is_object() && o.value("unlocked", false) &&
             !o.value("spent", false) && !o.value("frozen", false);
  }
  return count;
}

// True when `t` (an out or pending transfer) paid only the wallet's own
// addresses. Monero lists such a payment as outgoing only: what came back
// is not counted as received, since the wallet spent more than it got.
bool PaidOnlySelf(const json& t, const std::set<std::string>& own) {
  const json destinations =
      t.is_object() ? t.value("destinations", json::array()) : json::array();
  if (own.empty() || !destinations.is_array() || destinations.empty())
    return false;
  for (const json& d : destinations) {
    if (!d.is_object() || own.count(d.value("address", "")) == 0) return false;
  }
  return true;
}

json TransactionsAnswer(const json& transfers, std::size_t limit,
                        const std::set<std::string>& own) {
  // Each list of get_transfers is one kind; the protocol knows two
  // directions (and a payment to oneself) and three states.
  static const struct {
    const char* list;
    const char* type;
    const char* status;
  } kKinds[] = {
      {"pending", "send", "pending"}, {"pool", "receive", "pending"},
      {"failed", "send", "failed"},   {"out", "send", "confirmed"},
      {"in", "receive", "confirmed"},
  };
  // Amounts above this are a wallet's arithmetic gone below zero (a
  // payment whose inputs arrived before the wallet's restore height): no
  // real amount comes near it (all the Monero there is, is below 2^61).
  constexpr std::uint64_t kWrapped = std::uint64_t{1} << 63;
  std::vector<Row> rows;
  std::map<std::string, std::size_t> by_txid;  // index into rows
  for (const auto& kind : kKinds) {
    const auto list =
        transfers.is_object() ? transfers.find(kind.list) : transfers.end();
    if (list == transfers.end() || !list->is_array()) continue;
    for (const json& t : *list) {
      const auto amount = ReadUint(t, "amount");
      if (!amount) continue;
      const bool known = *amount < kWrapped;
      const std::uint64_t shown = known ? *amount : 0;
      std::string txid = t.contains("txid") && t["txid"].is_string()
                             ? t["txid"].get<std::string>()
                             : std::string();
      const bool incoming = std::string(kind.type) == "receive";
      const auto seen = txid.empty() ? by_txid.end() : by_txid.find(txid);
      if (seen != by_txid.end()) {
        json& entry = rows[seen->second].entry;
        if (incoming && entry["type"] == "receive") {
          // One transaction paying several of the wallet's addresses.
          entry["amount"] =
              FormatAmount(ReadUint(entry, "atomic").value_or(0) + shown);
          entry["atomic"] = ReadUint(entry, "atomic").value_or(0) + shown;
        } else if (incoming) {
          // Sent by this wallet and received by it: a payment to oneself.
          entry["type"] = "self";
        }
        continue;
      }
      const std::uint64_t timestamp = ReadUint(t, "timestamp").value_or(0);
      const std::uint64_t height = ReadUint(t, "height").value_or(0);
      const bool self = !incoming && PaidOnlySelf(t, own);
      json entry = {
          {"type", self ? "self" : kind.type},
          {"amount", FormatAmount(shown)},
          {"atomic", shown},
          {"status", kind.status},
          {"created_at", IsoTimeUtc(static_cast<std::int64_t>(timestamp))},
          {"txid", txid},
          {"fee", FormatAmount(ReadUint(t, "fee").value_or(0))},
          {"height", height},
          {"confirmations", ReadUint(t, "confirmations").value_or(0)},
      };
      if (!known) entry["amount_known"] = false;
      if (const auto unlock = ReadUint(t, "unlock_time"); unlock && *unlock)
        entry["unlock_time"] = *unlock;
      if (incoming && t.is_object() && t.value("locked", false))
        entry["locked"] = true;
      if (!txid.empty()) by_txid[txid] = rows.size();
      rows.push_back({timestamp, height, std::move(txid), std::move(entry)});
    }
  }
  // Newest first: what is not in a block yet (newest first), then by
  // height; within a block, in the order Monero gives.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if ((a.height == 0) != (b.height == 0)) return a.height == 0;
    if (a.height == 0) return a.timestamp > b.timestamp;
    return a.height > b.height;
  });
  json answer = json::array();
  for (std::size_t i = 0; i < rows.size() && i < limit; ++i) {
    rows[i].entry.erase("atomic");
    answer.push_back(std::move(rows[i].entry));
  }
  return answer;
}

std::string IsoTimeUtc(std::int64_t unix_seconds) {
  const std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace kestran::service
