'use strict';
// One program per user session: under a private Xvfb and a private session
// bus, a second start hands over to the running program (which brings its
// window to the front) and ends with 0 without opening a window or a web
// view; without a session bus the program still opens its window.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./host_driver.js');
const { useWindowSession } = require('./window_session.js');

const session = useWindowSession({ homePrefix: 'kestran-single-' });

// What the program must not say on a start: GLib's and GTK's warnings, or a
// failure to register with the bus.
const ALARMING = /CRITICAL|WARNING|Failed to register|error/i;

/** The engine's web processes started by the process `pid`. */
const webProcesses = (pid) => h.childrenNamed(pid, 'WebKitWebProces');

test('a second start hands over to the running program and ends with 0', async (t) => {
  const bus = await session.sessionBus(t);
  const first = await session.open(t, { keyring: false, bus: bus.address });
  await h.waitFor('the first page', async () => (await first.page.evaluate(
    `document.readyState === 'complete'`)).value);
  assert.equal(webProcesses(first.child.pid).length, 1);

  const second = await h.launch({ display: session.display, home: session.home, keyring: false,
    bus: bus.address, inspectorPort: await h.freePort() });
  t.after(() => second.kill('SIGKILL'));
  const limit = setTimeout(() => second.kill('SIGKILL'), 20000);
  const exit = await second.exited;
  clearTimeout(limit);
  console.log(`second start ended after ${Date.now() - second.startedAt} ms`);
  assert.deepEqual(exit, { code: 0, signal: null }, second.stderr());
  assert.doesNotMatch(second.stderr(), ALARMING);

  // Still one window and one web process, and the first page answers.
  assert.deepEqual(h.findWindows(session.display), [first.window]);
  assert.equal(webProcesses(first.child.pid).length, 1);
  assert.equal((await first.page.evaluate('location.href')).value,
    'kestran://localhost/index.html');
  assert.deepEqual(await h.closeWindow(first), { code: 0, signal: null }, first.stderr());
});

test('without a session bus the program still opens its window', async (t) => {
  const run = await session.open(t, { keyring: false });
  await h.waitFor('the page', async () => (await run.page.evaluate(
    `document.readyState === 'complete'`)).value);
  assert.equal(webProcesses(run.child.pid).length, 1);
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null }, run.stderr());
  // The token store's own notice (no secret service) is expected here;
  // nothing else may be said.
  const said = run.stderr().split('\n')
    .filter((line) => line && !line.startsWith('kestran: no secret service is reachable'));
  assert.deepEqual(said.filter((line) => ALARMING.test(line)), []);
});
