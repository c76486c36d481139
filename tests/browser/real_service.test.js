'use strict';
// The page against the real wallet service on a copy of the shared local
// chain (tests/service/local_chain.js): a wallet made and its seed checked on
// screen, its start coins, a send at each priority to a second wallet with
// the result screen's real transaction id and fee, each confirming in the
// second wallet's history, then lock and restore from the seed to the same
// address and balance. The service listens where the page looks for it (the
// build's API base): the test runs in a network namespace of its own
// (loopback_only.sh), so that port is the test's alone.

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const f = require('./page_helpers');
const h = require('./harness');
const chain = require('../service/local_chain');

const FUNDED_MS = 10 * 60 * 1000;     // start coins sent, mined and unlocked
const CONFIRMED_MS = 5 * 60 * 1000;   // a send mined and its change unlocked
const REQUEST_MS = 120 * 1000;        // a wallet's first open can take a while
const PASSWORD = 'correct horse';

/** @type {{ state: string, remove: () => void } | null} */
let copy = null;
/** @type {import('../service/local_chain').Service | null} */
let service = null;
/** @type {any} */
let browser = null;

before(async () => {
  copy = await chain.copyChain();
  service = await chain.startService(copy.state, { listen: new URL(h.settings.apiBase).host });
  browser = await h.launch();
}, { timeout: 20 * 60 * 1000 });

after(async () => {
  if (browser) await browser.close();
  if (service) await service.stop();
  if (copy) copy.remove();
}, { timeout: 3 * 60 * 1000 });

/** Polls `check` every 2 s until it gives a truthy value. */
async function eventually(what, ms, check) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) assert.fail(`no ${what} within ${ms} ms`);
    await f.sleep(2000);
  }
}

/** The service's answer to one request, made as the page makes it. */
async function api(method, route, body, token) {
  const res = await fetch(service.base + route, {
    method,
    headers: {
      'Content-Type': 'application/json',
      Origin: h.ORIGIN,
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_MS),
  });
  const json = await res.json();
  assert.equal(res.status, 200, `${method} ${route}: ${JSON.stringify(json)}`);
  return json;
}

/** The wallet page's figures, read after a visit to the page (which loads them anew). */
async function walletFigures(page) {
  await f.goTo(page, 'Wallet');
  await page.locator('#content .bal-total').waitFor({ timeout: REQUEST_MS });
  return page.locator('#content .bal-total').innerText();
}

/** The unlocked amount that the send page offers. */
async function available(page) {
  await f.goTo(page, 'Send');
  const card = await page.locator('.card').first().innerText({ timeout: REQUEST_MS });
  const m = /Available: ([\d.]+) XMR/.exec(card);
  return m ? Number(m[1]) : NaN;
}

async function receiveAddress(page) {
  await f.goTo(page, 'Receive');
  return eventually('an address', REQUEST_MS, async () => {
    const a = (await page.locator('#recv-addr').textContent()) || '';
    return a.length === 95 ? a : '';
  });
}

