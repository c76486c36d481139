'use strict';
// Answers are checked before they are shown: a balance answer without figures
// is no balance, lists and seed words have bounds, and only an address of a
// Monero address's shape becomes a QR code, encoded as UTF-8. Texts that are
// not well-formed (lone surrogates) never break a page.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const UNKNOWN_SIDEBAR = '\u2014 XMR\nBalance could not be loaded yet';

test('a balance answer without figures leaves the balance unknown; a real zero is zero', async () => {
  const rows = [
    ['null', { json: null }, UNKNOWN_SIDEBAR],
    ['empty object', { json: {} }, UNKNOWN_SIDEBAR],
    ['balance absent', { json: { unlocked: 3, balance_usd: 5 } }, UNKNOWN_SIDEBAR],
    ['balance null', { json: { balance: null } }, UNKNOWN_SIDEBAR],
    ['balance not a number', { json: { balance: 'lots' } }, UNKNOWN_SIDEBAR],
    ['balance true', { json: { balance: true } }, UNKNOWN_SIDEBAR],
    ['balance in hexadecimal', { json: { balance: '0x10' } }, UNKNOWN_SIDEBAR],
    ['balance spelt Infinity', { json: { balance: 'Infinity' } }, UNKNOWN_SIDEBAR],
    ['balance in binary', { json: { balance: '0b11' } }, UNKNOWN_SIDEBAR],
    ['dollar value in hexadecimal', { json: { balance: 1, price_usd: 150, balance_usd: '0x10' } }, '1.0000 XMR\n$0.00'],
    ['zero', { json: { balance: 0, price_usd: 150 } }, '0.0000 XMR\n$0.00'],
    ['zero as text', { json: { balance: '0', price_usd: 150, balance_usd: '0' } }, '0.0000 XMR\n$0.00'],
    // Without a price the dollar value is unknown, not zero.
    ['no price', { json: { balance: 2, balance_usd: 0 } }, '2.0000 XMR\n\u2014'],
    ['price in hexadecimal', { json: { balance: 2, price_usd: '0x10' } }, '2.0000 XMR\n\u2014'],
  ];
  for (const [name, answer, want] of rows) {
    const rules = [{ method: 'GET', path: '/api/wallet/balance', times: null, ...answer }];
    await f.withWallet(env, { rules }, async ({ page }) => {
      await page.locator('#sidebar-bal .amt').waitFor({ timeout: f.SETTLE_MS });
      assert.equal(await page.locator('#sidebar-bal').innerText(), want, name);
    });
  }
});

test('the swap page draws at most 100 coins and a seed answer must hold 25 words', async () => {
  const coins = Array.from({ length: 1000 }, (_, i) => ({ sym: `C${i}`, rate: 1 }));
  await f.withWallet(env, { rules: [f.always('/api/swap/coins', coins)] }, async ({ page }) => {
    await f.goTo(page, 'Swap');
    assert.equal(await page.locator('.coin-item').count(), 100);
    assert.equal(await f.text(page, '.coin-item span'), 'C0');
  });
  const words = (n) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');
  for (const seed of [words(24), words(26), words(20000), `${words(24)} `]) {
    await f.withWelcome(env, async ({ page }) => {
      await env.svc.rules([{ method: 'POST', path: '/api/auth/create', json: { token: 'tok-s', wallet_id: 3, seed } }]);
      await f.press(page, 'Create New Wallet');
      await page.fill('#c-pw1', 'password123');
      await page.fill('#c-pw2', 'password123');
      await f.press(page, 'Generate Wallet');
      await page.locator('#c-err.show').waitFor({ timeout: f.SETTLE_MS });
      assert.match(await page.locator('#c-err').innerText(), /seed phrase came back malformed/);
      assert.equal(await page.locator('.seed-word').count(), 0);
    });
  }
});

const GOOD = f.address(95);
test('only an address of a Monero address\'s shape becomes a QR code', async () => {
  const rows = [
    ['95 characters', GOOD, true],
    ['106 characters', f.address(106), true],
    ['a Cyrillic letter whose low byte is a digit', '4\u0434' + GOOD.slice(2), false],
    ['outside base58 (0, O, I, l)', '40OIl' + GOOD.slice(5), false],
    ['96 characters', f.address(96), false],
    ['a lone surrogate', '4\ud800' + GOOD.slice(2), false],
  ];
  for (const [name, address, shaped] of rows) {
    await f.withWallet(env, { rules: [f.always('/api/wallet/address', { address })] }, async ({ page }) => {
      await f.goTo(page, 'Receive');
      assert.equal(await page.locator('.qr-center img').count(), shaped ? 1 : 0, name);
      assert.equal(await page.locator('#recv-wrong').count(), shaped ? 0 : 1, name);
      if (!shaped) assert.match(await f.text(page, '#recv-wrong'), /looks wrong/, name);
    });
  }
});

test('a coin symbol with a lone surrogate leaves the swap page whole', async () => {
  const coins = [{ sym: 'A\ud800', rate: 1 }, { sym: 'BTC', rate: 2 }];
  await f.withWallet(env, { rules: [f.always('/api/swap/coins', coins)] }, async ({ page }) => {
    await f.goTo(page, 'Swap');
    assert.equal(await page.locator('.coin-item').count(), 2);
  });
});

test('the page\'s QR drawing encodes UTF-8, not each character\'s low byte', async () => {
  const encoder = fs.readFileSync(
    path.join(__dirname, '..', '..', 'node_modules', 'qrcode-generator', 'dist', 'qrcode.js'), 'utf8');
  await f.withWelcome(env, async ({ page }) => {
    // The private build packs the same encoder after the page's script.
    await page.evaluate(`${encoder}\nwindow.qrcode = qrcode;`);
    const drawn = await page.evaluate(() => ({
      cyrillic: drawQr('monero:\u0434AB'),
      digit: drawQr('monero:4AB'),
      surrogate: drawQr('monero:\ud800AB'),
    }));
    assert.notEqual(drawn.cyrillic, drawn.digit);
    assert.match(drawn.surrogate, /^data:image\/png;base64,/);
  });
});

test('figures that are not decimal are never read as numbers', async () => {
  const rules = [
    f.always('/api/wallet/balance', { balance: '2', unlocked: '0x10', estimated_fee: '0x10' }),
    f.always('/api/wallet/transactions', [{ type: 'receive', amount: '0x10', status: 'confirmed', created_at: '2026-01-01' }]),
  ];
  await f.withWallet(env, { rules }, async ({ page }) => {
    assert.equal(await f.text(page, '.tx-row .a'), '+\u2014 XMR');
    await f.goTo(page, 'Send');
    assert.equal(await f.text(page, '#s-avail'), '0.0000 XMR');
    assert.equal(await f.text(page, '#fee-hint'), 'Fee \u2248 0.000400 XMR');
  });
});

test('a balance without a price shows the price and the dollar value as unknown on every page', async () => {
  await f.withWallet(env, { rules: [f.always('/api/wallet/balance', { balance: 2, unlocked: 1, balance_usd: 0 })] }, async ({ page }) => {
    assert.equal(await f.text(page, '.bal-sub'), '\u2248 \u2014');
    assert.equal(await f.text(page, '.bal-mini:nth-child(2) .v'), '\u2014');
    await f.goTo(page, 'Settings');
    assert.equal(await f.text(page, '.set-row:nth-child(3) .d'), '\u2014');
  });
});
