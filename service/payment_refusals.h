// The answers to a payment that was not sent, in words a person
// understands: Monero's own text goes to the service's log, never alone on
// the screen. Every answer carries `outcome`: "not_sent" when nothing left
// the wallet, "unknown" when that is not known yet. Pure apart from the log.
#ifndef KESTRAN_SERVICE_PAYMENT_REFUSALS_H_
#define KESTRAN_SERVICE_PAYMENT_REFUSALS_H_

#include <cstdint>
#include <optional>

#include "service/api_answer.h"
#include "service/wallet_backend.h"

namespace kestran::service {

// What the wallet's balance said before the payment was tried, for the
// words of a refusal.
struct RefusalContext {
  std::optional<std::uint64_t> fee;  // of this payment's priority, if known
  std::uint64_t locked = 0;          // balance − unlocked
  std::uint64_t blocks_to_unlock = 0;
};

// The answer for a payment refused or failed while it was being made (so
// nothing was relayed): `failure.ok()` is false.
ApiAnswer PaymentRefusal(const RpcResult& failure,
                         const RefusalContext& context);

// "Not enough unlocked money …": also what the service says itself when the
// amount is above the unlocked balance.
ApiAnswer NotEnoughUnlocked(const RefusalContext& context);

// A payment refused because another copy of the wallet spent its coins.
ApiAnswer SpentElsewhere();

// The answer while a payment's outcome is not known: it may still go
// through, and the service goes on finding out.
ApiAnswer OutcomeUnknown();

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_PAYMENT_REFUSALS_H_
