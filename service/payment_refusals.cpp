#include "service/payment_refusals.h"

#include <cstdio>
#include <string>

#include "service/amount.h"

namespace kestran::service {
namespace {

// Monero's wallet RPC error codes met while making a payment.
constexpr int kWrongAddress = -2;
constexpr int kDaemonBusy = -3;
constexpr int kGenericTransferError = -4;
constexpr int kTxNotPossible = -16;
constexpr int kNotEnoughMoney = -17;
constexpr int kTxTooLarge = -18;
constexpr int kNotEnoughOutsToMix = -19;
constexpr int kZeroDestination = -20;
constexpr int kNotEnoughUnlockedMoney = -37;
constexpr int kNoDaemonConnection = -38;
constexpr int kZeroAmount = -46;

// A block every two minutes on Monero's chain.
constexpr std::uint64_t kMinutesPerBlock = 2;
// A received output (and a payment's change) unlocks after 10 blocks.
constexpr std::uint64_t kUnlockBlocks = 10;

ApiAnswer NotSent(int status, std::string message) {
  ApiAnswer answer = ErrorAnswer(status, std::move(message));
  answer.body["outcome"] = "not_sent";
  return answer;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

ApiAnswer NotEnoughUnlocked(const RefusalContext& context) {
  std::string message = "Not enough unlocked money for this amount and its fee";
  if (context.fee) message += " (about " + FormatAmount(*context.fee) + " XMR)";
  message += ".";
  if (context.locked > 0) {
    const std::uint64_t blocks =
        context.blocks_to_unlock > 0 ? context.blocks_to_unlock : kUnlockBlocks;
    message += " " + FormatAmount(context.locked) +
               " XMR is still locked; it can be spent in about " +
               std::to_string(blocks * kMinutesPerBlock) + " minutes (" +
               std::to_string(blocks) +
               (blocks == 1 ? " block)." : " blocks).");
  }
  return NotSent(422, message);
}

ApiAnswer PaymentRefusal(const RpcResult& failure,
                         const RefusalContext& context) {
  if (!failure.message.empty()) {
    std::fprintf(stderr, "kestran-service: Monero refused a payment: %s (%d)\n",
                 failure.message.c_str(), failure.code);
  }
  if (failure.kind == RpcResult::Kind::kBusy) {
    ApiAnswer busy = NotSent(503,
                             "This wallet is busy with another request. "
                             "Nothing was sent; try again in a moment.");
    busy.headers["Retry-After"] = "5";
    return busy;
  }
  if (failure.kind == RpcResult::Kind::kNoAnswer) {
    return NotSent(503,
                   "The Monero network did not answer in time. Nothing was "
                   "sent; try again in a moment.");
  }
  switch (failure.code) {
    case kWrongAddress:
      return NotSent(400, "Invalid address");
    case kNotEnoughMoney:
    case kNotEnoughUnlockedMoney:
    case kTxNotPossible:
      // "tx not possible": what is unlocked cannot pay the amount and the
      // fee together (Monero's own word for a MAX that left no room).
      return NotEnoughUnlocked(context);
    case kZeroAmount:
    case kZeroDestination:
      return NotSent(400, "The amount must be above 0");
    case kTxTooLarge:
      return NotSent(
          422, "This transaction would be too large. Send a smaller amount.");
    case kNotEnoughOutsToMix:
      return NotSent(422,
                     "The chain has too few outputs for a private transaction "
                     "yet. Try again in a few minutes.");
    case kDaemonBusy:
    case kNoDaemonConnection:
      return NotSent(503,
                     "The wallet service cannot reach the Monero network. "
                     "Nothing was sent; try again later.");
    default:
      break;
  }
  if (Contains(failure.message, "double spend") ||
      Contains(failure.message, "already spent") ||
      Contains(failure.message, "key image")) {
    return SpentElsewhere();
  }
  if (Contains(failure.message, "fee") && Contains(failure.message, "low")) {
    return NotSent(422,
                   "The Monero network asks a higher fee than this priority "
                   "pays. Nothing was sent; choose a higher priority.");
  }
  if (failure.code == kGenericTransferError && context.locked > 0)
    return NotEnoughUnlocked(context);
  return NotSent(422,
                 "Monero could not make this payment. Nothing was sent; try "
                 "a smaller amount, or wait until all of your money is "
                 "unlocked.");
}

ApiAnswer SpentElsewhere() {
  return NotSent(422,
                 "Some of this money was already spent by another copy of "
                 "this wallet (restored from the same seed elsewhere). Nothing "
                 "was sent; wait a minute for the balance to catch up, then "
                 "try again.");
}

ApiAnswer OutcomeUnknown() {
  ApiAnswer answer = ErrorAnswer(
      409,
      "This payment's outcome is not known yet: the Monero network is slow to "
      "answer. It may still go through. Do not pay again; ask again with the "
      "same payment key, or check your transactions.");
  answer.body["outcome"] = "unknown";
  return answer;
}

}  // namespace kestran::service
