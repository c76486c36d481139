'use strict';
// The send page as a user fills it in: the checks in their order, what goes to
// the service, the MAX button and fee hints, and the result screen.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const SEND = '/api/wallet/send';
const BALANCE = '/api/wallet/balance';

function balance(unlocked, extra = {}) {
  return {
    balance: unlocked + 0.5,
    unlocked,
    pending: 0.5,
    price_usd: 150.5,
    balance_usd: (unlocked + 0.5) * 150.5,
    estimated_fee: 0.0001,
    ...extra,
  };
}

// Opens the send page of a wallet whose balance answer is always `bal`; the
// send answer is `sendAnswer` (every time) when given.
function withSendPage({ bal, sendAnswer }, fn) {
  const rules = [f.always(BALANCE, bal)];
  if (sendAnswer !== undefined) rules.push(f.always(SEND, sendAnswer, { method: 'POST' }));
  return f.withWallet(env, { rules }, async (p) => {
    await f.goTo(p.page, 'Send');
    await p.page.locator('#s-addr').waitFor();
    return fn(p);
  });
}

async function fillForm(page, { addr, amt, pri }) {
  await page.fill('#s-addr', addr);
  await page.fill('#s-amt', amt);
  if (pri) await page.locator('.pri-btn', { hasText: pri }).click();
}

describe('send form checks', () => {
  // Unlocked 2 XMR. Rows run in order on one form, which stays after a refusal.
  const ok = f.address(95);
  const rows = [
    { addr: f.address(89), amt: '0.5', err: 'Invalid address' },
    { addr: `   ${f.address(89)}  \n`, amt: '0.5', err: 'Invalid address' },
    { addr: f.address(89), amt: 'abc', err: 'Invalid address' },
    // Past the length rule, the address is checked in full before the amount.
    { addr: f.address(90), amt: 'abc', err: 'This is not a Monero address: an address has 95 characters, or 106 with a payment ID' },
    { addr: `<b>&"'x`.repeat(15).slice(0, 95), amt: '0.1',
      err: 'This is not a Monero address: it has characters that no address has' },
    { addr: ok, amt: '0', err: 'Enter amount' },
    { addr: ok, amt: '-1', err: 'Enter amount' },
    { addr: ok, amt: '', err: 'Enter amount' },
    { addr: ok, amt: '   ', err: 'Enter amount' },
    { addr: ok, amt: 'abc', err: 'Enter amount' },
    { addr: ok, amt: 'XMR 1', err: 'Enter amount' },
    { addr: ok, amt: '2.0001', err: 'Insufficient funds' },
    { addr: ok, amt: '3 XMR', err: 'Insufficient funds' },
  ];
  test('refusals, in the order the checks run; nothing is sent', () =>
    withSendPage({ bal: balance(2) }, async ({ page }) => {
      assert.match(await page.locator('.card').first().innerText(), /Available: 2\.0000 XMR/);
      for (const row of rows) {
        await fillForm(page, row);
        await f.press(page, 'Send');
        await f.expectError(page, 's-err', row.err);
        assert.equal(await page.inputValue('#s-amt'), row.amt, 'the typed amount stays');
      }
      assert.deepEqual(await f.requestsTo(env.svc, 'POST', SEND), []);
    }));

  // Rows that pass: what the service receives (address and amount trimmed, the
  // amount as typed text, the priority's value) and the result screen's
  // fallbacks for an empty answer.
  const passRows = [
    { addr: f.ADDRESSES.mainnet.subaddress, amt: '1.5 XMR', pri: null, body: { amount: '1.5 XMR', priority: 'medium' } },
    { addr: `  ${f.address(95)}\n`, amt: '  2 ', pri: 'Low', body: { amount: '2', priority: 'low' } },
    { addr: f.ADDRESSES.mainnet.integrated, amt: '.25', pri: 'Normal', body: { amount: '.25', priority: 'medium' } },
    { addr: f.address(95), amt: '1e-3', pri: 'Fast', body: { amount: '1e-3', priority: 'high' } },
  ];
  test('accepted sends: the request body and the fallbacks of an empty answer', () =>
    withSendPage({ bal: balance(2), sendAnswer: {} }, async ({ page }) => {
      let n = 0;
      for (const row of passRows) {
        if (n > 0) await f.goTo(page, 'Send');
        await fillForm(page, row);
        await f.press(page, 'Send');
        n += 1;
        assert.deepEqual(await f.sentBody(env.svc, 'POST', SEND, n),
          { address: row.addr.trim(), ...row.body }, JSON.stringify(row));
        await page.locator('.pg-title', { hasText: 'Sent!' }).waitFor({ timeout: f.SETTLE_MS });
        const card = await f.text(page, '#content .card');
        for (const line of [`Amount: ${row.body.amount} XMR`, 'Fee: ~0.0001 XMR', 'TXID: pending', 'Status: pending']) {
          assert.ok(card.includes(line), `${line} in ${card}`);
        }
      }
    }));
});

