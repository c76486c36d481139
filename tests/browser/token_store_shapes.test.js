'use strict';
// The page's token store adapter in both hosts' shapes: WebKit's message
// handler with reply (Linux) and WebView2's web messages answered by id
// (Windows). The same cases run in each: a saved session opens the wallet,
// an old local-storage token is taken over, lock removes the token before
// the reloaded page reads, and a store that fails reads as no session.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const env = h.useEnvironment();
const { withPage } = env;

const SHAPES = [['WebKit message handler', true], ['WebView2 web messages', 'webview2']];

async function waitUntil(check, what, ms = 5000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

test('a saved session opens the wallet and lock removes it, in either host', async () => {
  for (const [shape, tokenStore] of SHAPES) {
    const w = await env.svc.createWallet('password123');
    await withPage({ tokenStore, token: w.token, localStorage: { k_wid: String(w.wallet_id) } }, async (p) => {
      const { page } = p;
      await page.locator('#content .bal-total').waitFor();
      assert.deepEqual(p.store.calls[0], { op: 'read' }, shape);
      assert.equal(await page.evaluate(() => ClientState.token), w.token, shape);
      await page.locator('#nav .nav-item', { hasText: 'Settings' }).click();
      await page.getByRole('button', { name: 'Lock', exact: true }).click();
      await page.locator('#content .welcome').waitFor();
      await waitUntil(() => p.store.calls.filter((c) => c.op === 'read').length === 2, `${shape}: reread`);
      assert.deepEqual(p.store.calls.map((c) => c.op).slice(-2), ['remove', 'read'], shape);
      assert.equal(p.store.token, null, shape);
    });
  }
});

test('an old local-storage token is taken over into the host\'s store, in either host', async () => {
  for (const [shape, tokenStore] of SHAPES) {
    const w = await env.svc.createWallet('password123');
    await withPage({ tokenStore, localStorage: { k_token: w.token, k_wid: '42' } }, async (p) => {
      await p.page.locator('#content .bal-total').waitFor();
      assert.deepEqual(p.store.calls.slice(0, 2), [{ op: 'read' }, { op: 'save', token: w.token }], shape);
      assert.equal(p.store.token, w.token, shape);
      assert.equal(await p.page.evaluate(() => localStorage.getItem('k_token')), null, shape);
    });
  }
});

test('a token store that fails to read counts as no session, in either host', async () => {
  for (const [shape, tokenStore] of SHAPES) {
    const w = await env.svc.createWallet('password123');
    await withPage({ tokenStore, token: w.token }, async (p) => {
      p.store.failing.read = true;
      await p.page.reload();
      await p.page.locator('#content .welcome').waitFor();
      assert.equal(await p.page.evaluate(() => ClientState.token), null, shape);
    });
  }
});
