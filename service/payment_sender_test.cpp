/*
 * Runs PaymentSender against a fake wallet backend and a PaymentLedger opened on a file, and
 * judges it by two things: the answer given for a key, and how many transfer and relay_tx calls
 * the backend saw. The fixture owns the backend and the ledger, while each test builds its own
 * senders over them, so what one sender recorded is there for the next. Wallet methods are
 * replaced mid-test to stand for a slow, silent or refusing wallet, and ledger entries are written
 * directly to stand for a crash.
 */
#include "service/payment_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "service/fake_wallet_backend.h"
#include "service/test_dir.h"

namespace kestran::service {
namespace {

using nlohmann::json;

// 32 characters, within the 16 to 64 of IsPaymentKey, which leaves room for the suffixes some
// tests append.
constexpr char kKey[] = "0123456789abcdef0123456789abcdef";

class PaymentSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ledger_ = PaymentLedger::Open(
        dir_.File("sessions.db"), [] { return 1800000000; }, &error);
    ASSERT_TRUE(ledger_) << error;
    session_ = {"0123456789abcdef0123456789abcdef", "wallet secret"};
    // Make and Settle open the wallet by this id and password, so it has to exist before the first
    // Send.
    ASSERT_TRUE(
        backend_
            .CreateWallet(
                session_.wallet_id, session_.wallet_password, std::nullopt,
                [](RpcEndpoint&) { return RpcResult::Answer(json::object()); })
            .ok());
    payment_.address = kFakeAddress;
    // 1.5 at 12 decimal places, the scale by which 30000000 below reads as "0.00003".
    payment_.amount = 1500000000000ULL;
    payment_.priority = 2;
  }
  // A new sender starts with no running jobs and knows earlier payments only through ledger_, like
  // a restarted service. `wait` sets answer_wait alone; the other limits keep their defaults.
  std::unique_ptr<PaymentSender> Sender(
      std::chrono::seconds wait = std::chrono::seconds(10)) {
    PaymentSenderOptions options;
    options.answer_wait = wait;
    return std::make_unique<PaymentSender>(
        backend_, *ledger_,
        []() -> std::optional<FeeTable> {
          return FeeTable{44000000, 220000000, 1000000000};
        },
        options);
  }
  // Counts from the start of the test, so a test with several payments has to compare against an
  // earlier count.
  std::size_t Count(const std::string& method) {
    const auto calls = backend_.Calls();
    return static_cast<std::size_t>(
        std::count(calls.begin(), calls.end(), method));
  }

  TestDir dir_;
  FakeWalletBackend backend_;
  std::unique_ptr<PaymentLedger> ledger_;
  SessionStore::Session session_;
  PaymentRequest payment_;
};

TEST_F(PaymentSenderTest, OneKeyPaysOnceAndGetsItsFirstAnswerAgain) {
  auto sender = Sender();
  const ApiAnswer first = sender->Send(session_, payment_, kKey);
  ASSERT_EQ(first.status, 200) << first.body;
  const ApiAnswer again = sender->Send(session_, payment_, kKey);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  // The first job left the running ones before its answer was published, so this call reads the
  // ledger, and only that path sets the header.
  EXPECT_EQ(again.headers.at("Idempotency-Replayed"), "true");
  // A new sender (a restarted service) still knows the key.
  sender = Sender();
  EXPECT_EQ(sender->Send(session_, payment_, kKey).body, first.body);
  EXPECT_EQ(Count("transfer"), 1u);
  EXPECT_EQ(Count("relay_tx"), 1u);
  // The key for another payment is refused; no key is a new payment.
  PaymentRequest other = payment_;
  // One atomic unit is enough to change Canonical(), which is what the ledger compares.
  other.amount += 1;
  const ApiAnswer conflict = sender->Send(session_, other, kKey);
  EXPECT_EQ(conflict.status, 422);
  EXPECT_EQ(conflict.body["outcome"], "not_sent");
  EXPECT_EQ(sender->Send(session_, payment_, std::nullopt).status, 200);
  EXPECT_EQ(Count("transfer"), 2u);
}

