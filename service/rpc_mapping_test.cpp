#include "service/rpc_mapping.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran::service {
namespace {

using nlohmann::json;

TEST(RpcMappingTest, ErrorsBecomeStatusesAndPlainWords) {
  const struct {
    RpcResult failure;
    int status;
    const char* error;  // the whole message: Monero's text never in it
  } cases[] = {
      {RpcResult::Error(-2, "WALLET_RPC_ERROR_CODE_WRONG_ADDRESS"), 400,
       "Invalid address"},
      {RpcResult::Error(-38, "no connection to daemon"), 503,
       "The wallet service cannot reach the Monero network. Try again later."},
      {RpcResult::Error(-22, "invalid password"), 500,
       "The wallet service could not open this wallet."},
      {RpcResult::Error(-1, "Failed to open wallet"), 502,
       "The wallet service could not complete this request. Try again later."},
      {RpcResult::NoAnswer("timed out after 60 s"), 503,
       "The wallet did not answer in time. Try again in a moment."},
      {RpcResult::Busy(), 503,
       "This wallet is busy with another request. Try again in a moment."},
  };
  for (const auto& c : cases) {
    const ApiAnswer answer = MapRpcFailure(c.failure);
    EXPECT_EQ(answer.status, c.status) << c.failure.code;
    EXPECT_EQ(answer.body.value("error", ""), c.error);
  }
  EXPECT_EQ(MapRpcFailure(RpcResult::Busy()).headers.at("Retry-After"), "5");
}

TEST(RpcMappingTest, RefusedSeedsAreTheUsersFault) {
  EXPECT_EQ(
      MapRestoreFailure(
          RpcResult::Error(-1, "Electrum-style word list failed verification"))
          .status,
      400);
  EXPECT_EQ(MapRestoreFailure(RpcResult::Error(-1, "Invalid seed")).status,
            400);
  EXPECT_EQ(MapRestoreFailure(RpcResult::Error(-1, "disk full")).status, 502);
  EXPECT_EQ(
      MapRestoreFailure(RpcResult::NoAnswer("seed call timed out")).status,
      503);
}

TEST(RpcMappingTest, ReadUintTakesOnlyNonNegativeIntegers) {
  const json object = {{"big", 18446744073709551615ULL},
                       {"small", 5},
                       {"negative", -1},
                       {"float", 1.5},
                       {"text", "12"},
                       {"null", nullptr}};
  EXPECT_EQ(ReadUint(object, "big"), 18446744073709551615ULL);
  EXPECT_EQ(ReadUint(object, "small"), 5u);
  for (const char* name : {"negative", "float", "text", "null", "absent"}) {
    EXPECT_FALSE(ReadUint(object, name).has_value()) << name;
  }
  EXPECT_FALSE(ReadUint(json::array({1}), "0").has_value());
}

TEST(RpcMappingTest, BalanceIsDecimalTextWithPendingAsTheLockedPart) {
  const json balance = {{"balance", 10500000000000ULL},
                        {"unlocked_balance", 10000000000000ULL}};
  const auto answer =
      BalanceAnswer(balance, FeeTable{30000000, 120000000, 700000000},
                    FeeTable{20000000, 80000000, 500000000}, std::nullopt, 0);
  ASSERT_TRUE(answer.has_value());
  // The scaled figure: the largest of low, medium / 4 and high / 20.
  EXPECT_EQ(
      *answer,
      (json{
          {"balance", "10.5"},
          {"unlocked", "10"},
          {"pending", "0.5"},
          {"estimated_fee", "0.000035"},
          {"fees",
           {{"low", "0.00003"}, {"medium", "0.00012"}, {"high", "0.0007"}}},
          {"send_all_fees",
           {{"low", "0.00002"}, {"medium", "0.00008"}, {"high", "0.0005"}}}}));
  EXPECT_FALSE(
      answer->contains("price_usd"));  // no price configured: absent, not 0
  EXPECT_FALSE(answer->contains("balance_usd"));

  const auto priced = BalanceAnswer(balance, std::nullopt, std::nullopt,
                                    150250000000000ULL, 150.25);
  ASSERT_TRUE(priced.has_value());
  EXPECT_EQ((*priced)["price_usd"], 150.25);
  EXPECT_TRUE((*priced)["price_usd"].is_number());
  EXPECT_EQ((*priced)["balance_usd"],
            "1577.63");  // 10.5 x 150.25 = 1577.625
  EXPECT_FALSE(priced->contains("estimated_fee"));

  // Amounts above 2^53 stay exact.
  const json huge = {{"balance", 9007199254740993ULL},
                     {"unlocked_balance", 9007199254740993ULL}};
  EXPECT_EQ((*BalanceAnswer(huge, std::nullopt, std::nullopt, std::nullopt,
                            0))["balance"],
            "9007.199254740993");
  EXPECT_FALSE(BalanceAnswer(json{{"balance", 1}}, std::nullopt, std::nullopt,
                             std::nullopt, 0)
                   .has_value());
  EXPECT_FALSE(BalanceAnswer(json{{"balance", "1"}, {"unlocked_balance", 1}},
                             std::nullopt, std::nullopt, std::nullopt, 0)
                   .has_value());
}

TEST(RpcMappingTest, TransfersMergeNewestFirstWithinTheLimit) {
  const json transfers = {
      {"in",
       {{{"txid", "in-old"},
         {"amount", 10000000000000ULL},
         {"timestamp", 1000},
         {"height", 10},
         {"fee", 0},
         {"confirmations", 90}},
        {{"txid", "in-new"},
         {"amount", 1},
         {"timestamp", 3000},
         {"height", 30}}}},
      {"out",
       {{{"txid", "out"},
         {"amount", 2000000000000ULL},
         {"timestamp", 2000},
         {"height", 20},
         {"fee", 30000000}}}},
      {"pending",
       {{{"txid", "pending"},
         {"amount", 500000000000ULL},
         {"timestamp", 4000}}}},
      {"pool", {{{"txid", "pool"}, {"amount", 7}, {"timestamp", 3000}}}},
      {"failed", {{{"txid", "failed"}, {"amount", 3}, {"timestamp", 500}}}},
  };
  const json all = TransactionsAnswer(transfers, 20);
  ASSERT_EQ(all.size(), 6u);
  const struct {
    const char* txid;
    const char* type;
    const char* status;
    const char* amount;
  } expected[] = {
      // Not in a block yet, newest first; then by height.
      {"pending", "send", "pending", "0.5"},
      {"pool", "receive", "pending", "0.000000000007"},
      {"failed", "send", "failed", "0.000000000003"},
      {"in-new", "receive", "confirmed", "0.000000000001"},
      {"out", "send", "confirmed", "2"},
      {"in-old", "receive", "confirmed", "10"},
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]["txid"], expected[i].txid) << i;
    EXPECT_EQ(all[i]["type"], expected[i].type) << i;
    EXPECT_EQ(all[i]["status"], expected[i].status) << i;
    EXPECT_EQ(all[i]["amount"], expected[i].amount) << i;
  }
  EXPECT_EQ(all[4]["fee"], "0.00003");
  EXPECT_EQ(all[5]["created_at"], "1970-01-01T00:16:40Z");

  const json two = TransactionsAnswer(transfers, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1]["txid"], "pool");
  EXPECT_EQ(TransactionsAnswer(json::object(), 20),
            json::array());  // a new wallet
  EXPECT_EQ(TransactionsAnswer(json{{"in", {{{"amount", -5}}}}}, 20),
            json::array());
}

