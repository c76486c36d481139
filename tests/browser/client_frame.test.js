'use strict';
// The frame around the screens, on the served page: start-up without a usable
// session, an expired token at start, the address fall-back, what a refresh
// redraws, and the single refresh timer. Checks that nothing happened move the
// page's clock or wait until the page has dealt with every answer.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const f = require('./page_helpers');

const env = f.useEnvironment();

test('without a usable saved token the page shows the welcome screen and asks the service nothing', async () => {
  const w = await env.svc.createWallet('password123');
  const cases = [
    ['empty token store', {}, () => {}],
    ['token store that cannot be read', {}, (p) => {
      p.store.token = w.token;
      p.store.failing.read = true;
    }],
    ['plain browser', { tokenStore: false }, () => {}],
  ];
  for (const [name, options, prepare] of cases) {
    await f.withPage(env, options, async (p) => {
      const { page } = p;
      prepare(p);
      await env.svc.clearRequests();
      // The reloaded page's timers run on a clock that the test moves.
      await page.clock.install();
      await page.reload();
      await page.locator('#content .welcome').waitFor();
      // The welcome screen ends the start-up; a few refresh periods run every
      // timer the page may have set, so a late request would be sent by now.
      const refreshMs = await page.evaluate(() => REFRESH_MS);
      await page.clock.runFor(refreshMs * 3);
      assert.deepEqual(await f.pageRequests(page), [], `${name}: the page sent nothing`);
      const s = await f.frameState(page);
      assert.deepEqual([s.sidebar, s.nav, s.timer], ['none', 0, false], name);
      assert.deepEqual(await f.apiLog(env.svc), [], name);
    });
  }
});

test('a token the service refuses at start leaves the welcome screen, a hidden sidebar and no timer', async () => {
  // The stale token arrives through the take-over, so its removal is seen too.
  await f.withPage(env, { localStorage: { k_token: 'stale', k_wid: '7' } }, async (p) => {
    const { page } = p;
    await f.waitUntil(() => p.store.calls.some((c) => c.op === 'remove'), 'token removal');
    await page.locator('#content .welcome').waitFor();
    // The first 401 drew the welcome screen; the page has now dealt with all
    // four start-up answers, so the later 401s and the end of the load have
    // had their chance to change it.
    const sent = await f.requestsSettled(page, { count: 4 });
    assert.deepEqual(sent.map((r) => [r.method, r.status]), Array(4).fill(['GET', 401]));
    const s = await f.frameState(page);
    assert.deepEqual(s, {
      sidebar: 'none', nav: 0, welcome: true, walletPage: false, timer: false, kToken: null, kWid: '7',
    });
    assert.equal(p.store.token, null);
    const gets = (await f.apiLog(env.svc)).filter((r) => r.method === 'GET');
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
    const rules = [{ method: 'GET', path: '/api/wallet/address', json }];
    await f.withWallet(env, { rules }, async ({ page }) => {
      const gen = (await f.apiLog(env.svc)).filter((r) => r.path === '/api/wallet/generate-address');
      assert.equal(gen.length, 1, name);
      assert.equal(gen[0].method, 'POST', name);
      assert.deepEqual(JSON.parse(gen[0].body), { label: 'primary' }, name);
      assert.match(gen[0].headers.authorization, /^Bearer ./, name);
      await f.goTo(page, 'Receive');
      const shown = await page.locator('#recv-addr').innerText();
      assert.equal(shown, await page.evaluate(() => ClientState.session.addr), name);
      assert.notEqual(shown, 'Generating...', name);
    });
  }
  // When generating fails too, the receive page says so and offers no QR code.
  await env.svc.reset();
  const rules = [
    { method: 'GET', path: '/api/wallet/address', json: {} },
    { method: 'POST', path: '/api/wallet/generate-address', status: 500, json: { error: 'busy' } },
  ];
  await f.withWallet(env, { rules }, async ({ page }) => {
    await f.goTo(page, 'Receive');
    assert.equal(await page.locator('#recv-addr').innerText(), 'Generating...');
    assert.equal(await page.locator('.qr-center img').count(), 0);
  });
});

test('a refresh keeps what is typed on the send page and redraws the history page', async () => {
  await f.withWallet(env, {}, async ({ page }) => {
    await f.goTo(page, 'Send');
    assert.deepEqual(await page.locator('#nav .nav-item.active').allTextContents(), ['↗ Send']);
    await page.fill('#s-addr', 'typed address');
    await page.fill('#s-amt', '1.5');
    await env.svc.rules([{ method: 'GET', path: '/api/wallet/balance', json: { balance: 42, price_usd: 0.1667, balance_usd: 7 } }]);
    await page.evaluate(() => refresh());
    assert.equal(await page.locator('#sidebar-bal').innerText(), '42.0000 XMR\n$7.00');
    assert.equal(await page.locator('#s-addr').inputValue(), 'typed address');
    assert.equal(await page.locator('#s-amt').inputValue(), '1.5');

    await f.goTo(page, 'History');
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
  await f.withPage(env, {}, async ({ page }) => {
    await page.locator('#content .welcome').waitFor();
    await page.clock.install();
    await page.evaluate((t) => {
      beginSession(newSession(t, null));
      return Promise.all([enterApp(), enterApp()]);
    }, w.token);
    const isBalance = (r) => r.url.includes('/api/wallet/balance');
    const loaded = (await f.pageRequests(page)).filter(isBalance).length;
    await env.svc.clearRequests();
    for (const ticks of [1, 2]) {
      // The timers run inside runFor, and a refresh sends its reads at once,
      // so a second timer's reads would be among the page's requests now.
      await page.clock.runFor(10000);
      const sent = await f.requestsSettled(page, { path: '/api/wallet/balance', count: loaded + ticks });
      assert.equal(sent.filter(isBalance).length, loaded + ticks, `after ${ticks * 10} s`);
      const reads = (await f.apiLog(env.svc)).filter((r) => r.path === '/api/wallet/balance');
      assert.equal(reads.length, ticks, `the service's count after ${ticks * 10} s`);
    }
  });
});
