'use strict';
// The page's token store adapter in both hosts' shapes: WebKit's message
// handler with reply (Linux) and WebView2's web messages answered by id
// (Windows), one message shape over either. The same cases run in each: a
// saved session opens the wallet and Lock empties the store and both
// local-storage keys before the reloaded page reads, an old local-storage
// token is taken over, a store that cannot be read is not taken for an empty
// one, a session kept for this run only says so, and a token that is not
// well-formed text is never handed over.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const f = require('./page_helpers');

const env = f.useEnvironment();

const SHAPES = [['WebKit message handler', true], ['WebView2 web messages', 'webview2']];

test('a saved session opens the wallet, and Lock empties the store and both keys before the reloaded page welcomes, in either host', async () => {
  for (const [shape, tokenStore] of SHAPES) {
    const w = await env.svc.createWallet('password123');
    // A token that an older version left in local storage goes with the lock too.
    const localStorage = { k_wid: String(w.wallet_id), k_token: 'leftover' };
    await f.withPage(env, { tokenStore, token: w.token, localStorage }, async (p) => {
      const { page } = p;
      await page.locator('#content .bal-total').waitFor();
      assert.deepEqual(p.store.calls[0], { op: 'read' }, shape);
      assert.equal(await page.evaluate(() => ClientState.session.token), w.token, shape);
      // Every message carries its own positive whole-number id.
      const ids = p.store.messages.map((m) => m.id);
      assert.ok(ids.every((id) => Number.isInteger(id) && id > 0), `${shape}: ${ids}`);
      assert.equal(new Set(ids).size, ids.length, shape);

      await f.goTo(page, 'Settings');
      await f.press(page, 'Lock');
      await page.locator('#content .welcome').waitFor();
      await f.waitUntil(() => p.store.calls.filter((c) => c.op === 'read').length === 2, `${shape}: reread`);
      // The link request that follows each start's read is no token call.
      assert.deepEqual(p.store.calls.map((c) => c.op).filter((op) => op !== 'link').slice(-2), ['remove', 'read'],
        `${shape}: removed before the reloaded page reads`);
      assert.equal(p.store.token, null, shape);
      const s = await f.frameState(page);
      assert.deepEqual([s.kToken, s.kWid, s.sidebar, s.nav, s.timer], [null, null, 'none', 0, false], shape);
      assert.equal(await page.locator('#sidebar').isVisible(), false, shape);
    });
  }
});

test('an old local-storage token is taken over into the host\'s store and opens the wallet, in either host', async () => {
  for (const [shape, tokenStore] of SHAPES) {
    const w = await env.svc.createWallet('password123');
    await f.withPage(env, { tokenStore, localStorage: { k_token: w.token, k_wid: '42' } }, async (p) => {
      await p.page.locator('#content .bal-total').waitFor();
      assert.deepEqual(p.store.calls.slice(0, 2), [{ op: 'read' }, { op: 'save', token: w.token }], shape);
      assert.equal(p.store.token, w.token, shape);
      const s = await f.frameState(p.page);
      assert.deepEqual([s.kToken, s.kWid, s.sidebar, s.timer], [null, '42', 'flex', true], shape);
    });
  }
});

test('an old local-storage token stays where it is until the store says it keeps it beyond this run', async () => {
  const cases = [
    ['kept for this run only', { persisted: false }],
    ['refused', { storeFailing: { save: true } }],
    ['answered without its id', { storeFailing: { save: 'no-id' } }],
  ];
  for (const [shape, tokenStore] of SHAPES) {
    for (const [name, options] of cases) {
      const w = await env.svc.createWallet('password123');
      await f.withPage(env, { tokenStore, localStorage: { k_token: w.token }, ...options }, async (p) => {
        await p.page.locator('#content .bal-total').waitFor();
        await f.waitUntil(() => p.store.calls.some((c) => c.op === 'save'), `${shape}, ${name}: the save`);
        await p.page.waitForFunction(() => storeCalls.size === 0);
        assert.equal((await f.frameState(p.page)).kToken, w.token, `${shape}, ${name}`);
      });
    }
  }
});

const UNREADABLE = 'The saved session could not be read.';