TEST(RpcMappingTest, OneRowPerTransactionThatAddsUp) {
  const json transfers = {
      {"in",
       {// One receipt paying two of the wallet's addresses.
        {{"txid", "multi"}, {"amount", 1000}, {"height", 50}},
        {{"txid", "multi"}, {"amount", 2500}, {"height", 50}},
        // The receiving side of a payment to oneself.
        {{"txid", "self"}, {"amount", 400}, {"height", 40}},
        // Time-locked, and not yet spendable.
        {{"txid", "timelocked"},
         {"amount", 7},
         {"height", 30},
         {"unlock_time", 200},
         {"locked", true}},
        // Two in one block: in Monero's order.
        {{"txid", "first"}, {"amount", 1}, {"height", 20}},
        {{"txid", "second"}, {"amount", 2}, {"height", 20}}}},
      {"out",
       {{{"txid", "self"}, {"amount", 400}, {"fee", 90}, {"height", 40}},
        // To one of the wallet's own addresses, listed as outgoing only.
        {{"txid", "to-own"},
         {"amount", 600},
         {"fee", 80},
         {"height", 45},
         {"destinations", {{{"address", "4own"}, {"amount", 600}}}}},
        {{"txid", "to-other"},
         {"amount", 700},
         {"fee", 80},
         {"height", 44},
         {"destinations",
          {{{"address", "4own"}, {"amount", 100}},
           {{"address", "4other"}, {"amount", 600}}}}},
        // Sent from coins that arrived below the restore height: Monero's
        // figure has gone below zero.
        {{"txid", "wrapped"},
         {"amount", 18446742073709551616ULL},
         {"fee", 90},
         {"height", 35}}}},
  };
  const json all = TransactionsAnswer(transfers, 20, {"4own", "4own-sub"});
  const struct {
    const char* txid;
    const char* type;
    const char* amount;
  } expected[] = {
      {"multi", "receive", "0.0000000035"},
      {"to-own", "self", "0.0000000006"},
      {"to-other", "send", "0.0000000007"},
      {"self", "self", "0.0000000004"},
      {"wrapped", "send", "0"},
      {"timelocked", "receive", "0.000000000007"},
      {"first", "receive", "0.000000000001"},
      {"second", "receive", "0.000000000002"},
  };
  ASSERT_EQ(all.size(), std::size(expected)) << all;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]["txid"], expected[i].txid) << i;
    EXPECT_EQ(all[i]["type"], expected[i].type) << i;
    EXPECT_EQ(all[i]["amount"], expected[i].amount) << i;
  }
  EXPECT_EQ(all[3]["fee"], "0.00000000009");
  EXPECT_EQ(all[4]["amount_known"], false);
  EXPECT_FALSE(all[0].contains("amount_known"));
  EXPECT_EQ(all[5]["unlock_time"], 200);
  EXPECT_EQ(all[5]["locked"], true);
  EXPECT_FALSE(all[0].contains("locked"));
}