describe('MAX and the fee hint', () => {
  const rows = [
    { bal: balance(1), max: '0.9996', hints: ['0.000100', '0.000400', '0.002000'] },
    { bal: balance(0), max: '-0.0004', hints: ['0.000100', '0.000400', '0.002000'] },
    { bal: balance(3, { estimated_fee: '0.0005' }), max: '2.9980', hints: ['0.000500', '0.002000', '0.010000'] },
    { bal: balance(3, { estimated_fee: 0 }), max: '2.9996', hints: ['0.000100', '0.000400', '0.002000'] },
  ];
  for (const row of rows) {
    test(`unlocked ${row.bal.unlocked}, fee ${JSON.stringify(row.bal.estimated_fee)} -> MAX ${row.max}`, () =>
      withSendPage({ bal: row.bal }, async ({ page }) => {
        assert.equal(await f.text(page, '#fee-hint'), `Fee ≈ ${row.hints[1]} XMR`);
        assert.equal(await f.text(page, '.pri-btn.active'), 'Normal');
        for (const [i, pri] of ['Low', 'Normal', 'Fast'].entries()) {
          await page.locator('.pri-btn', { hasText: pri }).click();
          assert.deepEqual(await page.locator('.pri-btn.active').allTextContents(), [pri]);
          assert.equal(await f.text(page, '#fee-hint'), `Fee ≈ ${row.hints[i]} XMR`);
          await page.fill('#s-amt', '');
          await f.press(page, 'MAX');
          assert.equal(await page.inputValue('#s-amt'), row.max, `MAX with ${pri}`);
        }
        if (row.max.startsWith('-')) {
          await page.fill('#s-addr', f.address(95));
          await f.press(page, 'Send');
          await f.expectError(page, 's-err', 'Enter amount');
        }
      }));
  }

  test('an amount equal to the unlocked balance passes', () =>
    withSendPage({ bal: balance(1), sendAnswer: {} }, async ({ page }) => {
      await fillForm(page, { addr: f.address(95), amt: '1' });
      await f.press(page, 'Send');
      assert.equal((await f.sentBody(env.svc, 'POST', SEND)).amount, '1');
    }));
});

describe('result screen', () => {
  const rows = [
    {
      name: 'the answer’s values',
      answer: { amount: '0.42', fee: 0.0008, txid: 'ab<i>cd</i>', status: 'relayed' },
      lines: ['Amount: 0.42 XMR', 'Fee: 0.0008 XMR', 'TXID: ab<i>cd</i>', 'Status: relayed'],
    },
    {
      name: 'empty, 0 and null values',
      answer: { amount: 0, fee: '', txid: null, status: '' },
      lines: ['Amount: 0.5 XMR', 'Fee: ~0.0001 XMR', 'TXID: pending', 'Status: pending'],
    },
  ];
  for (const row of rows) {
    test(row.name, () =>
      withSendPage({ bal: balance(2), sendAnswer: row.answer }, async ({ page }) => {
        await fillForm(page, { addr: f.address(95), amt: '0.5' });
        await f.press(page, 'Send');
        await page.locator('.pg-title', { hasText: 'Sent!' }).waitFor({ timeout: f.SETTLE_MS });
        const card = await f.text(page, '#content .card');
        assert.ok(card.includes('Transaction submitted'), card);
        for (const line of row.lines) assert.ok(card.includes(line), `${line} in ${card}`);
        assert.equal(await page.locator('#content i').count(), 0, 'the txid is text, not markup');
      }));
  }

  test('stays after the immediate refresh; Back to Wallet leaves it', () =>
    withSendPage({ bal: balance(2) }, async ({ page }) => {
      assert.equal(await f.text(page, '#sidebar-bal .amt'), '2.5000 XMR');
      // The send itself goes to the service; the refresh that follows it
      // brings a new balance, which shows in the sidebar.
      await env.svc.clearRules();
      await env.svc.rules([
        f.always(BALANCE, balance(1.25)),
        { method: 'POST', path: SEND, json: { amount: '0.75', fee: '0.0004', txid: 'feed', status: 'pending' } },
      ]);
      await fillForm(page, { addr: f.address(95), amt: '0.75' });
      await f.press(page, 'Send');
      await page.locator('#sidebar-bal .amt', { hasText: '1.7500 XMR' }).waitFor({ timeout: f.SETTLE_MS });
      assert.equal(await f.text(page, '.pg-title'), 'Sent!');
      assert.match(await f.text(page, '#content .card'), /TXID: feed/);
      assert.match(await f.text(page, '#nav .nav-item.active'), /Send/);
      await f.press(page, 'Back to Wallet');
      await page.locator('#nav .nav-item.active', { hasText: 'Wallet' }).waitFor();
    }));
});