TEST_F(PaymentSenderTest, ASlowPaymentIsUnknownUntilItEndsAndPaysOnce) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // The handler borrows mu, cv and release, which are declared before the sender: its destructor
  // joins the payment's thread while they still exist. A return before `release` is set would
  // leave that join waiting.
  backend_.SetWalletMethod("relay_tx", [&](const json&) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return release; });
    return RpcResult::Answer(json::object());
  });
  auto sender = Sender(std::chrono::seconds(1));
  // The second press finds the job still running and joins it, waiting its own second; it starts
  // no other payment.
  for (int press = 0; press < 2; ++press) {
    const ApiAnswer unknown = sender->Send(session_, payment_, kKey);
    EXPECT_EQ(unknown.status, 409);
    EXPECT_EQ(unknown.body["outcome"], "unknown");
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  // Whether this joins the job or comes after its end and reads the ledger, the answer is the
  // same, so the replay header is not checked.
  const ApiAnswer sent = sender->Send(session_, payment_, kKey);
  EXPECT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body["txid"], std::string(64, 'c'));
  EXPECT_EQ(Count("transfer"), 1u);
  EXPECT_EQ(Count("relay_tx"), 1u);
}

TEST_F(PaymentSenderTest, ARelayWithNoAnswerIsSettledByItsTxid) {
  const struct {
    const char* name;
    RpcResult known;     // get_transfer_by_txid on the second press
    std::size_t relays;  // relay_tx calls in all
  } cases[] = {
      {"the wallet has it", RpcResult::Answer({{"transfer", json::object()}}),
       1},
      {"relayed again", RpcResult::Error(-8, "Transaction not found."), 2},
  };
  for (const auto& c : cases) {
    // Source of the stock handlers, since a replaced method stays replaced in backend_ for the
    // next case.
    FakeWalletBackend defaults;
    backend_.SetWalletMethod("relay_tx", [](const json&) {
      return RpcResult::NoAnswer("timed out");
    });
    auto sender = Sender();
    // Gives each case its own key, ending in "tw" or "ry"; a shared one would replay the first
    // case's outcome.
    const std::string key = std::string(kKey) + c.name[0] + c.name[4];
    const std::size_t transfers = Count("transfer");
    const std::size_t relays = Count("relay_tx");
    // With no answer the relay may have happened, so Make keeps the entry as "made", and the next
    // Send goes to Settle.
    EXPECT_EQ(sender->Send(session_, payment_, key).status, 409) << c.name;
    backend_.SetWalletMethod("relay_tx", defaults.WalletMethod("relay_tx"));
    backend_.SetWalletMethod("get_transfer_by_txid",
                             [&c](const json&) { return c.known; });
    const ApiAnswer settled = sender->Send(session_, payment_, key);
    EXPECT_EQ(settled.status, 200) << c.name << settled.body;
    EXPECT_EQ(settled.body["txid"], std::string(64, 'c')) << c.name;
    EXPECT_EQ(Count("transfer"), transfers + 1) << c.name;
    // A known txid is skipped, leaving just the unanswered relay; error -8 makes Settle relay the
    // recorded transaction once more, hence 2.
    EXPECT_EQ(Count("relay_tx"), relays + c.relays) << c.name;
  }
}

TEST_F(PaymentSenderTest, APaymentThatSentNothingFreesItsKey) {
  // The refusal comes while the payment is being made, before there is anything to relay, so Make
  // forgets the key and the same key can pay later.
  backend_.SetWalletMethod("transfer", [](const json&) {
    return RpcResult::Error(-37, "not enough unlocked money");
  });
  auto sender = Sender();
  const ApiAnswer refused = sender->Send(session_, payment_, kKey);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["outcome"], "not_sent");
  EXPECT_EQ(Count("relay_tx"), 0u);
  FakeWalletBackend defaults;
  backend_.SetWalletMethod("transfer", defaults.WalletMethod("transfer"));
  EXPECT_EQ(sender->Send(session_, payment_, kKey).status, 200);
  EXPECT_EQ(Count("relay_tx"), 1u);
}