test('a store that cannot be read says so, reads again on request and asks before a new wallet replaces it', async () => {
  for (const [shape, tokenStore] of SHAPES) {
    const w = await env.svc.createWallet('password123');
    await f.withPage(env, { tokenStore, token: w.token, localStorage: { k_wid: String(w.wallet_id) } }, async (p) => {
      const { page } = p;
      p.store.failing.read = true;
      await page.reload();
      await page.locator('#store-unreadable').waitFor();
      assert.equal(await page.locator('#store-unreadable span').innerText(), UNREADABLE, shape);
      assert.equal(await page.evaluate(() => ClientState.session), null, shape);
      // Reading again while the store still fails keeps the screen.
      const reads = () => p.store.calls.filter((c) => c.op === 'read').length;
      const before = reads();
      await page.getByRole('button', { name: 'Try again', exact: true }).click();
      await f.waitUntil(() => reads() === before + 1, `${shape}: read again`);
      await page.locator('#store-unreadable').waitFor();
      // Once the store reads, the saved wallet opens.
      p.store.failing.read = false;
      await page.getByRole('button', { name: 'Try again', exact: true }).click();
      await page.locator('#content .bal-total').waitFor();
      assert.equal(p.store.token, w.token, shape);
    });
    // A new wallet would replace the unreadable session: the page asks first.
    await f.withPage(env, { tokenStore, token: w.token }, async (p) => {
      const { page } = p;
      p.store.failing.read = true;
      await page.reload();
      await page.locator('#store-unreadable').waitFor();
      await page.getByRole('button', { name: 'Create New Wallet' }).click();
      await page.fill('#c-pw1', 'password123');
      await page.fill('#c-pw2', 'password123');
      await page.getByRole('button', { name: 'Generate Wallet' }).click();
      await page.locator('#replace-ask').waitFor();
      assert.match(await page.locator('#replace-ask-text').innerText(), /could not be read/, shape);
      await page.getByRole('button', { name: 'Cancel', exact: true }).click();
      assert.equal(await page.locator('#replace-ask').count(), 0, shape);
      assert.equal(p.store.calls.filter((c) => c.op === 'save').length, 0, shape);
      assert.equal(p.store.token, w.token, `${shape}: the unreadable session is kept`);
      await page.getByRole('button', { name: 'Generate Wallet' }).click();
      await page.getByRole('button', { name: 'Replace It', exact: true }).click();
      await page.locator('.seed-grid').waitFor();
      await f.waitUntil(() => p.store.token !== w.token, `${shape}: the new session saved`);
    });
  }
});

test('nothing saved still shows the plain welcome screen', async () => {
  for (const [shape, tokenStore] of SHAPES) {
    await f.withPage(env, { tokenStore }, async ({ page }) => {
      await page.locator('#content .welcome').waitFor();
      assert.equal(await page.locator('#store-unreadable').count(), 0, shape);
    });
  }
});

test('a session kept for this run only, or not kept, shows the not-remembered notice', async () => {
  const cases = [
    ['kept in memory', (store) => { store.persisted = false; }],
    ['refused', (store) => { store.failing.save = true; }],
    ['answered without its id', (store) => { store.failing.save = 'no-id'; }],
  ];
  for (const [shape, tokenStore] of SHAPES) {
    for (const [name, arrange] of cases) {
      const w = await env.svc.createWallet('password123');
      await f.withPage(env, { tokenStore }, async (p) => {
        const { page } = p;
        arrange(p.store);
        await page.getByRole('button', { name: 'Restore from Seed' }).click();
        await page.fill('#r-seed', w.seed);
        await page.fill('#r-pw', 'password123');
        await page.getByRole('button', { name: 'Restore', exact: true }).click();
        await page.locator('#content .bal-total').waitFor();
        await page.locator('#unsaved-notice').waitFor({ timeout: 5000 });
        assert.match(await page.locator('#unsaved-notice').innerText(), /will not be remembered/, `${shape}, ${name}`);
      });
    }
    // A store that keeps it says nothing.
    const w = await env.svc.createWallet('password123');
    await f.withPage(env, { tokenStore }, async (p) => {
      const { page } = p;
      await page.getByRole('button', { name: 'Restore from Seed' }).click();
      await page.fill('#r-seed', w.seed);
      await page.fill('#r-pw', 'password123');
      await page.getByRole('button', { name: 'Restore', exact: true }).click();
      await page.locator('#content .bal-total').waitFor();
      // The save's reply dealt with: the notice would be drawn by now.
      await f.waitUntil(() => p.store.calls.some((c) => c.op === 'save'), `${shape}: the save`);
      await page.waitForFunction(() => storeCalls.size === 0);
      assert.equal(await page.locator('#unsaved-notice').count(), 0, shape);
    });
  }
});

