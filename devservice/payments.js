'use strict';
// One payment per Idempotency-Key, as docs/protocol.md (Send) describes the
// wallet service: each key is recorded with its request before anything is
// paid, and with its answer once there is one. A repeat of the same request
// gets that answer again and pays nothing; a repeat while the first is still
// on its way hears that its outcome is unknown (409); the key used for
// another request is refused (422). A request without a key is a new payment
// every time. Every error answer says what became of the money (`outcome`).
//
// Test faults (dev_controls.js) make a payment stall before it is made, or
// make it and then answer 409 or close the connection without an answer, so
// that the page's handling of an unknown outcome can be seen.

const { RequestError } = require('./wallets');

/** What the service accepts as a key (the page sends 32 lowercase hex digits). */
const KEY_FORM = /^[A-Za-z0-9_-]{16,64}$/;
const UNKNOWN_TEXT =
  'The Monero network has not confirmed this payment yet. It may still go through; ' +
  'ask again with the same payment to learn its outcome.';
const OTHER_REQUEST_TEXT = 'This payment key was used for another payment. Nothing was sent.';

/**
 * A send's answer: status, JSON body and extra headers; `drop` closes the
 * connection without any answer.
 * @typedef {{ status: number, json?: object, headers?: Record<string, string>, drop?: boolean }} SendAnswer
 */
/** @typedef {{ delayMs: number, end: 'answer' | 'unknown' | 'drop' }} SendFault */

/** The answer of a refusal: nothing left the wallet. */
function notSent(status, error) {
  return { status, json: { error, outcome: 'not_sent' } };
}

/** The members that make two requests the same payment. */
function fingerprint(body) {
  return JSON.stringify([body.address, body.amount, body.priority, body.all === true]);
}

/**
 * Makes the payment of `body` from wallet `w` (WalletBook.send) and gives its
 * answer; a refusal becomes a not-sent answer.
 * @returns {SendAnswer}
 */
function pay(book, w, body) {
  try {
    return { status: 200, json: book.send(w, body) };
  } catch (err) {
    if (err instanceof RequestError) return notSent(err.status, err.message);
    throw err;
  }
}

/**
 * Answers one send request of wallet `w`. `key` is the Idempotency-Key header
 * (undefined without one); `takeFault()` gives the test fault for a new
 * payment, or null.
 * @returns {Promise<SendAnswer>}
 */
async function sendPayment(book, w, body, key, takeFault) {
  if (key !== undefined && !KEY_FORM.test(key)) {
    return notSent(400, 'Idempotency-Key must be 16 to 64 letters, digits, - or _');
  }
  const seen = key === undefined ? undefined : w.payments.get(key);
  if (seen) {
    if (seen.print !== fingerprint(body)) return notSent(422, OTHER_REQUEST_TEXT);
    if (!seen.answer) return { status: 409, json: { error: UNKNOWN_TEXT, outcome: 'unknown' } };
    return { ...seen.answer, headers: { 'Idempotency-Replayed': 'true' } };
  }
  // Recorded before anything is paid, as the service records it in its database.
  const entry = { print: fingerprint(body), answer: null };
  if (key !== undefined) w.payments.set(key, entry);
  const fault = takeFault();
  if (fault && fault.delayMs > 0) await new Promise((r) => setTimeout(r, fault.delayMs));
  entry.answer = pay(book, w, body);
  if (fault && fault.end === 'unknown') return { status: 409, json: { error: UNKNOWN_TEXT, outcome: 'unknown' } };
  if (fault && fault.end === 'drop') return { status: 0, drop: true };
  return entry.answer;
}

module.exports = { sendPayment };
