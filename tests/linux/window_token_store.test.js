'use strict';
// The saved session in the real window when the token store is not simply
// there: a keyring that refuses the read at start and allows it again (the
// page says that the saved session could not be read, and "Try again" opens
// the wallet), and no secret service at all (the session is kept for this
// run only, and the page says that it will not be remembered).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./host_driver.js');
const { useWindowSession } = require('./window_session.js');
const { until, press, onWalletPage, createVerifiedWallet, callService } = require('./page_steps.js');

const session = useWindowSession({ service: true });

const post = (message) => `window.webkit.messageHandlers.tokenStore.postMessage(${message})`;
const contentHas = (text) =>
  `(document.getElementById('content').textContent || '').includes(${JSON.stringify(text)})`;

test('a keyring that refuses the read at start: the page says so, and "Try again" opens the wallet', async (t) => {
  const home = session.newHome('kestran-refusing-');
  const keyring = await session.keyringSession(t, home);
  const start = () => session.open(t, { home, keyring: false, bus: keyring.address });

  // A wallet of the development service, saved in the keyring as the page
  // would save it.
  const wallet = await callService(session.settings.apiBase, 'POST', '/api/auth/create',
    { body: { password: 'correct horse' } });
  let run = await start();
  await until(run, 'the first screen', `document.getElementById('content').children.length > 0`);
  const saved = await run.page.evaluate(`${post(`{ id: 1, op: 'save', token: ${JSON.stringify(wallet.token)} }`)}
    .then((r) => (localStorage.setItem('k_wid', ${JSON.stringify(String(wallet.wallet_id))}), r))`);
  assert.deepEqual(saved.value, { id: 1, ok: true, persisted: true }, saved.error);
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null }, run.stderr());

  await keyring.refuseReads(true);
  run = await start();
  await until(run, 'the could-not-read screen', contentHas('The saved session could not be read.'));
  assert.equal((await run.page.evaluate(`[...document.querySelectorAll('#content button')]
    .some((b) => b.textContent.trim() === 'Try again')`)).value, true, 'a way to try again');
  // The bridge's own answer to a read now: a failure, not "nothing saved".
  const read = (await run.page.evaluate(post(`{ id: 50, op: 'read' }`))).value;
  assert.equal(read.ok, false);
  assert.equal(read.id, 50);
  assert.match(read.error, /could not read the session in the keyring/);

  await keyring.refuseReads(false);
  await press(run, 'Try again');
  await until(run, 'the wallet page after trying again', onWalletPage);
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null }, run.stderr());
  assert.doesNotMatch(run.stderr(), new RegExp(wallet.token), 'the token never reaches stderr');
});

test('no secret service: a new wallet works for this run, and the page says it will not be remembered', async (t) => {
  // No bus at all: the token store keeps the token in memory.
  const run = await session.open(t, { home: session.newHome('kestran-no-keyring-'), keyring: false });

  await until(run, 'the welcome screen', `document.querySelector('#content .welcome') !== null`);
  await createVerifiedWallet(run);
  await until(run, 'the not-remembered notice', contentHas('This session will not be remembered'));

  // What the host told the page: kept, but for this run only.
  const saved = (await run.page.evaluate(post(`{ id: 60, op: 'save', token: 'probe' }`))).value;
  assert.deepEqual(saved, { id: 60, ok: true, persisted: false });
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null }, run.stderr());
  assert.match(run.stderr(), /no secret service is reachable/);
});
