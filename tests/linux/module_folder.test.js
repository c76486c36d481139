'use strict';
// Where the real program takes its web-view module from. A copy of the
// program and its module in a folder of the test's own stands for a build
// tree anywhere: the module beside the program is the one it loads, one
// planted in ../lib/kestran is never even opened, and a module that another
// user could have changed, or that comes from another build, stops the start
// with status 101 and a line that says why, before the keyring is asked for
// anything (it might show an unlock prompt for a program that cannot start).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./host_driver.js');
const { useWindowSession } = require('./window_session.js');

const session = useWindowSession({ homePrefix: 'kestran-module-' });
const MODULE = path.join(h.BUILD_DIR, 'kestran-webview.so');
const NO_ENTRY = process.env.KESTRAN_FAKE_WEBVIEW_NO_ENTRY;
const OTHER_BUILD = process.env.KESTRAN_FAKE_WEBVIEW_OTHER_BUILD;
const EXIT_MS = 30000;

/** A copy of the program as <dir>/bin/kestran, with `module` beside it. */
function copyProgram(t, module = MODULE) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestran-copy-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin, { mode: 0o755 });
  fs.copyFileSync(h.PROGRAM, path.join(bin, 'kestran'));
  fs.chmodSync(path.join(bin, 'kestran'), 0o755);
  fs.copyFileSync(module, path.join(bin, 'kestran-webview.so'));
  fs.chmodSync(path.join(bin, 'kestran-webview.so'), 0o644);
  return { dir, bin, program: path.join(bin, 'kestran') };
}

/**
 * Watches every call to or about the secret service on the bus at `address`;
 * resolves once watching, with calls() (the method calls seen) and stop().
 */
async function watchSecretCalls(t, address) {
  // Calls to the service, and to the bus about the service (looking up or
  // starting its owner), which come first.
  const monitor = spawn('dbus-monitor', ['--address', address,
    "type='method_call',destination='org.freedesktop.secrets'",
    "type='method_call',arg0='org.freedesktop.secrets'"],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let text = '';
  monitor.stdout.on('data', (d) => { text += d; });
  const stop = () => { if (monitor.exitCode === null) monitor.kill('SIGTERM'); };
  t.after(stop);
  // The monitor's own start is on the bus before any call it is to see.
  await h.waitFor('the bus monitor', () => text.length > 0, 10000);
  return { calls: () => text.split('\n').filter((l) => /^method call /.test(l)), stop };
}

/** Starts `program` on the session's display and bus; resolves with its exit. */
async function startAndEnd(program, bus) {
  const run = await h.launch({ display: session.display, home: session.home, keyring: false,
    bus, program, inspectorPort: await h.freePort() });
  const limit = setTimeout(() => run.kill('SIGKILL'), EXIT_MS);
  const exit = await run.exited;
  clearTimeout(limit);
  run.kill();
  return { exit, stderr: run.stderr() };
}

test('the module beside the program is loaded; one planted in ../lib/kestran is not', async (t) => {
  const copy = copyProgram(t);
  // What the program once looked at first: a module without the entry
  // there stopped the start.
  fs.mkdirSync(path.join(copy.dir, 'lib', 'kestran'), { recursive: true });
  fs.copyFileSync(NO_ENTRY, path.join(copy.dir, 'lib', 'kestran', 'kestran-webview.so'));
  const keyring = await session.keyringSession(t);
  const watch = await watchSecretCalls(t, keyring.address);
  const run = await session.open(t, { keyring: false, bus: keyring.address,
    program: copy.program });
  assert.equal((await run.page.evaluate('location.href')).value,
    'kestran://localhost/index.html');
  // A start with a page asks the keyring for the saved session, which shows
  // that the watch sees such calls.
  await h.waitFor('the saved-session lookup', () => watch.calls().length > 0);
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null });
  assert.doesNotMatch(run.stderr(), /kestran-webview|no entry/);
});

test('a module another user could change, or from another build, stops the start with 101', async (t) => {
  const cases = [
    { name: 'another build', module: OTHER_BUILD, says: /belongs to another build of the program/ },
    { name: 'its folder writable by the group', change: (c) => fs.chmodSync(c.bin, 0o775),
      says: /\/bin is writable by other users/ },
    { name: 'the module writable by all',
      change: (c) => fs.chmodSync(path.join(c.bin, 'kestran-webview.so'), 0o666),
      says: /kestran-webview\.so is writable by other users/ },
  ];
  if (process.getuid?.() === 0) {
    cases.push({ name: 'the module of another user',
      change: (c) => fs.chownSync(path.join(c.bin, 'kestran-webview.so'), 65534, 65534),
      says: /belongs to another user \(uid 65534\)/ });
  }
  for (const c of cases) {
    await t.test(c.name, async (st) => {
      const copy = copyProgram(st, c.module);
      c.change?.(copy);
      const keyring = await session.keyringSession(st);
      const watch = await watchSecretCalls(st, keyring.address);
      const { exit, stderr } = await startAndEnd(copy.program, keyring.address);
      assert.deepEqual(exit, { code: 101, signal: null }, stderr);
      assert.match(stderr, /the web view module could not be loaded: /);
      assert.match(stderr, c.says);
      // Anything already on its way reaches the monitor before the bus
      // sees the program go, which was before the exit.
      await h.sleep(200);
      assert.deepEqual(watch.calls(), [], 'the keyring was never asked');
    });
  }
});

test('a program that cannot tell its own path does not start', async (t) => {
  // Without /proc (an empty one in a mount namespace of its own) the
  // program cannot read /proc/self/exe. Only where namespaces can be made.
  const probe = spawnSync('unshare', ['--mount', 'true'], { timeout: 10000 });
  if (probe.status !== 0) {
    t.skip('no mount namespace here (unshare needs root)');
    return;
  }
  const result = spawnSync('unshare', ['--mount', 'sh', '-c',
    'mount -t tmpfs none /proc && exec "$0"', h.PROGRAM], {
    env: h.programEnv(session.home, { DISPLAY: session.display,
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(session.home, 'no-bus')}` }),
    encoding: 'utf8', timeout: EXIT_MS });
  assert.equal(result.status, 101, result.stderr);
  assert.match(result.stderr,
    /error while running application: the program's own path cannot be known/);
});
