'use strict';
// The saved session in the real window when the token store is not simply
// there: a keyring that refuses the read at start and allows it again (the
// page says that the saved session could not be read, and "Try again" opens
// the wallet), and no secret service at all (the session is kept for this
// run only, and the page says that it will not be remembered).

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./host_driver.js');
const { startDevService } = require('../../devservice/server.js');

const settings = JSON.parse(fs.readFileSync(path.join(h.BUILD_DIR, 'page-settings.json'), 'utf8'));

let xvfb;
let service;
const homes = [];

before(async () => {
  xvfb = await h.startXvfb();
  service = await startDevService({ port: Number(new URL(settings.apiBase).port) });
});

after(async () => {
  if (service) await service.close();
  if (xvfb) await xvfb.stop();
  for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
});

function newHome(prefix) {
  const home = h.tempHome(prefix);
  homes.push(home);
  return home;
}

async function call(method, route, { token, body } = {}) {
  const res = await fetch(settings.apiBase + route, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.json();
}

/** Waits until `expression` is truthy in the page and returns its value. */
const until = (run, what, expression) =>
  h.waitFor(what, async () => (await run.page.evaluate(expression)).value, 30000);

/** Clicks the button whose text is exactly `label`, as a user would. */
const press = (run, label) => run.page.evaluate(`(() => {
  const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === ${JSON.stringify(label)});
  if (!b) throw new Error('no button ' + ${JSON.stringify(label)});
  b.click();
  return true; })()`);

const type = (run, id, text) => run.page.evaluate(`(() => {
  const e = document.getElementById(${JSON.stringify(id)});
  e.value = ${JSON.stringify(text)}; e.dispatchEvent(new Event('input')); return true; })()`);

const post = (message) => `window.webkit.messageHandlers.tokenStore.postMessage(${message})`;
const onWalletPage = `document.querySelector('#content .bal-total') !== null &&
  document.getElementById('sidebar').style.display === 'flex'`;
const contentHas = (text) =>
  `(document.getElementById('content').textContent || '').includes(${JSON.stringify(text)})`;

test('a keyring that refuses the read at start: the page says so, and "Try again" opens the wallet', async (t) => {
  const home = newHome('kestran-refusing-');
  const session = await h.startKeyringSession(home);
  t.after(() => session.stop());
  const start = () => h.openWindow({ display: xvfb.display, home, keyring: false, bus: session.address });

  // A wallet of the development service, saved in the keyring as the page
  // would save it.
  const wallet = await call('POST', '/api/auth/create', { body: { password: 'correct horse' } });
  let run = await start();
  t.after(() => run.kill());
  await until(run, 'the first screen', `document.getElementById('content').children.length > 0`);
  const saved = await run.page.evaluate(`${post(`{ id: 1, op: 'save', token: ${JSON.stringify(wallet.token)} }`)}
    .then((r) => (localStorage.setItem('k_wid', ${JSON.stringify(String(wallet.wallet_id))}), r))`);
  assert.deepEqual(saved.value, { id: 1, ok: true, persisted: true }, saved.error);
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null }, run.stderr());

  await session.refuseReads(true);
  run = await start();
  await until(run, 'the could-not-read screen', contentHas('The saved session could not be read.'));
  assert.equal((await run.page.evaluate(`[...document.querySelectorAll('#content button')]
    .some((b) => b.textContent.trim() === 'Try again')`)).value, true, 'a way to try again');
  // The bridge's own answer to a read now: a failure, not "nothing saved".
  const read = (await run.page.evaluate(post(`{ id: 50, op: 'read' }`))).value;
  assert.equal(read.ok, false);
  assert.equal(read.id, 50);
  assert.match(read.error, /could not read the session in the keyring/);

  await session.refuseReads(false);
  await press(run, 'Try again');
  await until(run, 'the wallet page after trying again', onWalletPage);
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null }, run.stderr());
  assert.doesNotMatch(run.stderr(), new RegExp(wallet.token), 'the token never reaches stderr');
});

test('no secret service: a new wallet works for this run, and the page says it will not be remembered', async (t) => {
  const home = newHome('kestran-no-keyring-');
  // No bus at all: the token store keeps the token in memory.
  const run = await h.openWindow({ display: xvfb.display, home, keyring: false });
  t.after(() => run.kill());

  await until(run, 'the welcome screen', `document.querySelector('#content .welcome') !== null`);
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
    await type(run, `v${i + 1}`, words[n - 1]);
  }
  await press(run, 'Open Wallet');
  await until(run, 'the wallet page', onWalletPage);
  await until(run, 'the not-remembered notice', contentHas('This session will not be remembered'));

  // What the host told the page: kept, but for this run only.
  const saved = (await run.page.evaluate(post(`{ id: 60, op: 'save', token: 'probe' }`))).value;
  assert.deepEqual(saved, { id: 60, ok: true, persisted: false });
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null }, run.stderr());
  assert.match(run.stderr(), /no secret service is reachable/);
});