test('a token that is not well-formed text is a failed restore and never reaches the store', async () => {
  const w = await env.svc.createWallet('password123');
  for (const [shape, tokenStore] of SHAPES) {
    await f.withPage(env, { tokenStore }, async (p) => {
      const { page } = p;
      await env.svc.rules([{ method: 'POST', path: '/api/auth/restore', json: { token: 'tok\ud800en', wallet_id: 4 } }]);
      await page.getByRole('button', { name: 'Restore from Seed' }).click();
      await page.fill('#r-seed', w.seed);
      await page.fill('#r-pw', 'password123');
      await page.getByRole('button', { name: 'Restore', exact: true }).click();
      await page.locator('#r-err.show').waitFor();
      assert.equal(await page.locator('#r-err').innerText(), 'The service sent no usable session. Try again.', shape);
      assert.deepEqual(p.store.calls.map((c) => c.op).filter((op) => op !== 'link'), ['read'], shape);
      assert.equal(await page.locator('#sidebar').isVisible(), false, shape);
    });
  }
});

test('a reply without an id fails every call still waiting', async () => {
  // A WebView2 host of its own, whose replies the test sends by hand.
  await f.withPage(env, { tokenStore: false }, async ({ page, context }) => {
    await context.addInitScript(() => {
      const listeners = [];
      window.posted = [];
      window.reply = (data) => listeners.forEach((l) => l({ data }));
      window.chrome = {
        webview: {
          postMessage: (m) => window.posted.push(JSON.parse(JSON.stringify(m))),
          addEventListener: (type, l) => type === 'message' && listeners.push(l),
        },
      };
    });
    await page.reload();
    await f.waitUntil(() => page.evaluate(() => window.posted.length === 1), 'the read');
    assert.equal(await page.evaluate(() => window.posted[0].op), 'read');
    // The host could not read some message and lost its id: the read fails.
    await page.evaluate(() => window.reply({ id: null, ok: false, error: 'unreadable message' }));
    await page.locator('#store-unreadable').waitFor();
  });
});

test('on WebKit\'s channel a reply with id null fails only the call it answers', async () => {
  await f.withPage(env, { tokenStore: false }, async ({ page, context }) => {
    // A WebKit host of its own: each post gives a promise that the test settles by hand.
    await context.addInitScript(() => {
      window.replies = [];
      const tokenStore = { postMessage: () => new Promise((resolve) => window.replies.push(resolve)) };
      window.webkit = { messageHandlers: { tokenStore } };
    });
    await page.reload();
    await f.waitUntil(() => page.evaluate(() => window.replies.length === 1), 'the read');
    await page.evaluate(() => {
      window.outcomes = [];
      storeCall('save', 'tok-a').then((r) => window.outcomes.push(['a', r.ok]));
      storeCall('save', 'tok-b').then((r) => window.outcomes.push(['b', r.ok]));
    });
    await f.waitUntil(() => page.evaluate(() => window.replies.length === 3), 'both saves');
    await page.evaluate(() => window.replies[1]({ id: null, ok: false, error: 'unreadable message' }));
    await page.waitForFunction(() => window.outcomes.length === 1);
    assert.deepEqual(await page.evaluate(() => window.outcomes), [['a', false]]);
    // The read and the other save still wait for their own replies.
    assert.equal(await page.evaluate(() => storeCalls.size), 2);
    await page.evaluate(() => window.replies[2]({ id: 3, ok: true, persisted: true }));
    await page.waitForFunction(() => window.outcomes.length === 2);
    assert.deepEqual(await page.evaluate(() => window.outcomes[1]), ['b', true]);
  });
});
