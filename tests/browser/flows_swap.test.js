'use strict';
// The swap page: coin tiles, the estimate, the checks before asking for a
// deposit address, the result screen, and hostile texts from the service.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const COINS = '/api/swap/coins';
const SWAP = '/api/swap/create';
const FIXED = ['BTC', 'ETH', 'USDT', 'SOL', 'LTC', 'BNB', 'XRP', 'DOGE'];
const ICON_PATH = '/gh/spothq/cryptocurrency-icons@master/svg/color/';
// Markup and both quote kinds: shown as text, never run.
const HOSTILE = `<img src=x onerror=window.__pwned=1>"'`;

function withSwapPage({ coins, swapAnswer }, fn) {
  const rules = [f.always(COINS, coins)];
  if (swapAnswer) rules.push(f.always(SWAP, swapAnswer, { method: 'POST' }));
  return f.withWallet(env, { rules }, async (p) => {
    await f.goTo(p.page, 'Swap');
    await p.page.locator('#sw-amt').waitFor();
    return fn(p);
  });
}

async function tiles(page) {
  return page.locator('.coin-grid .coin-item span').allTextContents();
}

async function activeTiles(page) {
  return page.locator('.coin-grid .coin-item.active span').allTextContents();
}

async function tile(page, sym) {
  return page.locator('.coin-grid .coin-item').filter({ has: page.locator('span', { hasText: sym }) }).first();
}

async function estimateFor(page, amount) {
  await page.fill('#sw-amt', amount);
  return f.text(page, '#sw-est');
}

async function askSwap(page, amount) {
  await page.fill('#sw-amt', amount);
  await f.press(page, 'Get Deposit Address');
}

async function pwned(page) {
  return page.evaluate(() => window.__pwned);
}

