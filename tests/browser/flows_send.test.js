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

  // The stand-in's wallet (10.25 XMR unlocked) with change of its own still
  // locked: the whole unlocked amount leaves no room for the fee, and the
  // service's refusal says when the change can be spent. Nothing was sent.
  test('a refusal for locked change shows the service\'s words', () =>
    f.withWallet(env, {}, async ({ page }, w) => {
      await env.svc.walletState(w.wallet_id, { locked_change: '0.6' });
      await page.evaluate(() => refresh());
      await f.goTo(page, 'Send');
      await fillForm(page, { addr: ok, amt: '10.25', pri: 'Low' });
      await f.press(page, 'Send');
      await f.expectError(page, 's-err', 'Not enough unlocked money for this amount and its fee (about 0.00012 XMR). ' +
        '0.6 XMR is still locked and can be spent in about 20 minutes (10 blocks).');
      assert.equal(await f.text(page, '#s-avail'), '10.2500 XMR');
      assert.equal((await f.requestsTo(env.svc, 'POST', SEND)).length, 1);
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

const PRIORITIES = ['Low', 'Normal', 'Fast'];
const NOTHING_UNLOCKED = 'Nothing unlocked to send yet';
const FEE_NOT_COVERED = 'Your unlocked balance does not cover the fee';

describe('MAX and the fee hint', () => {
  // The fee hint and MAX's figure (rounded down) at Low, Normal and Fast:
  // the balance's fees per priority when all three are there, else its one
  // estimate scaled by 1, 4 and 20. null: MAX refuses, with that message.
  const rows = [
    { name: 'estimate only', bal: balance(1),
      hints: ['0.000100', '0.000400', '0.002000'], max: ['0.9999', '0.9996', '0.9980'] },
    { name: 'estimate as text', bal: balance(3, { estimated_fee: '0.0005' }),
      hints: ['0.000500', '0.002000', '0.010000'], max: ['2.9995', '2.9980', '2.9900'] },
    { name: 'estimate 0', bal: balance(3, { estimated_fee: 0 }),
      hints: ['0.000100', '0.000400', '0.002000'], max: ['2.9999', '2.9996', '2.9980'] },
    { name: 'fees per priority', bal: balance(2, { fees: { low: '0.00003', medium: 0.00012, high: '0.0009' } }),
      hints: ['0.000030', '0.000120', '0.000900'], max: ['1.9999', '1.9998', '1.9991'] },
    { name: 'fees without high: the estimate', bal: balance(2, { fees: { low: '0.00003', medium: 0.00012 } }),
      hints: ['0.000100', '0.000400', '0.002000'], max: ['1.9999', '1.9996', '1.9980'] },
    // MAX takes the fee of sending everything; the hint stays an ordinary payment's.
    { name: 'send-all fees', bal: balance(2, { fees: { low: '0.00003', medium: 0.00012, high: '0.0009' },
      send_all_fees: { low: '0.00021', medium: '0.0008', high: 0.0061 } }),
      hints: ['0.000030', '0.000120', '0.000900'], max: ['1.9997', '1.9992', '1.9939'] },
    { name: 'send-all fees without fees', bal: balance(2, { send_all_fees: { low: '0.00021', medium: '0.0008', high: 0.0061 } }),
      hints: ['0.000100', '0.000400', '0.002000'], max: ['1.9997', '1.9992', '1.9939'] },
    { name: 'send-all fees without high: fees', bal: balance(2, { fees: { low: '0.00003', medium: 0.00012, high: '0.0009' },
      send_all_fees: { low: '0.00021', medium: '0.0008' } }),
      hints: ['0.000030', '0.000120', '0.000900'], max: ['1.9999', '1.9998', '1.9991'] },
    { name: 'send-all fee above what is unlocked', bal: balance(0.003, { send_all_fees: { low: '0.001', medium: '0.002', high: '0.004' } }),
      hints: ['0.000100', '0.000400', '0.002000'], max: ['0.0020', '0.0010', null], refusal: FEE_NOT_COVERED },
    { name: 'nothing unlocked', bal: balance(0),
      hints: ['0.000100', '0.000400', '0.002000'], max: [null, null, null], refusal: NOTHING_UNLOCKED },
    { name: 'unlocked below the Normal fee', bal: balance(0.0003),
      hints: ['0.000100', '0.000400', '0.002000'], max: ['0.0002', null, null], refusal: FEE_NOT_COVERED },
    { name: 'unlocked equal to the Low fee', bal: balance(0.0001),
      hints: ['0.000100', '0.000400', '0.002000'], max: [null, null, null], refusal: FEE_NOT_COVERED },
  ];
  for (const row of rows) {
    test(`${row.name}: hints ${row.hints.join(' / ')}, MAX ${row.max.join(' / ')}`, () =>
      withSendPage({ bal: row.bal }, async ({ page }) => {
        assert.equal(await f.text(page, '#fee-hint'), `Fee ≈ ${row.hints[1]} XMR`);
        assert.equal(await f.text(page, '.pri-btn.active'), 'Normal');
        for (const [i, pri] of PRIORITIES.entries()) {
          await page.locator('.pri-btn', { hasText: pri }).click();
          assert.deepEqual(await page.locator('.pri-btn.active').allTextContents(), [pri]);
          assert.equal(await f.text(page, '#fee-hint'), `Fee ≈ ${row.hints[i]} XMR`);
          // A refused MAX leaves what was typed and says why.
          await page.fill('#s-amt', 'typed');
          await f.press(page, 'MAX');
          if (row.max[i] === null) await f.expectError(page, 's-err', row.refusal);
          else assert.equal((await f.errorLine(page, 's-err')).cls, 'error', `${pri}: no message`);
          assert.equal(await page.inputValue('#s-amt'), row.max[i] ?? 'typed', `MAX with ${pri}`);
        }
      }));
  }

  test('while MAX\'s figure stands, a priority change brings it up to date or takes it away; a typed amount stays', () =>
    withSendPage({ bal: balance(0.0015) }, async ({ page }) => {
      // 0.0015 unlocked, an estimate of 0.0001: Fast (0.002) is not covered.
      const steps = [
        { press: 'MAX', amt: '0.0011' },
        { pri: 'Low', amt: '0.0014' },
        { pri: 'Fast', amt: '', err: FEE_NOT_COVERED },
        { pri: 'Low', amt: '' },
        { press: 'MAX', amt: '0.0014' },
        // The same number written otherwise is a typed amount, not MAX's figure.
        { type: '0.00140', pri: 'Normal', amt: '0.00140' },
        { type: '0.001', pri: 'Low', amt: '0.001' },
      ];
      for (const step of steps) {
        if (step.type !== undefined) await page.fill('#s-amt', step.type);
        if (step.press) await f.press(page, step.press);
        if (step.pri) await page.locator('.pri-btn', { hasText: step.pri }).click();
        assert.equal(await page.inputValue('#s-amt'), step.amt, JSON.stringify(step));
        if (step.err) await f.expectError(page, 's-err', step.err);
      }
    }));

  // The stand-in's own wallet: 10.25 XMR unlocked, fees 0.00012, 0.00048 and
  // 0.0024; its send-all fees are the same with two unlocked outputs and twice
  // them with six. MAX then Send asks for everything; the result screen shows
  // what the service says it sent and charged, not the figure in the field.
  const sweeps = [
    { pri: 'Low', outputs: 2, max: '10.2498', priority: 'low', amount: '10.24988', fee: '0.00012' },
    { pri: 'Normal', outputs: 2, max: '10.2495', priority: 'medium', amount: '10.24952', fee: '0.00048' },
    { pri: 'Fast', outputs: 2, max: '10.2476', priority: 'high', amount: '10.2476', fee: '0.0024' },
    { pri: 'Low', outputs: 6, max: '10.2497', priority: 'low', amount: '10.24976', fee: '0.00024' },
    { pri: 'Normal', outputs: 6, max: '10.2490', priority: 'medium', amount: '10.24904', fee: '0.00096' },
    { pri: 'Fast', outputs: 6, max: '10.2452', priority: 'high', amount: '10.2452', fee: '0.0048' },
  ];
  for (const row of sweeps) {
    test(`MAX at ${row.pri} with ${row.outputs} outputs unlocked, then Send, sends everything`, () =>
      f.withWallet(env, {}, async ({ page }, w) => {
        await env.svc.walletState(w.wallet_id, { unlocked_outputs: row.outputs });
        await page.evaluate(() => refresh());
        await f.goTo(page, 'Send');
        await page.fill('#s-addr', f.address(95));
        await page.locator('.pri-btn', { hasText: row.pri }).click();
        await f.press(page, 'MAX');
        assert.equal(await page.inputValue('#s-amt'), row.max);
        await f.press(page, 'Send');
        assert.deepEqual(await f.sentBody(env.svc, 'POST', SEND),
          { address: f.address(95), amount: row.max, priority: row.priority, all: true });
        await page.locator('.pg-title', { hasText: 'Sent!' }).waitFor({ timeout: f.SETTLE_MS });
        const card = await f.text(page, '#content .card');
        for (const line of [`Amount: ${row.amount} XMR`, `Fee: ${row.fee} XMR`]) assert.ok(card.includes(line), `${line} in ${card}`);
      }));
  }

  test('a MAX figure that was edited is an ordinary amount', () =>
    withSendPage({ bal: balance(1), sendAnswer: {} }, async ({ page }) => {
      await page.fill('#s-addr', f.address(95));
      await f.press(page, 'MAX');
      await page.fill('#s-amt', '0.9995');
      await f.press(page, 'Send');
      assert.deepEqual(await f.sentBody(env.svc, 'POST', SEND), { address: f.address(95), amount: '0.9995', priority: 'medium' });
    }));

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
      name: 'a send of everything in three transactions',
      answer: { amount: '5.1', fee: '0.0031', txid: 'aa11', txids: ['aa11', 'bb22', 'cc33'], status: 'pending' },
      lines: ['Amount: 5.1 XMR', 'Fee: 0.0031 XMR', 'TXID: aa11', 'Sent as 3 transactions; the TXID is the first one’s.'],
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
