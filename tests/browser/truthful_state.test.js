'use strict';
// The page never reports a failure as success: the sidebar footer follows the
// link to the wallet service, figures that never arrived are not shown as
// zero, old figures say how old they are, a session the token store would not
// keep (or a plain browser without one) still opens and says so, and a wallet
// whose seed test never passed carries a warning.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const UNKNOWN_MSG = 'Balance not known yet. Wait until it has loaded.';
const MARKER = 'k_seed_unconfirmed';

// The footer as the user sees it: its word and its dot's colour.
function footer(page) {
  return page.evaluate(() => ({
    word: document.getElementById('conn-text').textContent,
    dot: getComputedStyle(document.querySelector('#conn .dot')).backgroundColor,
  }));
}
const GREEN = 'rgb(74, 222, 128)';

// What the wallet page and the sidebar show of the figures.
function figures(page) {
  return page.evaluate(() => {
    const t = (s) => document.querySelector(s)?.innerText ?? null;
    return {
      total: t('#content .bal-total'),
      sub: t('#content .bal-sub'),
      unknown: t('#content .bal-unknown'),
      minis: [...document.querySelectorAll('.bal-mini .v')].map((e) => e.innerText),
      list: t('#content .tx-list .empty'),
      updated: t('#last-updated'),
      sidebar: t('#sidebar-bal'),
    };
  });
}

// Makes the wallet service unreachable for this page (the connection is refused).
async function cutOff(page) {
  const api = new URL(f.h.settings.apiBase).origin;
  await page.route(`${api}/**`, (route) => route.abort('connectionrefused'));
}

async function reconnect(page) {
  const api = new URL(f.h.settings.apiBase).origin;
  await page.unroute(`${api}/**`);
}

/** Creates a wallet through the page; with `verify`, passes the seed test too. Gives the session's token. */
async function createWallet(page, { verify }) {
  await f.press(page, 'Create New Wallet');
  await page.fill('#c-pw1', 'password123');
  await page.fill('#c-pw2', 'password123');
  await f.press(page, 'Generate Wallet');
  await page.locator('.seed-grid').waitFor({ timeout: f.SETTLE_MS });
  const { words, nums, token } = await page.evaluate(() => ({
    words: ClientState.session.seed.split(' '), nums: ClientState.verifyNums, token: ClientState.session.token,
  }));
  if (!verify) return token;
  await f.press(page, 'I Saved My Seed →');
  for (const [i, n] of nums.entries()) await page.fill(`#v${i + 1}`, words[n - 1]);
  await f.press(page, 'Open Wallet');
  await page.locator('#content .bal-total').waitFor({ timeout: f.SETTLE_MS });
  return token;
}

test('unreachable at start, reachable on the next refresh, then stopped', async () => {
  const w = await env.svc.createWallet('password123');
  const p = await f.h.openPage(env.browser, { token: w.token, localStorage: { k_wid: String(w.wallet_id) } });
  try {
    const { page } = p;
    await cutOff(page);
    await page.reload();
    await page.locator('#nav .nav-item.active').waitFor({ timeout: f.SETTLE_MS });
    assert.deepEqual(await figures(page), {
      total: '—XMR',
      sub: '≈ $—',
      unknown: 'Balance could not be loaded yet.',
      minis: ['— XMR', '$—'],
      list: 'Transactions could not be loaded yet.',
      updated: null,
      sidebar: '— XMR\nBalance could not be loaded yet',
    });
    assert.equal((await footer(page)).word, 'Offline');
    assert.notEqual((await footer(page)).dot, GREEN);
    await f.goTo(page, 'History');
    assert.equal(await f.text(page, '#content .tx-list'), 'Transactions could not be loaded yet.');
    await f.goTo(page, 'Wallet');

    await reconnect(page);
    await page.clock.setFixedTime(new Date(2026, 2, 5, 14, 7, 30));
    await page.evaluate(() => refresh());
    const live = await figures(page);
    assert.equal(live.total, '12.5000XMR', 'the demo wallet\'s balance');
    assert.equal(live.unknown, null);
    assert.equal(live.list, null);
    assert.equal(live.updated, null);
    assert.ok(await page.locator('#content .tx-row').count() > 0);
    assert.deepEqual(await footer(page), { word: 'Connected', dot: GREEN });

    // The service itself stops: the footer changes, the figures stay and say when they were read.
    await env.svc.close();
    try {
      await page.clock.setFixedTime(new Date(2026, 2, 5, 14, 20, 0));
      await page.evaluate(() => refresh());
      const old = await figures(page);
      assert.deepEqual({ ...old, updated: null }, { ...live, updated: null });
      assert.equal(old.updated, 'Could not refresh. Last updated 14:07.');
      assert.equal((await footer(page)).word, 'Offline');
    } finally {
      env.svc = await f.h.startService();
    }
  } finally {
    await p.close();
  }
});

