'use strict';
// What the wallet and history pages say of the chain against the stand-in:
// money in other accounts, a wallet that is catching up (its figures marked
// not final), and rows that reconcile: payments with their fee, payments to
// oneself, amounts Monero cannot know, locked receipts and confirmations.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const BALANCE = '/api/wallet/balance';
const CHAIN = 3280000;

/** Sets the wallet's state in the stand-in and has the page read it again. */
async function setState(page, w, state) {
  await env.svc.walletState(w.wallet_id, state);
  await page.evaluate(() => refresh());
}

/** What the wallet page shows of the sync state and of figures that are not final. */
function syncShown(page) {
  return page.evaluate(() => {
    const bar = /** @type {HTMLProgressElement | null} */ (document.getElementById('sync-bar'));
    return {
      text: document.querySelector('#sync-state .sync-text')?.textContent ?? null,
      bar: bar ? [bar.value, bar.max] : null,
      tags: [...document.querySelectorAll('.not-final-tag')].map((t) => t.parentElement.className),
      muted: document.querySelectorAll('.not-final').length,
    };
  });
}

describe('other accounts', () => {
  // [what the balance answer says, the line shown or null]
  const rows = [
    [{ other_accounts: '2.5' }, '2.5000 XMR more is in other accounts of this wallet. Kestran shows and spends account 0.'],
    [{ other_accounts: '0.000012' }, '0.0000 XMR more is in other accounts of this wallet. Kestran shows and spends account 0.'],
    [{}, null],
  ];
  test('the line shows only when other accounts hold money', () =>
    f.withWallet(env, {}, async ({ page }, w) => {
      assert.equal(await page.locator('#other-accounts').count(), 0, 'a new wallet has none');
      for (const [state, line] of rows) {
        await setState(page, w, { other_accounts: state.other_accounts ?? '0' });
        assert.deepEqual(await page.locator('#other-accounts').allTextContents(), line ? [line] : [], JSON.stringify(state));
      }
    }));

  test('a canned answer of 0 or below, or not a figure, shows no line', () =>
    f.withWallet(env, {}, async ({ page }) => {
      for (const other of [0, -1, 'lots', null]) {
        await env.svc.rules([{ method: 'GET', path: BALANCE, json: { balance: '1', other_accounts: other } }]);
        await page.evaluate(() => refresh());
        assert.equal(await page.locator('#other-accounts').count(), 0, String(other));
      }
    }));
});

describe('catching up', () => {
  // [wallet height, chain height, the sync text or null]
  const rows = [
    [3000000, CHAIN, 'Catching up with the network: block 3,000,000 of 3,280,000'],
    [CHAIN - 4, CHAIN, 'Catching up with the network: block 3,279,996 of 3,280,000'],
    [CHAIN - 3, CHAIN, null],
    [CHAIN, CHAIN, null],
  ];
  test('a wallet more than 3 blocks behind says so with a bar, and marks every figure not final', () =>
    f.withWallet(env, {}, async ({ page }, w) => {
      for (const [height, chain, text] of rows) {
        await setState(page, w, { height, daemon_height: chain });
        const shown = await syncShown(page);
        const what = `${height} of ${chain}`;
        assert.equal(shown.text, text, what);
        if (text === null) {
          assert.deepEqual([shown.bar, shown.tags, shown.muted], [null, [], 0], what);
          continue;
        }
        assert.deepEqual(shown.bar, [height, chain], what);
        // Balance, unlocked, pending and the transactions.
        assert.deepEqual(shown.tags, ['card-label', 'bal-pending', 'card-label', 'pg-title'], what);
        assert.equal(shown.muted, 3, what);
        await f.goTo(page, 'History');
        assert.deepEqual((await syncShown(page)).tags, ['pg-title'], what);
        assert.equal(await page.locator('.tx-list.not-final').count(), 1, what);
        await f.goTo(page, 'Wallet');
      }
    }));

  test('an answer without both heights says nothing of syncing', () =>
    f.withWallet(env, {}, async ({ page }) => {
      for (const answer of [{ balance: '1' }, { balance: '1', height: 5 }, { balance: '1', daemon_height: 500 },
        { balance: '1', height: '5', daemon_height: 500 }]) {
        await env.svc.rules([{ method: 'GET', path: BALANCE, json: answer }]);
        await page.evaluate(() => refresh());
        const shown = await syncShown(page);
        assert.deepEqual([shown.text, shown.tags.length], [null, 0], JSON.stringify(answer));
      }
    }));
});

