#include "service/payment_refusals.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran::service {
namespace {

TEST(PaymentRefusalsTest, EachRefusalInWordsWithNothingSent) {
  const RefusalContext unlocked{7083000000, 0, 0};            // fee 0.007083
  const RefusalContext locked{7083000000, 2500000000000, 6};  // 2.5 locked
  const struct {
    RpcResult failure;
    RefusalContext context;
    int status;
    const char* error;  // the whole message: Monero's text never in it
  } cases[] = {
      {RpcResult::Error(-2, "WALLET_RPC_ERROR_CODE_WRONG_ADDRESS"), unlocked,
       400, "Invalid address"},
      {RpcResult::Error(-17, "not enough money"), unlocked, 422,
       "Not enough unlocked money for this amount and its fee (about 0.007083 "
       "XMR)."},
      {RpcResult::Error(-37, "not enough unlocked money"), locked, 422,
       "Not enough unlocked money for this amount and its fee (about 0.007083 "
       "XMR). 2.5 XMR is still locked; it can be spent in about 12 minutes (6 "
       "blocks)."},
      {RpcResult::Error(-16, "tx not possible"), unlocked, 422,
       "Not enough unlocked money for this amount and its fee (about 0.007083 "
       "XMR)."},
      // Locked money whose unlock time Monero did not say: own change.
      {RpcResult::Error(-37, ""),
       RefusalContext{std::nullopt, 1000000000000, 0}, 422,
       "Not enough unlocked money for this amount and its fee. 1 XMR is still "
       "locked; it can be spent in about 20 minutes (10 blocks)."},
      {RpcResult::Error(-46, "amount is zero"), unlocked, 400,
       "The amount must be above 0"},
      {RpcResult::Error(-19, "not enough outputs for specified ring size"),
       unlocked, 422,
       "The chain has too few outputs for a private transaction yet. Try again "
       "in a few minutes."},
      {RpcResult::Error(-18, "transaction too big"), unlocked, 422,
       "This transaction would be too large. Send a smaller amount."},
      {RpcResult::Error(-38, "no connection to daemon"), unlocked, 503,
       "The wallet service cannot reach the Monero network. Nothing was sent; "
       "try again later."},
      {RpcResult::Error(-4, "transaction was rejected by daemon: double spend"),
       unlocked, 422,
       "Some of this money was already spent by another copy of this wallet "
       "(restored from the same seed elsewhere). Nothing was sent; wait a "
       "minute for the balance to catch up, then try again."},
      {RpcResult::Error(-4, "fee too low"), unlocked, 422,
       "The Monero network asks a higher fee than this priority pays. Nothing "
       "was sent; choose a higher priority."},
      {RpcResult::Error(-4, "something odd"), unlocked, 422,
       "Monero could not make this payment. Nothing was sent; try a smaller "
       "amount, or wait until all of your money is unlocked."},
      {RpcResult::Error(-4, "something odd"), locked, 422,
       "Not enough unlocked money for this amount and its fee (about 0.007083 "
       "XMR). 2.5 XMR is still locked; it can be spent in about 12 minutes (6 "
       "blocks)."},
      {RpcResult::NoAnswer("timed out"), unlocked, 503,
       "The Monero network did not answer in time. Nothing was sent; try again "
       "in a moment."},
      {RpcResult::Busy(), unlocked, 503,
       "This wallet is busy with another request. Nothing was sent; try again "
       "in a moment."},
  };
  for (const auto& c : cases) {
    const ApiAnswer answer = PaymentRefusal(c.failure, c.context);
    EXPECT_EQ(answer.status, c.status) << c.failure.message;
    EXPECT_EQ(answer.body.value("error", ""), c.error) << c.failure.message;
    EXPECT_EQ(answer.body.value("outcome", ""), "not_sent")
        << c.failure.message;
  }
}

TEST(PaymentRefusalsTest, AnUnknownOutcomeIsNeverTryAgain) {
  const ApiAnswer answer = OutcomeUnknown();
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(answer.body["outcome"], "unknown");
  const std::string error = answer.body.value("error", "");
  EXPECT_NE(error.find("may still go through"), std::string::npos);
  EXPECT_EQ(error.find("Try again"), std::string::npos);
}

}  // namespace
}  // namespace kestran::service
