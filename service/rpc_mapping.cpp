#include "service/rpc_mapping.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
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

json TransactionsAnswer(const json& transfers, std::size_t limit) {
  // Each list of get_transfers is one kind; the protocol knows two
  // directions and three states.
  static const struct {
    const char* list;
    const char* type;
    const char* status;
  } kKinds[] = {
      {"in", "receive", "confirmed"}, {"pool", "receive", "pending"},
      {"out", "send", "confirmed"},   {"pending", "send", "pending"},
      {"failed", "send", "failed"},
  };
  std::vector<Row> rows;
  for (const auto& kind : kKinds) {
    const auto list =
        transfers.is_object() ? transfers.find(kind.list) : transfers.end();
    if (list == transfers.end() || !list->is_array()) continue;
    for (const json& t : *list) {
      const auto amount = ReadUint(t, "amount");
      if (!amount) continue;
      const std::uint64_t timestamp = ReadUint(t, "timestamp").value_or(0);
      const std::uint64_t height = ReadUint(t, "height").value_or(0);
      std::string txid = t.contains("txid") && t["txid"].is_string()
                             ? t["txid"].get<std::string>()
                             : std::string();
      json entry = {
          {"type", kind.type},
          {"amount", FormatAmount(*amount)},
          {"status", kind.status},
          {"created_at", IsoTimeUtc(static_cast<std::int64_t>(timestamp))},
          {"txid", txid},
          {"fee", FormatAmount(ReadUint(t, "fee").value_or(0))},
          {"height", height},
          {"confirmations", ReadUint(t, "confirmations").value_or(0)},
      };
      rows.push_back({timestamp, height, std::move(txid), std::move(entry)});
    }
  }
  // Newest first: by time, then unmined before mined, then the higher block;
  // the id settles ties so that the order never flickers between refreshes.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
    if ((a.height == 0) != (b.height == 0)) return a.height == 0;
    if (a.height != b.height) return a.height > b.height;
    return a.txid > b.txid;
  });
  json answer = json::array();
  for (std::size_t i = 0; i < rows.size() && i < limit; ++i)
    answer.push_back(rows[i].entry);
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
