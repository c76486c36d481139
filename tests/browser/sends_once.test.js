'use strict';
// One payment per intent: every send carries an Idempotency-Key; pressing
// Send again on the same form after an unknown outcome sends the same key, so
// the service answers with the first payment's outcome instead of paying
// twice; a definite answer or a changed form starts a new payment.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const SEND = '/api/wallet/send';
const UNSURE =
  'We don\u2019t know yet whether this payment went through. It may still arrive. ' +
  'Press Send again to check \u2014 it will not pay twice.';
// The stand-in's words for a payment it made but has not confirmed (payments.js).
const SERVICE_UNKNOWN =
  'The Monero network has not confirmed this payment yet. It may still go through; ' +
  'ask again with the same payment to learn its outcome.';

/** The Idempotency-Key of each send the service received, in order. */
async function keys() {
  return (await f.requestsTo(env.svc, 'POST', SEND)).map((r) => r.headers['idempotency-key']);
}

/** The wallet's sends as the service holds them (its demo history has two). */
async function sends(w) {
  const res = await fetch(env.svc.url + '/api/wallet/transactions?limit=100', {
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${w.token}` },
  });
  return (await res.json()).filter((t) => t.type === 'send');
}

/** Opens the send page of a new wallet of the stand-in (10.25 XMR unlocked) and fills it in. */
function withFilledForm(fn) {
  return f.withWallet(env, {}, async (p, w) => {
    await f.goTo(p.page, 'Send');
    await fill(p.page, { amt: '1' });
    return fn(p, w);
  });
}

async function fill(page, { addr = f.address(95), amt }) {
  await page.fill('#s-addr', addr);
  await page.fill('#s-amt', amt);
}

/** Presses Send and waits until the service has had `n` sends in all. */
async function send(page, n) {
  await f.press(page, 'Send');
  await f.waitUntil(async () => (await keys()).length >= n, `send ${n}`);
  await f.requestsSettled(page, { path: SEND, count: n });
}

async function sentTxid(page) {
  await page.locator('.pg-title', { hasText: 'Sent!' }).waitFor({ timeout: f.SETTLE_MS });
  return await f.text(page, '#content .txid');
}

test('every send carries a key of 32 lowercase hex digits', () =>
  withFilledForm(async ({ page }) => {
    await send(page, 1);
    assert.match((await keys())[0], /^[0-9a-f]{32}$/);
  }));

describe('an unknown outcome: the next press asks after the same payment and shows it sent', () => {
  // How the first press ends, and the message before the page's own words.
  const rows = [
    { name: 'the service answers 409, outcome unknown', fault: { end: 'unknown' }, message: SERVICE_UNKNOWN },
    // Made by the service, and the answer lost on its way back.
    { name: 'no answer', lost: true, message: 'Connection failed. Check internet.' },
    // Not made: the rule answers instead of the wallet; the second press pays.
    { name: 'a 503 that does not say nothing was sent', rule: { status: 503, json: { error: 'Upstream timed out' } },
      message: 'Upstream timed out' },
  ];
  for (const row of rows) {
    test(row.name, () =>
      withFilledForm(async ({ page }, w) => {
        if (row.fault) await env.svc.sendFaults([row.fault]);
        if (row.rule) await env.svc.rules([{ method: 'POST', path: SEND, ...row.rule }]);
        if (row.lost) {
          await page.route(f.h.settings.apiBase + SEND, async (route) => {
            await route.fetch();
            await route.abort('connectionreset');
          }, { times: 1 });
        }
        await send(page, 1);
        await f.expectError(page, 's-err', `${row.message} ${UNSURE}`);
        await send(page, 2);
        const txid = await sentTxid(page);
        const [first, second] = await keys();
        assert.equal(second, first, 'the same key');
        const made = await sends(w);
        assert.equal(made.length, 3, 'paid once');
        assert.equal(made[0].txid, txid, 'the newest send');
      }));
  }

  test('the payment is drawn back into the form when the user comes back to it', () =>
    withFilledForm(async ({ page }) => {
      await page.locator('.pri-btn', { hasText: 'Fast' }).click();
      await env.svc.sendFaults([{ end: 'unknown' }]);
      await send(page, 1);
      await f.goTo(page, 'Settings');
      await f.goTo(page, 'Send');
      assert.deepEqual(
        [await page.inputValue('#s-addr'), await page.inputValue('#s-amt'), await f.text(page, '.pri-btn.active')],
        [f.address(95), '1', 'Fast']);
      await f.expectError(page, 's-err', `${SERVICE_UNKNOWN} ${UNSURE}`);
      await send(page, 2);
      await sentTxid(page);
      const [first, second] = await keys();
      assert.equal(second, first);
    }));
});

describe('a new payment gets a new key', () => {
  // The first press and its answer, then what the user does before pressing again.
  const rows = [
    { name: 'after a payment that went through', then: (page) => f.goTo(page, 'Send').then(() => fill(page, { amt: '1' })) },
    { name: 'after a refusal that sent nothing', rule: { status: 422, json: { error: 'Refused here', outcome: 'not_sent' } },
      shown: 'Refused here' },
    // The service's own words stand alone: it knows that nothing was sent.
    { name: 'after a 503 that sent nothing', rule: { status: 503, json: { error: 'Busy. Nothing was sent.', outcome: 'not_sent' } },
      shown: 'Busy. Nothing was sent.' },
    { name: 'after an unknown outcome, the amount edited', fault: { end: 'unknown' },
      then: (page) => page.fill('#s-amt', '1.5') },
    { name: 'after an unknown outcome, the address edited', fault: { end: 'unknown' },
      then: (page) => page.fill('#s-addr', f.ADDRESSES.mainnet.subaddress) },
    { name: 'after an unknown outcome, the priority changed', fault: { end: 'unknown' },
      then: (page) => page.locator('.pri-btn', { hasText: 'Low' }).click() },
    { name: 'after an unknown outcome, MAX pressed', fault: { end: 'unknown' }, then: (page) => f.press(page, 'MAX') },
  ];
  for (const row of rows) {
    test(row.name, () =>
      withFilledForm(async ({ page }) => {
        if (row.fault) await env.svc.sendFaults([row.fault]);
        if (row.rule) await env.svc.rules([{ method: 'POST', path: SEND, ...row.rule }]);
        await send(page, 1);
        if (row.shown) await f.expectError(page, 's-err', row.shown);
        if (row.then) await row.then(page);
        await send(page, 2);
        const [first, second] = await keys();
        assert.match(second, /^[0-9a-f]{32}$/);
        assert.notEqual(second, first);
      }));
  }
});
