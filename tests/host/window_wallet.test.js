'use strict';
// The wallet in the real window: WebKitGTK, the private scheme, the keyring
// token store and the development wallet service together. A user creates a
// wallet, proves the seed, sees the wallet page, restarts (the session comes
// back from the keyring), locks, and restarts again (the welcome screen).

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./host_driver.js');
const { startDevService } = require('../../devservice/server.js');

const SHOTS = path.join(h.BUILD_DIR, 'screenshots');
const settings = JSON.parse(fs.readFileSync(path.join(h.BUILD_DIR, 'page-settings.json'), 'utf8'));

let xvfb;
let service;
let home;

before(async () => {
  xvfb = await h.startXvfb();
  home = h.tempHome('kestran-wallet-');
  service = await startDevService({ port: Number(new URL(settings.apiBase).port) });
});

after(async () => {
  if (service) await service.close();
  if (xvfb) await xvfb.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

/** Starts the program in the shared home (and so the same keyring and data folder). */
const start = () => h.openWindow({ display: xvfb.display, home });
const close = h.closeWindow;

/** Waits until `expression` is truthy in the page and returns its value. */
const until = (run, what, expression) =>
  h.waitFor(what, async () => (await run.page.evaluate(expression)).value, 30000);

/**
 * Clicks the button whose text is exactly `label`, as a user would. With
 * `reloads`, the click comes a moment after this evaluation has answered,
 * since the page it ran in is about to go away.
 */
const press = (run, label, { reloads = false } = {}) => run.page.evaluate(`(() => {
  const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === ${JSON.stringify(label)});
  if (!b) throw new Error('no button ' + ${JSON.stringify(label)});
  if (${reloads}) setTimeout(() => b.click(), 100); else b.click();
  return true; })()`);

const type = (run, id, text) => run.page.evaluate(`(() => {
  const e = document.getElementById(${JSON.stringify(id)});
  e.value = ${JSON.stringify(text)}; e.dispatchEvent(new Event('input')); return true; })()`);

const onWalletPage = `document.querySelector('#content .bal-total') !== null &&
  document.getElementById('sidebar').style.display === 'flex'`;
const onWelcome = `document.querySelector('#content .welcome') !== null &&
  document.getElementById('sidebar').style.display === 'none'`;

test('create, verify, restart into the wallet, lock, restart to the welcome screen', async (t) => {
  let run = await start();
  t.after(() => run.kill());

  await t.test('create a wallet and prove its seed', async () => {
    await until(run, 'the welcome screen', onWelcome);
    await press(run, 'Create New Wallet');
    await type(run, 'c-pw1', 'correct horse');
    await type(run, 'c-pw2', 'correct horse');
    await press(run, 'Generate Wallet');
    const words = await until(run, 'the seed screen', `(() => {
      const w = [...document.querySelectorAll('.seed-grid .word')].map((e) => e.textContent);
      return w.length === 25 ? w : null; })()`);
    await press(run, 'I Saved My Seed \u2192');
    const labels = await until(run, 'the verify screen', `(() => {
      const l = [...document.querySelectorAll('.verify-inputs label')].map((e) => e.textContent);
      return l.length === 3 ? l : null; })()`);
    for (const [i, label] of labels.entries()) {
      const n = Number(/#(\d+)/.exec(label)[1]);
      await type(run, `v${i + 1}`, ` ${words[n - 1].toUpperCase()} `);
    }
    await press(run, 'Open Wallet');
    await until(run, 'the wallet page', onWalletPage);
  });

  await t.test('the wallet page shows the service\'s data, fetched across origins', async () => {
    const text = await until(run, 'balances and transactions', `(() => {
      const c = document.getElementById('content').textContent;
      return c.includes('12.5000XMR') && document.querySelectorAll('.tx-row').length === 5 ? c : null; })()`);
    assert.match(text, /\$152\.37/);
    const sidebar = (await run.page.evaluate(`document.getElementById('sidebar-bal').textContent`)).value;
    assert.equal(sidebar, '12.5000 XMR$1904.63');
    fs.mkdirSync(SHOTS, { recursive: true });
    const shot = path.join(SHOTS, 'webkitgtk-wallet.png');
    h.x('import', ['-window', run.window, shot], xvfb.display);
    assert.ok(Number(h.x('identify', ['-format', '%k', shot], xvfb.display)) > 50);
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
