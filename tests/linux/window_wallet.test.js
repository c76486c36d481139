'use strict';
// The wallet in the real window: WebKitGTK, the private scheme, the keyring
// token store and the development wallet service together. A user creates a
// wallet, proves the seed, sees the wallet page, restarts (the session comes
// back from the keyring), locks, and restarts again (the welcome screen).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./host_driver.js');
const { useWindowSession } = require('./window_session.js');
const { until, press, onWalletPage, onWelcome, createVerifiedWallet } = require('./page_steps.js');

const session = useWindowSession({ homePrefix: 'kestran-wallet-', service: true });
const close = h.closeWindow;

test('create, verify, restart into the wallet, lock, restart to the welcome screen', async (t) => {
  // Every start is in the session's one home (and so the same keyring and data folder).
  const start = () => session.open(t);
  let run = await start();

  await t.test('create a wallet and prove its seed', async () => {
    await until(run, 'the welcome screen', onWelcome);
    // Each word typed as a careless user might: in capitals, with spaces.
    await createVerifiedWallet(run, (word) => ` ${word.toUpperCase()} `);
  });

  await t.test('the wallet page shows the service\'s data, fetched across origins', async () => {
    const text = await until(run, 'balances and transactions', `(() => {
      const c = document.getElementById('content').textContent;
      return c.includes('12.5000XMR') && document.querySelectorAll('.tx-row').length === 5 ? c : null; })()`);
    assert.match(text, /\$152\.37/);
    const sidebar = (await run.page.evaluate(`document.getElementById('sidebar-bal').textContent`)).value;
    assert.equal(sidebar, '12.5000 XMR$1904.63');
    const shot = session.screenshot(run, 'webkitgtk-wallet.png');
    assert.ok(Number(h.x('identify', ['-format', '%k', shot], session.display)) > 50);
  });

  await t.test('after a restart the session comes back from the keyring', async () => {
    assert.deepEqual(await close(run), { code: 0, signal: null });
    run = await start();
    await until(run, 'the wallet page without onboarding', onWalletPage);
    const wid = (await run.page.evaluate(`localStorage.getItem('k_wid')`)).value;
    assert.ok(wid, 'the wallet id is kept in local storage');
  });

  await t.test('lock ends the session for good', async () => {
    await press(run, '\u2699 Settings');
    await until(run, 'the settings page', `document.querySelector('#content .set-row') !== null`);
    await press(run, 'Lock', { reloads: true });
    await until(run, 'the welcome screen after the reload', onWelcome);
    assert.deepEqual(await close(run), { code: 0, signal: null });
    run = await start();
    await until(run, 'the welcome screen at the next start', onWelcome);
    assert.equal((await run.page.evaluate(`localStorage.getItem('k_wid')`)).value, null);
    assert.deepEqual((await run.page.evaluate(
      `window.webkit.messageHandlers.tokenStore.postMessage({ id: 1, op: 'read' })`)).value,
    { id: 1, ok: true, token: null });
    assert.deepEqual(await close(run), { code: 0, signal: null });
  });
});