describe('coin tiles and estimate', () => {
  test('no coins from the service: the eight fixed tiles, BTC active, no rate', () =>
    withSwapPage({ coins: [] }, async ({ page }) => {
      assert.equal(await f.text(page, '.pg-title'), 'Swap → XMR');
      assert.deepEqual(await tiles(page), FIXED);
      assert.deepEqual(await activeTiles(page), ['BTC']);
      assert.equal(await f.text(page, '#sw-est'), '0.0000 XMR');
      assert.equal(await estimateFor(page, '5'), '0.0000 XMR');
      await f.press(page, 'Get Deposit Address');
      await f.expectError(page, 'sw-err', 'Rate unavailable, try later');
      await (await tile(page, 'DOGE')).click();
      assert.deepEqual(await activeTiles(page), ['DOGE']);
      await f.press(page, 'Get Deposit Address');
      await f.expectError(page, 'sw-err', 'Rate unavailable, try later');
      assert.deepEqual(await f.requestsTo(env.svc, 'POST', SWAP), []);
    }));

  test('a list without BTC: no active tile until one is chosen', () =>
    withSwapPage({ coins: [{ sym: 'ETH', rate: 20 }, { sym: 'LTC', rate: '0.5' }], swapAnswer: {
      deposit_address: '0xabc', to_amount: 19.92 } }, async ({ page }) => {
      assert.deepEqual(await tiles(page), ['ETH', 'LTC']);
      assert.deepEqual(await activeTiles(page), []);
      assert.equal(await estimateFor(page, '1'), '0.0000 XMR');
      await f.press(page, 'Get Deposit Address');
      await f.expectError(page, 'sw-err', 'Rate unavailable, try later');
      await (await tile(page, 'LTC')).click();
      assert.equal(await f.text(page, '#sw-est'), '0.4980 XMR', 'choosing a coin redraws the estimate');
      await (await tile(page, 'ETH')).click();
      assert.deepEqual(await activeTiles(page), ['ETH']);
      assert.equal(await f.text(page, '#sw-est'), '19.9200 XMR');
      await f.press(page, 'Get Deposit Address');
      assert.deepEqual(await f.sentBody(env.svc, 'POST', SWAP), { coin: 'ETH', amount: '1' });
    }));

  const estimates = [
    { amt: '0.1', want: '39.8400 XMR' },
    { amt: '0.1 BTC', want: '39.8400 XMR' },
    { amt: '  2.5  ', want: '996.0000 XMR' },
    { amt: '-0.5', want: '-199.2000 XMR' },
    { amt: 'abc', want: '0.0000 XMR' },
    { amt: '', want: '0.0000 XMR' },
  ];
  test('estimates at the rate 400 follow the typed amount', () =>
    withSwapPage({ coins: [{ sym: 'BTC', rate: 400 }] }, async ({ page }) => {
      for (const row of estimates) assert.equal(await estimateFor(page, row.amt), row.want, JSON.stringify(row.amt));
    }));

  test('coin icon addresses: lower case, one percent-encoded path segment', () =>
    withSwapPage({ coins: [{ sym: 'USDT', rate: 1 }, { sym: 'A b/C?', rate: 1 }, { sym: HOSTILE, rate: 1 }] },
      async ({ page }) => {
        const srcs = await page.locator('.coin-grid .coin-item img').evaluateAll((l) => l.map((i) => i.getAttribute('src')));
        const base = f.h.settings.iconCdn + ICON_PATH;
        assert.equal(srcs[0], base + 'usdt.svg');
        assert.equal(srcs[1], base + 'a%20b%2Fc%3F.svg');
        assert.ok(srcs[2].startsWith(base) && srcs[2].endsWith('.svg'), srcs[2]);
        const file = srcs[2].slice(base.length, -'.svg'.length);
        assert.doesNotMatch(file, /[\s/?#<>"]/);
        assert.equal(decodeURIComponent(file), HOSTILE.toLowerCase());
        assert.equal(await pwned(page), undefined);
      }));
});

describe('asking for a deposit address', () => {
  // BTC at 400: the amount test comes before the rate, a negative amount and
  // one padded with spaces go to the service as typed.
  const rows = [
    { coins: [], amt: '', err: 'Enter an amount' },
    { coins: [{ sym: 'BTC', rate: 400 }], amt: '', err: 'Enter an amount' },
    { coins: [{ sym: 'BTC', rate: 400 }], amt: '0', err: 'Enter an amount' },
    { coins: [{ sym: 'BTC', rate: 400 }], amt: '0.000', err: 'Enter an amount' },
    { coins: [{ sym: 'BTC', rate: 400 }], amt: 'abc', err: 'Enter an amount' },
    { coins: [{ sym: 'BTC', rate: 0 }], amt: '1', err: 'Rate unavailable, try later' },
    { coins: [{ sym: 'BTC', rate: '-3' }], amt: '1', err: 'Rate unavailable, try later' },
    { coins: [{ sym: 'BTC', rate: 'n/a' }], amt: '1', err: 'Rate unavailable, try later' },
    { coins: [{ sym: 'BTC', rate: 400 }], amt: '-0.5', sent: '-0.5' },
    { coins: [{ sym: 'BTC', rate: '400' }], amt: '  0.25  ', sent: '  0.25  ' },
  ];
  for (const row of rows) {
    test(`${JSON.stringify(row.coins)} amount ${JSON.stringify(row.amt)} -> ${row.err || 'sent'}`, () =>
      withSwapPage({ coins: row.coins, swapAnswer: { deposit_address: 'bc1qdeposit', to_amount: '1.5' } },
        async ({ page }) => {
          await askSwap(page, row.amt);
          if (row.err) {
            await f.expectError(page, 'sw-err', row.err);
            assert.equal(await page.inputValue('#sw-amt'), row.amt);
            assert.deepEqual(await f.requestsTo(env.svc, 'POST', SWAP), []);
            return;
          }
          assert.deepEqual(await f.sentBody(env.svc, 'POST', SWAP), { coin: 'BTC', amount: row.sent });
          await page.locator('#swap-addr').waitFor({ timeout: f.SETTLE_MS });
          assert.equal(await f.text(page, '#content b'), `${row.sent} BTC`);
        }));
  }

  test('the result screen and copying the deposit address', () =>
    withSwapPage({ coins: [{ sym: 'BTC', rate: 400 }], swapAnswer: { deposit_address: 'bc1qxyzdeposit', to_amount: '39.84' } },
      async ({ page }) => {
        await askSwap(page, '0.1');
        await page.locator('#swap-addr').waitFor({ timeout: f.SETTLE_MS });
        assert.equal(await f.text(page, '.pg-title'), 'Swap Created');
        const card = await f.text(page, '#content .card');
        assert.ok(card.includes('Send exactly 0.1 BTC to:'), card);
        assert.equal(await f.text(page, '#swap-addr'), 'bc1qxyzdeposit');
        assert.ok(card.includes("You'll receive ≈ 39.8400 XMR after confirmation."), card);
        await page.clock.install();
        await page.click('#swap-addr');
        assert.equal(await f.readClipboard(page), 'bc1qxyzdeposit');
        assert.match(await page.getAttribute('#swap-addr', 'class'), /\bcopied\b/);
        await page.clock.runFor(1250);
        assert.doesNotMatch(await page.getAttribute('#swap-addr', 'class'), /\bcopied\b/);
        await f.press(page, 'Back to Wallet');
        await page.locator('#nav .nav-item.active', { hasText: 'Wallet' }).waitFor();
      }));

  test('markup and quotes from the service stay text and never run', () => {
    const deposit = `x');window.__pwned=2;//"<img src=x onerror=window.__pwned=3>`;
    return withSwapPage({ coins: [{ sym: HOSTILE, rate: 2 }], swapAnswer: { deposit_address: deposit, to_amount: 2 } },
      async ({ page }) => {
        assert.deepEqual(await tiles(page), [HOSTILE]);
        await page.locator('.coin-grid .coin-item').first().click();
        assert.equal(await estimateFor(page, '1'), '1.9920 XMR');
        await f.press(page, 'Get Deposit Address');
        assert.deepEqual(await f.sentBody(env.svc, 'POST', SWAP), { coin: HOSTILE, amount: '1' });
        await page.locator('#swap-addr').waitFor({ timeout: f.SETTLE_MS });
        assert.equal(await f.text(page, '#swap-addr'), deposit);
        assert.equal(await f.text(page, '#content b'), `1 ${HOSTILE}`);
        await page.click('#swap-addr');
        assert.equal(await f.readClipboard(page), deposit);
        await page.waitForTimeout(200); // lets a planted error handler fire, if any were planted
        assert.equal(await pwned(page), undefined);
      });
  });
});