test('the footer stays "Connected" on 4xx answers and leaves it on server errors and non-JSON', async () => {
  const cases = [
    ['400 with JSON', { status: 400, json: { error: 'Bad request' } }, 'Connected'],
    ['500 with JSON', { status: 500, json: { error: 'busy' } }, 'Service error'],
    ['502 with HTML', { status: 502, raw: '<html>bad gateway</html>' }, 'Service error'],
    ['200 with HTML', { status: 200, raw: '<html>portal</html>' }, 'Service error'],
    ['401', { status: 401, json: { error: 'expired' } }, 'Connected'],
  ];
  await f.withWallet(env, {}, async ({ page }) => {
    for (const [name, answer, word] of cases) {
      await env.svc.clearRules();
      await page.evaluate(() => refresh());
      assert.equal((await footer(page)).word, 'Connected', `before ${name}`);
      // Both requests of a refresh get the answer, so whichever arrives last decides.
      await env.svc.rules(['/api/wallet/balance', '/api/wallet/transactions'].map((path) => ({ method: 'GET', path, ...answer })));
      await page.evaluate(() => refresh());
      assert.equal((await footer(page)).word, word, name);
    }
    // The 401 ended the session, as ever.
    await page.locator('#content .welcome').waitFor();
  });
});

test('Send and MAX do not guess while the balance is unknown, and work once it arrives', async () => {
  const balanceFails = { method: 'GET', path: '/api/wallet/balance', status: 500, json: {}, times: null };
  await f.withWallet(env, { rules: [balanceFails] }, async ({ page }) => {
    await f.goTo(page, 'Send');
    assert.equal(await f.text(page, '#s-avail'), '— XMR');
    await f.press(page, 'MAX');
    await f.expectError(page, 's-err', UNKNOWN_MSG);
    assert.equal(await page.inputValue('#s-amt'), '');
    await page.fill('#s-addr', f.address(95));
    await page.fill('#s-amt', '0.5');
    await page.locator('#content').getByRole('button', { name: 'Send', exact: true }).click();
    await f.expectError(page, 's-err', UNKNOWN_MSG);
    assert.deepEqual(await f.requestsTo(env.svc, 'POST', '/api/wallet/send'), []);

    await env.svc.clearRules();
    await page.evaluate(() => refresh());
    assert.equal(await f.text(page, '#s-avail'), '10.2500 XMR');
    assert.equal(await page.locator('#s-avail-note').count(), 0);
    await f.press(page, 'MAX');
    assert.equal(await page.inputValue('#s-amt'), '10.2495');
    assert.equal(await page.locator('#s-err.show').count(), 0);
  });
});

test('a new wallet opens whether or not its session is kept, and one not kept says so once on the wallet page', async () => {
  const cases = [
    ['a token store that refuses to save', {}, (p) => { p.store.failing.save = true; }, true],
    ['no token store (a plain browser)', { tokenStore: false }, () => {}, true],
    ['a token store that saves', {}, () => {}, false],
  ];
  for (const [name, options, arrange, notice] of cases) {
    await env.svc.reset();
    await f.withPage(env, options, async (p) => {
      const { page } = p;
      await page.locator('.welcome-box').waitFor({ timeout: f.SETTLE_MS });
      arrange(p);
      const token = await createWallet(page, { verify: true });
      // The wallet's first load goes out with the new session's token.
      const [bal] = await f.requestsTo(env.svc, 'GET', '/api/wallet/balance');
      assert.equal(bal.headers.authorization, `Bearer ${token}`, name);
      const shown = page.locator('#unsaved-notice');
      if (!notice) {
        assert.equal(await shown.count(), 0, name);
        return;
      }
      assert.match(await shown.innerText(), /will not be remembered[\s\S]*window closes[\s\S]*seed phrase/, name);
      await shown.getByRole('button', { name: 'OK' }).click();
      await page.evaluate(() => refresh());
      assert.equal(await shown.count(), 0, `${name}: said once`);
      assert.equal(await page.locator('#content .bal-total').count(), 1, `${name}: the wallet keeps working`);
    });
  }
});

test('a wallet whose seed test never passed carries a warning until the test, lock or restore', async () => {
  const warning = (page) => page.locator('#wallet-notes .notice.warn');
  // Closed on the seed screen: the next start opens the wallet with the warning.
  await f.withWelcome(env, async (p) => {
    const { page } = p;
    await createWallet(page, { verify: false });
    const wid = await page.evaluate(() => String(ClientState.session.wid));
    assert.equal(await f.localValue(page, MARKER), wid);
    await page.reload();
    await page.locator('#content .bal-total').waitFor({ timeout: f.SETTLE_MS });
    assert.match(await warning(page).innerText(), /never confirmed[\s\S]*cannot be recovered[\s\S]*backing it up/);
    // Lock (after its question, as the seed was never confirmed) forgets the marker with the wallet.
    await f.goTo(page, 'Settings');
    await f.press(page, 'Lock');
    await f.press(page, 'Lock Anyway');
    await page.locator('#content .welcome').waitFor({ timeout: f.SETTLE_MS });
    assert.equal(await f.localValue(page, MARKER), null);
  });
  // A passed seed test leaves no marker and no warning.
  await f.withWelcome(env, async ({ page }) => {
    await createWallet(page, { verify: true });
    assert.equal(await f.localValue(page, MARKER), null);
    assert.equal(await warning(page).count(), 0);
  });
  // Restoring replaces whatever wallet was unconfirmed, and its warning with it.
  const w = await env.svc.createWallet('password123');
  await f.withWelcome(env, async ({ page }) => {
    await page.evaluate(([k, wid]) => localStorage.setItem(k, wid), [MARKER, String(w.wallet_id)]);
    await f.press(page, 'Restore from Seed');
    await page.fill('#r-seed', w.seed);
    await page.fill('#r-pw', 'password123');
    await f.press(page, 'Restore');
    await page.locator('#content .bal-total').waitFor({ timeout: f.SETTLE_MS });
    assert.equal(await f.localValue(page, MARKER), null);
    assert.equal(await warning(page).count(), 0);
  });
});