/** Creates a wallet on the welcome screen and passes the seed check; gives the seed. */
async function createOnScreen(page) {
  await page.locator('.welcome-box').waitFor({ timeout: f.SETTLE_MS });
  await f.press(page, 'Create New Wallet');
  await page.fill('#c-pw1', PASSWORD);
  await page.fill('#c-pw2', PASSWORD);
  await f.press(page, 'Generate Wallet');
  await page.locator('.seed-grid .word').nth(24).waitFor({ timeout: REQUEST_MS });
  const words = await page.locator('.seed-grid .word').allTextContents();
  assert.equal(words.length, 25);
  await f.press(page, 'I Saved My Seed \u2192');
  const labels = page.locator('.verify-inputs label');
  await labels.nth(2).waitFor({ timeout: f.SETTLE_MS });
  for (const [i, label] of (await labels.allTextContents()).entries()) {
    const n = Number(/#(\d+)/.exec(label)[1]);
    await page.fill(`#v${i + 1}`, words[n - 1]);
  }
  await f.press(page, 'Open Wallet');
  await page.locator('#content .bal-total').waitFor({ timeout: REQUEST_MS });
  return words.join(' ');
}

test('create, start coins, a send at each priority, confirmations, lock and restore',
  { timeout: FUNDED_MS + 4 * CONFIRMED_MS + 10 * REQUEST_MS }, async () => {
    const mine = await h.openPage(browser, {});
    // The second wallet is made through the service; the page shows its history.
    const other = await api('POST', '/api/auth/create', { password: PASSWORD });
    const otherAddress = (await api('GET', '/api/wallet/address', undefined, other.token)).address;
    const theirs = await h.openPage(browser, { token: other.token, localStorage: { k_wid: String(other.wallet_id) } });
    try {
      const { page } = mine;
      const seed = await createOnScreen(page);
      assert.ok(mine.store.token, 'the session is kept');
      await eventually('the start coins', FUNDED_MS, async () => (await available(page)) === 10);
      assert.match(await walletFigures(page), /10\.0+/);

      const sends = [['Low', '0.11'], ['Normal', '0.12'], ['Fast', '0.13']];
      const fees = [];
      for (const [priority, amount] of sends) {
        // The change of the previous send is locked until it has 10 blocks.
        await eventually(`unlocked coins before the ${priority} send`, CONFIRMED_MS,
          async () => (await available(page)) >= 9);
        await page.fill('#s-addr', otherAddress);
        await page.fill('#s-amt', amount);
        await page.locator('.pri-btn', { hasText: priority }).click();
        await f.press(page, 'Send');
        await page.locator('.pg-title', { hasText: 'Sent!' }).waitFor({ timeout: REQUEST_MS });
        const card = await page.locator('#content .card').first().innerText();
        const txid = /TXID: ([0-9a-f]{64})/.exec(card);
        const fee = /Fee: ~?([\d.]+) XMR/.exec(card);
        assert.ok(txid && fee, `the real transaction id and fee in ${card}`);
        assert.ok(Number(fee[1]) > 0, card);
        assert.match(card, new RegExp(`Amount: ${amount.replace('.', '\\.')} XMR`));
        fees.push(Number(fee[1]));
        // The second wallet's history shows it confirmed.
        const row = await eventually(`${txid[1]} confirmed in the second wallet`, CONFIRMED_MS, async () => {
          const list = await api('GET', '/api/wallet/transactions?limit=20', undefined, other.token);
          if (!list.some((t) => t.txid === txid[1] && t.status === 'confirmed')) return null;
          await f.goTo(theirs.page, 'Wallet');
          await f.goTo(theirs.page, 'History');
          const rows = await theirs.page.$$eval('.tx-list .tx-row', (list) => list.map((r) => r.innerText));
          return rows.find((r) => r.includes(`+${amount}`) && r.includes('confirmed'));
        });
        assert.match(row, /receive/);
      }
      assert.ok(fees[0] < fees[1] && fees[1] < fees[2], `fees rise with priority: ${fees}`);

      const address = await receiveAddress(page);
      const figures = await eventually('settled figures', CONFIRMED_MS, async () => {
        const a = await walletFigures(page);
        await f.sleep(3000);
        return a === await walletFigures(page) ? a : '';
      });

      await f.goTo(page, 'Settings');
      await f.press(page, 'Lock');
      await page.locator('#content .welcome').waitFor({ timeout: f.SETTLE_MS });
      assert.equal(mine.store.token, null);

      await f.press(page, 'Restore from Seed');
      await page.fill('#r-seed', seed);
      await page.fill('#r-pw', PASSWORD);
      await f.press(page, 'Restore');
      await page.locator('#content .bal-total').waitFor({ timeout: REQUEST_MS });
      assert.equal(await receiveAddress(page), address);
      await eventually('the same balance after the restore', CONFIRMED_MS,
        async () => (await walletFigures(page)) === figures);
    } finally {
      await mine.close();
      await theirs.close();
    }
  });
