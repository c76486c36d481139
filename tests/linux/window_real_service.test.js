'use strict';
// The real window against the real wallet service on a copy of the shared
// local chain (tests/service/local_chain.js): create a wallet and prove its
// seed, see the start coins, send once to a second wallet and see the result
// screen and the confirmation, lock, restore from the seed, same address.
// The build's page looks for the service at its API base (a fixed loopback
// port); the test runs in a network namespace of its own (loopback_only.sh),
// so that port is the test's alone, and its RESOURCE_LOCK keeps two such
// tests of one ctest run apart.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./host_driver.js');
const { useWindowSession, pageSettings } = require('./window_session.js');
const { until, press, type, onWalletPage, onWelcome } = require('./page_steps.js');
const chain = require('../service/local_chain');

const FUNDED_MS = 10 * 60 * 1000;
const CONFIRMED_MS = 5 * 60 * 1000;
const REQUEST_MS = 120 * 1000;

const session = useWindowSession({ homePrefix: 'kestran-real-' });
let copy = null;
let service = null;

before(async () => {
  copy = await chain.copyChain();
  service = await chain.startService(copy.state, { listen: new URL(pageSettings().apiBase).host });
}, { timeout: 20 * 60 * 1000 });

after(async () => {
  if (service) await service.stop();
  if (copy) copy.remove();
}, { timeout: 3 * 60 * 1000 });

/** Waits up to `ms` until `expression` is truthy in the page, trying every 2 s. */
const eventually = (run, what, expression, ms) =>
  h.waitFor(what, async () => (await run.page.evaluate(expression)).value, ms, 2000);

/** Opens the navigation entry whose text holds `label`. */
const goTo = (run, label) => run.page.evaluate(`(() => {
  const e = [...document.querySelectorAll('#nav .nav-item')].find((n) => n.textContent.includes(${JSON.stringify(label)}));
  e.click(); return true; })()`);

/** The unlocked amount the send page offers (it loads anew at each visit). */
const availableIs = (amount) => `(() => {
  const nav = [...document.querySelectorAll('#nav .nav-item')].find((n) => n.textContent.includes('Send'));
  const card = document.querySelector('#content .card');
  const m = card && /Available: ([\\d.]+) XMR/.exec(card.textContent);
  if (m && Number(m[1]) ${amount}) return true;
  if (nav) nav.click();
  return false; })()`;

async function api(route, { method = 'GET', body, token } = {}) {
  const res = await fetch(service.base + route, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_MS),
  });
  const json = await res.json();
  assert.equal(res.status, 200, `${route}: ${JSON.stringify(json)}`);
  return json;
}

/** Creates a wallet and proves its seed, as createVerifiedWallet does; gives the seed. */
async function createWallet(run) {
  await press(run, 'Create New Wallet');
  await type(run, 'c-pw1', 'correct horse');
  await type(run, 'c-pw2', 'correct horse');
  await press(run, 'Generate Wallet');
  const words = await h.waitFor('the seed screen', async () => (await run.page.evaluate(`(() => {
    const w = [...document.querySelectorAll('.seed-grid .word')].map((e) => e.textContent);
    return w.length === 25 ? w : null; })()`)).value, REQUEST_MS);
  await press(run, 'I Saved My Seed \u2192');
  const labels = await until(run, 'the verify screen', `(() => {
    const l = [...document.querySelectorAll('.verify-inputs label')].map((e) => e.textContent);
    return l.length === 3 ? l : null; })()`);
  for (const [i, label] of labels.entries()) {
    await type(run, `v${i + 1}`, words[Number(/#(\d+)/.exec(label)[1]) - 1]);
  }
  await press(run, 'Open Wallet');
  await eventually(run, 'the wallet page', onWalletPage, REQUEST_MS);
  return words.join(' ');
}

const receiveAddress = async (run) => {
  await goTo(run, 'Receive');
  return eventually(run, 'the address', `(() => {
    const a = document.getElementById('recv-addr'); return a && a.textContent.length === 95 ? a.textContent : null; })()`,
  REQUEST_MS);
};

test('create, start coins, send, confirmation, lock, restore', { timeout: FUNDED_MS + 3 * CONFIRMED_MS + 10 * REQUEST_MS }, async (t) => {
  const run = await session.open(t);
  await until(run, 'the welcome screen', onWelcome);
  const seed = await createWallet(run);

  await goTo(run, 'Send');
  await eventually(run, 'the start coins', availableIs('=== 10'), FUNDED_MS);

  const other = await api('/api/auth/create', { method: 'POST', body: { password: 'another password' } });
  const to = (await api('/api/wallet/address', { token: other.token })).address;
  await type(run, 's-addr', to);
  await type(run, 's-amt', '0.5');
  await press(run, 'Send');
  const card = await eventually(run, 'the result screen', `(() => {
    const t = document.querySelector('#content .pg-title');
    return t && t.textContent.includes('Sent!') ? document.querySelector('#content .card').textContent : null; })()`,
  REQUEST_MS);
  const txid = /TXID: ?([0-9a-f]{64})/.exec(card);
  assert.ok(txid, card);
  assert.ok(Number(/Fee: ?~?([\d.]+)/.exec(card)[1]) > 0, card);
  await h.waitFor('the confirmation', async () => {
    const list = await api('/api/wallet/transactions?limit=20', { token: other.token });
    return list.some((x) => x.txid === txid[1] && x.status === 'confirmed');
  }, CONFIRMED_MS, 2000);

  const address = await receiveAddress(run);
  await press(run, '\u2699 Settings');
  await until(run, 'the settings page', `document.querySelector('#content .set-row') !== null`);
  await press(run, 'Lock', { reloads: true });
  await eventually(run, 'the welcome screen after the lock', onWelcome, REQUEST_MS);

  await press(run, 'Restore from Seed');
  await until(run, 'the restore form', `document.getElementById('r-seed') !== null`);
  await type(run, 'r-seed', seed);
  await type(run, 'r-pw', 'correct horse');
  await press(run, 'Restore');
  await eventually(run, 'the restored wallet', onWalletPage, REQUEST_MS);
  assert.equal(await receiveAddress(run), address);
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null });
});