TEST(RpcMappingTest, PendingIsWhatIsOnItsWayNotOwnChange) {
  const json outputs = {
      {"transfers",
       {{{"tx_hash", "spendable"}, {"amount", 1000}, {"unlocked", true}},
        {{"tx_hash", "received"}, {"amount", 200}, {"unlocked", false}},
        {{"tx_hash", "timelocked"}, {"amount", 30}, {"unlocked", false}},
        {{"tx_hash", "own-send"}, {"amount", 4000}, {"unlocked", false}},
        {{"tx_hash", "own-pending"}, {"amount", 5000}, {"unlocked", false}}}}};
  const json transfers = {{"out", {{{"txid", "own-send"}}}},
                          {"pending", {{{"txid", "own-pending"}}}},
                          {"pool", {{{"txid", "incoming"}, {"amount", 6}}}}};
  EXPECT_EQ(IncomingPending(outputs, transfers), 236u);
  EXPECT_EQ(UnlockedOutputs(outputs), 1u);
  // A new wallet: no lists at all.
  EXPECT_EQ(IncomingPending(json::object(), json::object()), 0u);
  EXPECT_EQ(IncomingPending(nullptr, transfers), std::nullopt);
}

TEST(RpcMappingTest, IsoTimes) {
  EXPECT_EQ(IsoTimeUtc(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(IsoTimeUtc(1797460589), "2026-12-16T22:36:29Z");
}

}  // namespace
}  // namespace kestran::service