TEST_F(PaymentSenderTest, AfterACrashAPaymentIsMadeAnewOrSettled) {
  // Left "making": nothing was relayed, so it is made now, once.
  PaymentLedger::Entry entry;
  // Begin without a sender leaves an entry that no running job owns, as a crash would.
  ASSERT_EQ(ledger_->Begin(session_.wallet_id, kKey, payment_.Canonical(),
                           session_.wallet_password, &entry),
            PaymentLedger::Begun::kNew);
  auto sender = Sender();
  EXPECT_EQ(sender->Send(session_, payment_, kKey).status, 200);
  EXPECT_EQ(Count("transfer"), 1u);
  // Left "made": the wallet's own transfers say it went; nothing is made.
  const std::string key = std::string(kKey) + "-made";
  ASSERT_EQ(ledger_->Begin(session_.wallet_id, key, payment_.Canonical(),
                           session_.wallet_password, &entry),
            PaymentLedger::Begun::kNew);
  // Same shape as MadeFrom's result. The 'f' txid differs from the 'c' one that a fresh transfer
  // gives, so the answer below can only come from this record.
  ASSERT_TRUE(ledger_->Made(session_.wallet_id, key,
                            {{"txids", {std::string(64, 'f')}},
                             {"amounts", {1500000000000ULL}},
                             {"fees", {30000000}},
                             {"relay", {"meta-f"}}},
                            session_.wallet_password));
  backend_.SetWalletMethod("get_transfer_by_txid", [](const json&) {
    return RpcResult::Answer({{"transfer", json::object()}});
  });
  const ApiAnswer settled = sender->Send(session_, payment_, key);
  EXPECT_EQ(settled.status, 200) << settled.body;
  EXPECT_EQ(settled.body["txid"], std::string(64, 'f'));
  EXPECT_EQ(settled.body["fee"], "0.00003");
  // Both counts still stem from the first payment; settling added neither a transfer nor a relay.
  EXPECT_EQ(Count("transfer"), 1u);
  EXPECT_EQ(Count("relay_tx"), 1u);
}

TEST_F(PaymentSenderTest, EverythingIsSweptAndEachTransactionRelayed) {
  payment_.all = true;
  payment_.amount = 0;
  auto sender = Sender();
  const ApiAnswer sent = sender->Send(session_, payment_, kKey);
  ASSERT_EQ(sent.status, 200) << sent.body;
  // Amount and fee are sums over both swept transactions, while "txid" is the first of them.
  EXPECT_EQ(sent.body["amount"], "9.999");
  EXPECT_EQ(sent.body["fee"], "0.00009");
  EXPECT_EQ(sent.body["txid"], std::string(64, 'd'));
  EXPECT_EQ(sent.body["txids"],
            json({std::string(64, 'd'), std::string(64, 'e')}));
  const json sweep = backend_.LastParams("sweep_all");
  EXPECT_EQ(sweep["do_not_relay"], true);
  EXPECT_EQ(sweep["address"], kFakeAddress);
  EXPECT_EQ(sweep["priority"], 2);
  EXPECT_EQ(Count("relay_tx"), 2u);
  EXPECT_EQ(Count("transfer"), 0u);
}

TEST_F(PaymentSenderTest, PaymentKeysAreShortPlainTokens) {
  for (const char* good : {"0123456789abcdef", "A-b_C-d_E-f_0123",
                           "0123456789abcdef0123456789abcdef"}) {
    EXPECT_TRUE(PaymentSender::IsPaymentKey(good)) << good;
  }
  // In UTF-8 the last one is 16 bytes, so it passes the length check and fails on the bytes of its
  // accented letter.
  for (const std::string& bad :
       {std::string("0123456789abcde"), std::string(65, 'a'),
        std::string("0123456789abcde!"), std::string("0123456789 abcdef"),
        std::string("0123456789abcdé")}) {
    EXPECT_FALSE(PaymentSender::IsPaymentKey(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestran::service
