'use strict';
// The wallet and history pages on the served page: transaction rows (direction,
// status, sign, amount, swap source, date), hostile service text, the five
// recent rows, the empty list, and the pending line (what is on its way).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const f = require('./page_helpers');

const env = f.useEnvironment();

/** A page signed in to a new wallet whose transactions answer is `txs`. */
function withTransactions(txs, fn) {
  const rules = [{ method: 'GET', path: '/api/wallet/transactions', json: txs, times: null }];
  return f.withWallet(env, { rules }, ({ page }) => fn(page));
}

/** Each row as [icon classes, icon, amount, kind, date, status classes, status]. */
function rows(page) {
  return page.$$eval('.tx-list .tx-row', (list) => list.map((r) => [
    r.querySelector('.tx-ic').className,
    r.querySelector('.tx-ic').textContent,
    r.querySelector('.tx-body .a').textContent,
    r.querySelector('.tx-body .m').textContent,
    r.querySelector('.tx-end .d').textContent,
    r.querySelector('.tx-end .s').className,
    r.querySelector('.tx-end .s').textContent,
  ]));
}

const MAR5 = '2026-03-05T12:00:00'; // local time, so "Mar 5" in any zone
const NOV28 = '2026-11-28T09:30:00';

// Seven transactions: a service answer and the row that each must give.
const TXS = [
  [{ type: 'receive', amount: '2.5', status: 'confirmed', created_at: MAR5 },
    ['tx-ic in', '↓', '+2.5000 XMR', 'receive', 'Mar 5', 's ok', 'confirmed']],
  [{ type: 'swap', amount: 1.92144, status: 'pending', created_at: NOV28, swap_from_amount: 0.082, swap_from_currency: 'ETH' },
    ['tx-ic sw', '⇄', '+1.9214 XMR', 'swap ← 0.082 ETH', 'Nov 28', 's wait', 'pending']],
  [{ type: 'send', amount: 0.75, status: 'failed', created_at: NOV28 },
    ['tx-ic out', '↑', '\u22120.7500 XMR', 'send', 'Nov 28', 's fail', 'failed']],
  [{ amount: 3, status: 'rejected', created_at: NOV28 },
    ['tx-ic out', '↑', '\u22123.0000 XMR', '', 'Nov 28', 's fail', 'rejected']],
  [{ type: 'Receive', amount: 1, status: 'Confirmed', created_at: NOV28 },
    ['tx-ic out', '↑', '\u22121.0000 XMR', 'Receive', 'Nov 28', 's wait', 'Confirmed']],
  [{ type: 'swap', amount: '0.5', status: 'confirmed', created_at: NOV28, swap_from_amount: 0, swap_from_currency: 'BTC' },
    ['tx-ic sw', '⇄', '+0.5000 XMR', 'swap ←  BTC', 'Nov 28', 's ok', 'confirmed']],
  [{ type: 'swap', amount: 4, created_at: MAR5, swap_from_amount: 5, swap_from_currency: '' },
    ['tx-ic sw', '⇄', '+4.0000 XMR', 'swap', 'Mar 5', 's wait', '']],
];

test('rows follow the direction and status tables; the wallet page shows the first five, history all', async () => {
  await withTransactions(TXS.map(([tx]) => tx), async (page) => {
    const expected = TXS.map(([, row]) => row);
    assert.deepEqual(await rows(page), expected.slice(0, 5));
    await f.goTo(page, 'History');
    assert.deepEqual(await rows(page), expected);
  });
});

test('of a list longer than asked for, the first 20 are drawn in history and 5 on the wallet page', async () => {
  const many = Array.from({ length: 10000 }, (_, i) =>
    ({ type: 'receive', amount: i + 1, status: 'confirmed', created_at: MAR5 }));
  const amounts = (n) => Array.from({ length: n }, (_, i) => `+${i + 1}.0000 XMR`);
  await withTransactions(many, async (page) => {
    assert.deepEqual(await page.locator('.tx-row .a').allTextContents(), amounts(5));
    await f.goTo(page, 'History');
    assert.deepEqual(await page.locator('.tx-row .a').allTextContents(), amounts(20));
    // The periodic refresh keeps the bound.
    await page.evaluate(() => refresh());
    assert.deepEqual(await page.locator('.tx-row .a').allTextContents(), amounts(20));
  });
});

test('service text with markup characters shows as those characters in every field of a row', async () => {
  const tx = {
    type: '<img src=x onerror="window.__pwned=1">',
    amount: 1,
    status: '<b>done</b> & "quoted" \'single\'',
    created_at: MAR5,
    swap_from_amount: '<i>1</i>&amp;',
    swap_from_currency: '<script>window.__pwned=2</script>',
  };
  await withTransactions([tx], async (page) => {
    for (const view of ['Wallet', 'History']) {
      await f.goTo(page, view);
      const [row] = await rows(page);
      assert.equal(row[3], `${tx.type} ← ${tx.swap_from_amount} ${tx.swap_from_currency}`, view);
      assert.equal(row[6], tx.status, view);
      assert.equal(await page.locator('.tx-list img, .tx-list b, .tx-list i, .tx-list script').count(), 0, view);
    }
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });
});

test('an empty or non-list transactions answer shows "No transactions yet" on both pages', async () => {
  for (const answer of [[], { transactions: [] }]) {
    await env.svc.reset();
    await withTransactions(answer, async (page) => {
      for (const view of ['Wallet', 'History']) {
        await f.goTo(page, view);
        assert.deepEqual(await page.locator('.tx-list').allTextContents(), ['No transactions yet'], view);
        assert.equal(await page.locator('.tx-list .empty').count(), 1, view);
      }
    });
  }
});

const WALLET_BALANCE = { balance: 1.5, balance_usd: 225, unlocked: '1.25', price_usd: 150 };

test('the wallet page shows the balance, and a pending line only above 0', async () => {
  await withTransactions([], async (page) => {
    const cases = [
      [{ ...WALLET_BALANCE, pending: 0 }, null],
      [{ balance: 1.5, pending: -1 }, null],
      [{ balance: 1.5, pending: 0.00004 }, '0.0000 XMR on its way'],
      [{ balance: 1.5, pending: '2.25' }, '2.2500 XMR on its way'],
    ];
    for (const [answer, line] of cases) {
      await env.svc.rules([{ method: 'GET', path: '/api/wallet/balance', json: answer }]);
      await page.evaluate(() => refresh());
      const pending = await page.locator('.bal-pending').allTextContents();
      assert.deepEqual(pending, line === null ? [] : [line], JSON.stringify(answer));
    }
    await env.svc.rules([{ method: 'GET', path: '/api/wallet/balance', json: WALLET_BALANCE }]);
    await page.evaluate(() => refresh());
    const shown = await page.evaluate(() => ({
      total: document.querySelector('.bal-total').textContent,
      sub: document.querySelector('.bal-sub').textContent,
      minis: [...document.querySelectorAll('.bal-mini')].map((m) => m.textContent),
    }));
    assert.deepEqual(shown, {
      total: '1.5000XMR',
      sub: '≈ $225.00',
      minis: ['Unlocked1.2500 XMR', 'XMR / USD$150.00'],
    });
  });
});