test('pending is what is on its way', () =>
  f.withWallet(env, {}, async ({ page }) => {
    assert.deepEqual(await page.locator('.bal-pending').allTextContents(), ['2.2500 XMR on its way']);
  }));

describe('history rows', () => {
  const JAN_1_2028_NOON = Date.UTC(2028, 0, 1, 12) / 1000;
  // Rows added to the stand-in's wallet, in the order the service lists them
  // (the pool first, then by height), and what each row shows:
  // [figure, kind, lines under it, confirmations line].
  const rows = [
    [{ type: 'receive', amount: '1', locked: true },
      ['+1.0000 XMR', 'receive', ['Not spendable yet'], '0 of 10 confirmations']],
    [{ type: 'receive', amount: '0.3', confirmations: 1 },
      ['+0.3000 XMR', 'receive', [], '1 of 10 confirmations']],
    [{ type: 'send', amount: '1.4929', fee: '0.0071', confirmations: 3 },
      ['\u22121.5000 XMR', 'send', ['fee 0.0071'], '3 of 10 confirmations']],
    [{ type: 'receive', amount: '0.25', confirmations: 9 },
      ['+0.2500 XMR', 'receive', [], '9 of 10 confirmations']],
    [{ type: 'receive', amount: '0.75', confirmations: 10 },
      ['+0.7500 XMR', 'receive', [], null]],
    [{ type: 'self', amount: '0.4', fee: '0.0002', confirmations: 12 },
      ['\u22120.0002 XMR', 'To yourself', ['fee 0.0002'], null]],
    [{ type: 'receive', amount: '0.5', locked: true, unlock_time: JAN_1_2028_NOON, confirmations: 15 },
      ['+0.5000 XMR', 'receive', ['Not spendable yet: unlocks on Jan 1, 2028'], null]],
    [{ type: 'receive', amount: '2', locked: true, unlock_time: 3300000, confirmations: 20 },
      ['+2.0000 XMR', 'receive', ['Not spendable yet: unlocks at block 3,300,000'], null]],
    [{ type: 'send', amount: '0', fee: '0.0003', amount_known: false, confirmations: 40 },
      ['amount unknown', 'send', ['fee 0.0003',
        'Paid from coins that arrived before this wallet\u2019s restore point: Monero cannot tell the amount.'], null]],
  ];

  const DEMO_POOL_ROW = ['+2.2500 XMR', 'receive', [], '0 of 10 confirmations'];

  /** Each row as [figure, kind, lines under it, confirmations line or null]. */
  function shownRows(page) {
    return page.$$eval('.tx-list .tx-row', (list) => list.map((r) => [
      r.querySelector('.tx-body .a').textContent,
      r.querySelector('.tx-body .m').textContent,
      [...r.querySelectorAll('.tx-body .x')].map((x) => x.textContent),
      r.querySelector('.tx-end .c')?.textContent ?? null,
    ]));
  }

  test('each kind of row, in the order received: fees, self, unknown amounts, locks, confirmations up to 10', () =>
    f.withWallet(env, {}, async ({ page }, w) => {
      await setState(page, w, { rows: rows.map(([row]) => row) });
      // The new wallet's own payment in the pool is older than the one added.
      const expected = rows.map(([, shown]) => shown);
      expected.splice(1, 0, DEMO_POOL_ROW);
      assert.deepEqual((await shownRows(page)).slice(0, 5), expected.slice(0, 5));
      await f.goTo(page, 'History');
      assert.deepEqual((await shownRows(page)).slice(0, expected.length), expected);
    }));

  test('a canned list keeps its order, and a send without a fee shows its amount alone', () =>
    f.withWallet(env, {
      rules: [f.always('/api/wallet/transactions', [
        { type: 'send', amount: '2', fee: '0.5', status: 'confirmed', confirmations: 400 },
        { type: 'send', amount: '1', status: 'pending', confirmations: 0 },
        { type: 'self', amount: '1', status: 'confirmed' },
        { type: 'receive', amount: '3', fee: '0.1', status: 'failed', confirmations: 2 },
      ])],
    }, async ({ page }) => {
      await f.goTo(page, 'History');
      assert.deepEqual(await shownRows(page), [
        ['\u22122.5000 XMR', 'send', ['fee 0.5000'], null],
        ['\u22121.0000 XMR', 'send', [], '0 of 10 confirmations'],
        ['\u2212\u2014 XMR', 'To yourself', [], null],
        ['+3.0000 XMR', 'receive', [], null],
      ]);
    }));
});
