'use strict';
// The frame around the screens, on the served page: start-up with and without
// a session, the take-over of an old token, an expired token at start, the
// address fall-back, what a refresh redraws, the single refresh timer, lock,
// and the token store's failures.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const env = h.useEnvironment();

const { withPage } = env;

async function waitUntil(check, what = 'condition', ms = 5000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function apiLog() {
  return (await env.svc.requests()).filter((r) => r.path.startsWith('/api/'));
}

/** A wallet in the service and a page signed in to it, the start-up load finished. */
async function withWallet(fn, { rules = [], localStorage } = {}) {
  const w = await env.svc.createWallet('password123');
  await env.svc.clearRequests();
  if (rules.length) await env.svc.rules(rules);
  const ls = localStorage || { k_wid: String(w.wallet_id) };
  return withPage({ token: w.token, localStorage: ls }, async (p) => {
    await p.page.locator('#content .bal-total').waitFor();
    return fn(p, w);
  });
}

/** What the frame shows: sidebar, navigation, content kind, timer. */
function frameState(page) {
  return page.evaluate(() => ({
    sidebar: document.getElementById('sidebar').style.display,
    nav: document.getElementById('nav').children.length,
    welcome: !!document.querySelector('#content > .welcome'),
    walletPage: !!document.querySelector('#content .bal-total'),
    timer: Boolean(ClientState.session && ClientState.session.refreshTimer),
    kToken: localStorage.getItem('k_token'),
    kWid: localStorage.getItem('k_wid'),
  }));
}

async function nav(page, label) {
  await page.locator('#nav .nav-item', { hasText: label }).click();
}

test('without a usable saved token the page shows the welcome screen and asks the service nothing', async () => {
  const w = await env.svc.createWallet('password123');
  const cases = [
    ['empty token store', (p) => p],
    ['token store that cannot be read', (p) => {
      p.store.token = w.token;
      p.store.failing.read = true;
    }],
  ];
  for (const [name, prepare] of cases) {
    await withPage({}, async (p) => {
      prepare(p);
      await env.svc.clearRequests();
      await p.page.reload();
      await p.page.locator('#content .welcome').waitFor();
      await sleep(300);
      const s = await frameState(p.page);
      assert.deepEqual([s.sidebar, s.nav, s.timer], ['none', 0, false], name);
      assert.deepEqual(await apiLog(), [], name);
    });
  }
  await withPage({ tokenStore: false }, async ({ page }) => {
    await page.locator('#content .welcome').waitFor();
    assert.deepEqual(await apiLog(), [], 'plain browser');
  });
});

test('an old k_token is taken over into the token store and opens the wallet', async () => {
  const w = await env.svc.createWallet('password123');
  await withPage({ localStorage: { k_token: w.token, k_wid: '42' } }, async (p) => {
    await p.page.locator('#content .bal-total').waitFor();
    assert.deepEqual(p.store.calls.slice(0, 2), [{ op: 'read' }, { op: 'save', token: w.token }]);
    assert.equal(p.store.token, w.token);
    const s = await frameState(p.page);
    assert.deepEqual([s.kToken, s.kWid, s.sidebar, s.timer], [null, '42', 'flex', true]);
  });
});

test('a token the service refuses at start leaves the welcome screen, a hidden sidebar and no timer', async () => {
  // The stale token arrives through the take-over, so its removal is seen too.
  await withPage({ localStorage: { k_token: 'stale', k_wid: '7' } }, async (p) => {
    await waitUntil(() => p.store.calls.some((c) => c.op === 'remove'), 'token removal');
    await p.page.locator('#content .welcome').waitFor();
    await sleep(500);
    const s = await frameState(p.page);
    assert.deepEqual(s, {
      sidebar: 'none', nav: 0, welcome: true, walletPage: false, timer: false, kToken: null, kWid: '7',
    });
    assert.equal(p.store.token, null);
    const gets = (await apiLog()).filter((r) => r.method === 'GET');
    assert.equal(gets.length, 4);
    for (const r of gets) assert.equal(r.headers.authorization, 'Bearer stale', r.path);
  });
});

test('an address answer without an address leads to one generate-address request', async () => {
  const cases = [
    ['no member', {}],
    ['null', { address: null }],
    ['empty text', { address: '' }],
  ];
  for (const [name, json] of cases) {
    await env.svc.reset();
    await withWallet(async ({ page }) => {
      const gen = (await apiLog()).filter((r) => r.path === '/api/wallet/generate-address');
      assert.equal(gen.length, 1, name);
      assert.equal(gen[0].method, 'POST', name);
      assert.deepEqual(JSON.parse(gen[0].body), { label: 'primary' }, name);
      assert.match(gen[0].headers.authorization, /^Bearer ./, name);
      await nav(page, 'Receive');
      const shown = await page.locator('#recv-addr').innerText();
      assert.equal(shown, await page.evaluate(() => ClientState.session.addr), name);
      assert.notEqual(shown, 'Generating...', name);
    }, { rules: [{ method: 'GET', path: '/api/wallet/address', json }] });
  }
  // When generating fails too, the receive page says so and offers no QR code.
  await env.svc.reset();
  await withWallet(async ({ page }) => {
    await nav(page, 'Receive');
    assert.equal(await page.locator('#recv-addr').innerText(), 'Generating...');
    assert.equal(await page.locator('.qr-center img').count(), 0);
  }, {
    rules: [
      { method: 'GET', path: '/api/wallet/address', json: {} },
      { method: 'POST', path: '/api/wallet/generate-address', status: 500, json: { error: 'busy' } },
    ],
  });
});

test('a refresh keeps what is typed on the send page and redraws the history page', async () => {
  await withWallet(async ({ page }) => {
    await nav(page, 'Send');
    assert.deepEqual(await page.locator('#nav .nav-item.active').allTextContents(), ['↗ Send']);
    await page.fill('#s-addr', 'typed address');
    await page.fill('#s-amt', '1.5');
    await env.svc.rules([{ method: 'GET', path: '/api/wallet/balance', json: { balance: 42, balance_usd: 7 } }]);
    await page.evaluate(() => refresh());
    assert.equal(await page.locator('#sidebar-bal').innerText(), '42.0000 XMR\n$7.00');
    assert.equal(await page.locator('#s-addr').inputValue(), 'typed address');
    assert.equal(await page.locator('#s-amt').inputValue(), '1.5');

    await nav(page, 'History');
    assert.deepEqual(await page.locator('#nav .nav-item.active').allTextContents(), ['◷ History']);
    const before = await page.locator('.tx-row').count();
    assert.ok(before > 1, 'the demo wallet has transactions');
    await env.svc.rules([{
      method: 'GET',
      path: '/api/wallet/transactions',
      json: [{ type: 'receive', amount: 9, status: 'confirmed', created_at: '2026-03-05T10:00:00' }],
    }]);
    await page.evaluate(() => refresh());
    assert.deepEqual(await page.locator('.tx-row .a').allInnerTexts(), ['+9.0000 XMR']);
  });
});

test('entering the wallet twice leaves exactly one refresh timer', async () => {
  const w = await env.svc.createWallet('password123');
  await withPage({}, async ({ page }) => {
    await page.locator('#content .welcome').waitFor();
    await page.clock.install();
    await page.evaluate((t) => {
      beginSession(newSession(t, null));
      return Promise.all([enterApp(), enterApp()]);
    }, w.token);
    const balanceReads = async () =>
      (await apiLog()).filter((r) => r.path === '/api/wallet/balance').length;
    await env.svc.clearRequests();
    for (const ticks of [1, 2]) {
      await page.clock.runFor(10000);
      await waitUntil(async () => (await balanceReads()) >= ticks, `refresh ${ticks}`);
      await sleep(300);
      assert.equal(await balanceReads(), ticks, `after ${ticks * 10} s`);
    }
  });
});

test('lock empties the token store and both keys, then the reloaded page welcomes', async () => {
  await withWallet(async (p) => {
    const { page } = p;
    await nav(page, 'Settings');
    await page.getByRole('button', { name: 'Lock', exact: true }).click();
    await page.locator('#content .welcome').waitFor();
    const s = await frameState(page);
    assert.deepEqual([s.kToken, s.kWid, s.sidebar, s.timer], [null, null, 'none', false]);
    assert.equal(p.store.token, null);
    const ops = p.store.calls.map((c) => c.op);
    assert.deepEqual(ops.slice(-2), ['remove', 'read'], 'removed before the reloaded page reads');
  }, { localStorage: { k_wid: '9', k_token: 'leftover' } });
});

test('a token store that cannot save, or no token store at all, still lets a new wallet open', async () => {
  const cases = [
    ['save fails', {}, (p) => { p.store.failing.save = true; }],
    ['plain browser', { tokenStore: false }, () => {}],
  ];
  for (const [name, opts, prepare] of cases) {
    await env.svc.reset();
    await withPage(opts, async (p) => {
      const { page } = p;
      prepare(p);
      await page.getByRole('button', { name: 'Create New Wallet' }).click();
      await page.fill('#c-pw1', 'password123');
      await page.fill('#c-pw2', 'password123');
      await page.getByRole('button', { name: 'Generate Wallet' }).click();
      await page.locator('.seed-grid').waitFor();
      const { words, nums, token } = await page.evaluate(() => ({
        words: ClientState.session.seed.split(' '), nums: ClientState.verifyNums, token: ClientState.session.token,
      }));
      await page.getByRole('button', { name: 'I Saved My Seed →' }).click();
      for (const [i, n] of nums.entries()) await page.fill(`#v${i + 1}`, words[n - 1]);
      await env.svc.clearRequests();
      await page.getByRole('button', { name: 'Open Wallet' }).click();
      await page.locator('#content .bal-total').waitFor();
      const bal = (await apiLog()).find((r) => r.path === '/api/wallet/balance');
      assert.equal(bal.headers.authorization, `Bearer ${token}`, name);
    });
  }
});

test('a create answer without a seed keeps the saved session and says so on the create screen', async () => {
  await withPage({}, async (p) => {
    const { page } = p;
    await page.getByRole('button', { name: 'Create New Wallet' }).click();
    await page.fill('#c-pw1', 'password123');
    await page.fill('#c-pw2', 'password123');
    await env.svc.rules([{ method: 'POST', path: '/api/auth/create', json: { token: 'tok-1', wallet_id: 5 } }]);
    await page.getByRole('button', { name: 'Generate Wallet' }).click();
    await page.locator('#c-err.show').waitFor();
    assert.match(await page.locator('#c-err').innerText(), /no seed phrase/);
    assert.equal(await page.locator('.seed-grid').count(), 0);
    await waitUntil(() => p.store.token === 'tok-1', 'saved token');
    assert.equal(await page.evaluate(() => localStorage.getItem('k_wid')), '5');
  });
});
