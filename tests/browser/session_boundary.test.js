'use strict';
// Nothing of an ended session reaches the next one. Wallet A is open, the
// service ends its session with a 401 (the page stays), and the user restores
// wallet B in the same page, whose own answers fail or come slowly: B's pages
// and sidebar show B's figures or "not known", never A's address or balance,
// also when an answer for A arrives after A's session has ended.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

// A's balance: figures that must never show while B is open.
const A_BALANCE = { balance: 777, unlocked: 777, pending: 0, price_usd: 151.9, balance_usd: 118000, estimated_fee: 0.0001 };

// Each case: rules for A's own loads, rules that end A's session on the next
// refresh, rules for B's entry, what to wait for between, and what B must show.
const CASES = [
  {
    name: 'the receive and settings pages never show the ended wallet\'s address',
    end: [{ method: 'GET', path: '/api/wallet/balance', status: 401 }],
    next: [{ method: 'GET', path: '/api/wallet/address', status: 503, json: { error: 'Busy' } }],
    check: async (page, a, b) => {
      await page.locator('#content .bal-total').waitFor({ timeout: f.SETTLE_MS });
      await f.goTo(page, 'Receive');
      const shown = await f.text(page, '#recv-addr');
      assert.notEqual(shown, a.address, 'receive shows A\'s address');
      assert.ok(!shown.startsWith(a.address.slice(0, 24)), shown);
      await f.goTo(page, 'Settings');
      const settings = await page.locator('#content').innerText();
      assert.ok(!settings.includes(a.address.slice(0, 24)), 'settings shows A\'s address');
      assert.ok(settings.includes(String(b.wallet_id)));
    },
  },
  {
    name: 'the sidebar never shows the ended wallet\'s balance while the next one loads',
    end: [{ method: 'GET', path: '/api/wallet/balance', status: 401 }],
    next: [{ method: 'GET', path: '/api/wallet/balance', delayMs: 4000, json: { balance: 1 } }],
    check: async (page) => {
      await page.locator('#sidebar').waitFor({ state: 'visible', timeout: f.SETTLE_MS });
      assert.equal(await f.text(page, '#sidebar-bal .amt'), '\u2014 XMR');
      assert.ok(!(await page.locator('#sidebar-bal').innerText()).includes('777'));
      await page.locator('#sidebar-bal .amt', { hasText: '1.0000 XMR' }).waitFor({ timeout: f.SETTLE_MS });
    },
  },
  {
    name: 'a refresh whose transactions get 401 takes nothing from its balance answer',
    // The balance answer (200) arrives after the 401 has ended the session.
    end: [
      { method: 'GET', path: '/api/wallet/balance', delayMs: 800, json: { ...A_BALANCE, balance: 7 } },
      { method: 'GET', path: '/api/wallet/transactions', status: 401 },
    ],
    // A's late balance answer dealt with before B begins.
    afterEnd: (page) => f.requestsSettled(page, { path: '/api/wallet/balance' }),
    next: [{ method: 'GET', path: '/api/wallet/balance', status: 503, json: { error: 'Busy' }, times: null }],
    check: async (page) => {
      await page.locator('#content .bal-total').waitFor({ timeout: f.SETTLE_MS });
      assert.equal(await f.text(page, '#sidebar-bal .amt'), '\u2014 XMR');
      assert.equal(await f.text(page, '#content .bal-unknown'), 'Balance could not be loaded yet.');
    },
  },
];

/** The wallet's receive address, as the service gives it. */
async function addressOf(w) {
  const res = await fetch(env.svc.url + '/api/wallet/address', {
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${w.token}` },
  });
  return (await res.json()).address;
}

for (const c of CASES) {
  test(c.name, async () => {
    const b = await env.svc.createWallet('password123');
    const rules = [f.always('/api/wallet/balance', A_BALANCE)];
    await f.withWallet(env, { rules }, async (p, a) => {
      const { page } = p;
      const aAddress = await addressOf(a);
      await page.locator('#sidebar-bal .amt', { hasText: '777.0000 XMR' }).waitFor({ timeout: f.SETTLE_MS });
      await env.svc.clearRules();
      await env.svc.rules(c.end);
      await page.evaluate(() => refresh());
      await page.locator('.welcome-box').waitFor({ timeout: f.SETTLE_MS });
      if (c.afterEnd) await c.afterEnd(page);

      await env.svc.rules(c.next);
      await f.press(page, 'Restore from Seed');
      await page.fill('#r-seed', b.seed);
      await page.fill('#r-pw', 'password123');
      await f.press(page, 'Restore');
      await c.check(page, { ...a, address: aAddress }, b);
    });
  });
}
