'use strict';
// Drives the real kestran binary for the whole-program test and the start-up
// benchmark: a private Xvfb display, temporary HOME/XDG folders, the program
// (optionally inside a private D-Bus session with its own keyring), and
// WebKit's remote inspector to evaluate script in the page. Everything stays
// on loopback.

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const WebSocket = require('ws');

const BUILD_DIR = process.env.KESTRAN_BUILD_DIR ||
  path.resolve(__dirname, '../../build');
// KESTRAN_PROGRAM: another copy of the program, such as an installed one.
const PROGRAM = process.env.KESTRAN_PROGRAM || path.join(BUILD_DIR, 'kestran');
const WITH_KEYRING = path.join(__dirname, 'with_keyring.sh');
const TITLE = 'KESTRAN \u2014 Monero Wallet';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `probe` until it gives a truthy value or `ms` have passed. */
async function waitFor(what, probe, ms = 20000, every = 100) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}` + (last ? `: ${last.message}` : ''));
    }
    await sleep(every);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
      server.close(() => resolve(port));
    });
  });
}

const START_XVFB = path.join(__dirname, '../start_xvfb.sh');

/**
 * Starts a private Xvfb on a display that nobody else holds (start_xvfb.sh
 * says why not -displayfd); resolves with {display, stop()}. The test's
 * clients run in the same network namespace, so they reach it by its
 * abstract socket whatever other test sessions do to the socket files.
 */
function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn(START_XVFB, ['-screen', '0', '1280x1024x24'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let text = '';
    let errors = '';
    xvfb.stderr.on('data', (d) => { errors += d; });
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        const display = ':' + text.trim();
        resolve({
          display,
          pid: xvfb.pid,
          stop: () => new Promise(/** @param {(value?: any) => void} done */ (done) => {
            if (xvfb.exitCode !== null) return done();
            xvfb.once('exit', done);
            xvfb.kill('SIGTERM');
          }),
        });
      }
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${errors}`)));
  });
}

/** A fresh temporary home folder. */
function tempHome(prefix = 'kestran-host-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

/** Environment for the program: only loopback, only temporary folders. */
/**
 * @param {string} home
 * @param {Record<string, string | undefined>} [extra]
 * @returns {Record<string, string | undefined>}
 */
function programEnv(home, extra = {}) {
  /** @type {Record<string, string | undefined>} */
  const env = { ...process.env, HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_RUNTIME_DIR: path.join(home, 'run'),
    NO_AT_BRIDGE: '1', ...extra };
  delete env.WAYLAND_DISPLAY;
  for (const [k, v] of Object.entries(extra)) if (v === undefined) delete env[k];
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  return env;
}

/**
 * Starts a private session bus for `home` that starts no services (so there
 * is no secret service on it either); resolves with {address, stop()}.
 */
function startSessionBus(home) {
  const config = path.join(home, 'session-bus.conf');
  fs.writeFileSync(config, busConfig(home, false));
  return new Promise((resolve, reject) => {
    const bus = spawn('dbus-daemon', ['--nofork', `--config-file=${config}`, '--print-address=1'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    let errors = '';
    bus.stderr.on('data', (d) => { errors += d; });
    bus.stdout.on('data', (d) => {
      text += d;
      if (!text.includes('\n')) return;
      resolve({
        address: text.trim(),
        pid: bus.pid,
        stop: () => new Promise(/** @param {(value?: any) => void} done */ (done) => {
          if (bus.exitCode !== null) return done();
          bus.once('exit', done);
          bus.kill('SIGTERM');
        }),
      });
    });
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended (${code}): ${errors}`)));
  });
}

/** A private session bus's configuration: refusing secret reads, or not. */
function busConfig(home, refuseReads) {
  // A lookup of the secret service starts with SearchItems; refusing it is
  // what a dismissed unlock prompt or a locked keyring looks like to the
  // program: the service is there and answers the read with an error.
  const refusal = refuseReads
    ? '<deny send_interface="org.freedesktop.Secret.Service" send_member="SearchItems"/>'
    : '';
  return `<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${home}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    ${refusal}
  </policy>
</busconfig>
`;
}

/**
 * A private session bus for `home` with an unlocked GNOME Keyring on it,
 * whose reads can be refused and allowed again while the program runs.
 * Resolves with {address, refuseReads(bool), stop()}; refuseReads resolves
 * once the bus applies the change.
 */
async function startKeyringSession(home) {
  const config = path.join(home, 'keyring-bus.conf');
  fs.writeFileSync(config, busConfig(home, false));
  const bus = spawn('dbus-daemon', ['--nofork', `--config-file=${config}`, '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended (${code})`)));
  });
  const env = programEnv(home, { DBUS_SESSION_BUS_ADDRESS: address });
  // The password only unlocks this throw-away keyring.
  const keyring = spawn('sh', ['-c', 'printf test-password | exec gnome-keyring-daemon ' +
    '--foreground --unlock --components=secrets'], { env, stdio: 'ignore', detached: true });
  const dbusSend = (args) => execFileSync('dbus-send', ['--session', '--print-reply', ...args],
    { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 5000 });
  await waitFor('the keyring on the private bus', () => {
    dbusSend(['--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.GetNameOwner', 'string:org.freedesktop.secrets']);
    return true;
  });
  /** True when the bus refuses a search of the secret service. */
  const refused = () => {
    try {
      dbusSend(['--dest=org.freedesktop.secrets', '/org/freedesktop/secrets',
        'org.freedesktop.Secret.Service.SearchItems', 'dict:string:string:']);
      return false;
    } catch (e) {
      return /AccessDenied/.test(String(e.stderr));
    }
  };
  const signalKeyring = (signal) => {
    try { process.kill(-keyring.pid, signal); } catch { /* already gone */ }
  };
  return {
    address,
    /** Stops the keyring where it is: calls to it wait, unanswered, until resume(). */
    pause: () => signalKeyring('SIGSTOP'),
    resume: () => signalKeyring('SIGCONT'),
    async refuseReads(refuse) {
      fs.writeFileSync(config, busConfig(home, refuse));
      bus.kill('SIGHUP');  // the bus reads its policy again
      await waitFor(`the bus to ${refuse ? 'refuse' : 'allow'} reads`, () => refused() === refuse);
    },
    stop: async () => {
      signalKeyring('SIGCONT');
      try { process.kill(-keyring.pid, 'SIGTERM'); } catch { /* already gone */ }
      if (bus.exitCode === null) {
        const gone = new Promise((done) => bus.once('exit', done));
        bus.kill('SIGTERM');
        await gone;
      }
    },
  };
}

/**
 * Starts the program. With `keyring`, it runs inside with_keyring.sh (a
 * private bus with an unlocked keyring). Otherwise it uses the session bus
 * at `bus`, or, without one, a bus address that points nowhere, so the token
 * store keeps the token in memory. With `a11yBusFile`, the accessibility
 * bridge is on and the bus address is written to that file. `args` are the
 * program's arguments, `env` more of its environment.
 */
async function launch({ display, home, keyring = true, bus, inspectorPort, program = PROGRAM,
  a11yBusFile = null, args: programArgs = [], env: moreEnv = {} }) {
  /** @type {Record<string, string | undefined>} */
  const extra = { ...moreEnv, DISPLAY: display,
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}` };
  if (!keyring) {
    extra.DBUS_SESSION_BUS_ADDRESS = bus || `unix:path=${path.join(home, 'no-bus')}`;
  }
  if (a11yBusFile) extra.NO_AT_BRIDGE = undefined;
  const env = programEnv(home, extra);
  let [cmd, args] = keyring ? [WITH_KEYRING, [home, program, ...programArgs]]
    : [program, programArgs];
  if (a11yBusFile) {
    // The accessibility bridge stays on, and the session bus's address is
    // written down so that an accessibility client can join the same session.
    const note = 'printf %s "$DBUS_SESSION_BUS_ADDRESS" > "$0"; exec "$@"';
    if (keyring) args = [home, 'sh', '-c', note, a11yBusFile, program, ...programArgs];
    else [cmd, args] = ['sh', ['-c', note, a11yBusFile, program, ...programArgs]];
  }
  const startedAt = Date.now();
  // A process group of its own, so that the bus, the keyring and the web
  // processes can be ended together whatever state the test left them in.
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  child.stdout.on('data', () => {});
  const exited = new Promise((resolve) => child.once('exit',
    (code, signal) => resolve({ code, signal })));
  const kill = (signal = 'SIGTERM') => {
    try { process.kill(-child.pid, signal); } catch { /* already gone */ }
  };
  return { child, startedAt, exited, kill, stderr: () => stderr, env, display,
    inspectorPort };
}

// Bounds for one exchange with the inspector, so that a page or an
// inspector that stops answering fails naming the call, well inside CTest's
// time-out. Evaluations may await the page's own work, so they get longer.
const INSPECTOR_MS = 10000;
const EVALUATE_MS = 120000;

function httpGet(url) {
  return new Promise((resolve, reject) => {
    const request = http.get(url, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve(body));
    }).on('error', reject);
    request.setTimeout(INSPECTOR_MS, () => request.destroy(new Error(`no answer from ${url}`)));
  });
}

/** `promise`, or a rejection naming `what` after `ms`. */
function within(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

/** Connects to the page (at an address under `origin`) through WebKit's remote inspector. */
async function connectInspector(port, origin = 'kestran://localhost/') {
  const socketPath = await waitFor('the inspector to list the page', async () => {
    const html = await httpGet(`http://127.0.0.1:${port}/`);
    if (!html.includes(origin)) return null;
    const m = /ws=' \+ window\.location\.host \+ '(\/socket\/[^']+)'/.exec(html);
    return m && m[1];
  });
  const ws = new WebSocket(`ws://127.0.0.1:${port}${socketPath}`);
  const pending = new Map();
  const listeners = [];
  let outerId = 0;
  let innerId = 0;
  let targetId = null;
  ws.on('message', (data) => {
    const msg = JSON.parse(String(data));
    if (msg.method === 'Target.targetCreated' && msg.params.targetInfo.type === 'page') {
      targetId = msg.params.targetInfo.targetId;
    } else if (msg.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(msg.params.message);
      if (inner.method) {  // an event of an enabled domain (Network, Console, ...)
        for (const listener of listeners) listener(inner);
        return;
      }
      const entry = pending.get(inner.id);
      if (entry) {
        pending.delete(inner.id);
        if (inner.error) entry.reject(new Error(inner.error.message));
        else entry.resolve(inner.result);
      }
    }
  });
  await within(new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); }),
    INSPECTOR_MS, 'opening the inspector socket');
  await waitFor('the page target', () => targetId, 10000, 20);

  function send(method, params, ms = INSPECTOR_MS) {
    const id = ++innerId;
    const reply = new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      ws.send(JSON.stringify({ id: ++outerId, method: 'Target.sendMessageToTarget',
        params: { targetId, message: JSON.stringify({ id, method, params }) } }));
    });
    return within(reply, ms, `the inspector's ${method}`).finally(() => pending.delete(id));
  }

  /**
   * Evaluates `expression` in the page and awaits it when it is a promise.
   * Resolves with {value} or, when it threw or rejected, {error: text}.
   */
  async function evaluate(expression) {
    const started = await send('Runtime.evaluate', {
      expression: `(async () => (${expression}))()`, returnByValue: false });
    if (started.wasThrown) return { error: started.result.description };
    const settled = await send('Runtime.awaitPromise', {
      promiseObjectId: started.result.objectId, returnByValue: true }, EVALUATE_MS)
      .catch((e) => { throw new Error(`${e.message}: ${expression.slice(0, 200)}`); });
    if (settled.wasThrown) {
      return { error: settled.result.description ?? String(settled.result.value) };
    }
    return { value: settled.result.value };
  }

  /**
   * `send(method, params)` sends any inspector command to the page and
   * resolves with its result; `onEvent(fn)` hands every event of the domains
   * enabled that way to `fn` ({method, params}).
   */
  return { evaluate, send, onEvent: (fn) => listeners.push(fn), close: () => ws.close() };
}

/**
 * Runs an X client (xdotool, xprop, import, ...) on `display` and gives its
 * output. It is bounded: a client that hangs (a server gone, a --sync that
 * never comes) fails with the step's name instead of holding the test.
 */
function x(cmd, args, display, opts = {}) {
  const timeout = opts.timeout ?? 20000;
  try {
    return execFileSync(cmd, args, { env: { ...process.env, DISPLAY: display },
      encoding: 'utf8', maxBuffer: 64 * 1024 * 1024,
      stdio: ['ignore', 'pipe', 'ignore'], ...opts, timeout, killSignal: 'SIGKILL' });
  } catch (e) {
    if (e.code === 'ETIMEDOUT' || e.signal === 'SIGKILL') {
      throw new Error(`${cmd} ${args.join(' ')} on ${display} did not finish within ${timeout} ms`);
    }
    throw e;
  }
}

/** The ids of visible windows titled exactly like the main window. */
function findWindows(display) {
  try {
    return x('xdotool', ['search', '--onlyvisible', '--name', `^${TITLE}$`], display)
      .split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

/** The ids of the display's visible top-level windows, menus included. */
function visibleTopWindows(display) {
  try {
    return x('xdotool', ['search', '--onlyvisible', '--maxdepth', '1', '--name', ''], display)
      .split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** Peak resident memory (VmHWM) of a process, in KiB, or null. */
function peakKiB(pid) {
  try {
    const m = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

/** Direct children of `pid` whose command name starts with `name`. */
function childrenNamed(pid, name) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const m = /^\d+ \((.*)\) \S+ (\d+)/.exec(stat);
      if (m && Number(m[2]) === pid && m[1].startsWith(name)) found.push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  return found;
}

const CLOSE_WINDOW = process.env.KESTRAN_CLOSE_WINDOW ||
  path.join(BUILD_DIR, 'tests/linux/kestran_close_window');

/**
 * Starts the program on `display` in `home` (with its keyring unless
 * `keyring` is false; see launch()), finds its window and connects to its
 * page; resolves with the run plus `window` and `page`. A failure carries
 * the program's stderr.
 * @param {{ display: string, home: string, keyring?: boolean, bus?: string,
 *   program?: string, args?: string[], env?: Record<string, string>,
 *   [more: string]: any }} options
 */
async function openWindow({ display, home, keyring = true, bus, program = PROGRAM,
  a11yBusFile = null, args = [], env = {} }) {
  const run = await launch({ display, home, keyring, bus, program, a11yBusFile, args, env,
    inspectorPort: await freePort() });
  try {
    run.window = await waitFor('the main window', () => findWindows(display)[0]);
    run.page = await connectInspector(run.inspectorPort);
  } catch (e) {
    run.kill();
    throw new Error(`${e.message}\nprogram stderr:\n${run.stderr()}`);
  }
  return run;
}

/** Closes the window as the close button does; resolves with the exit. */
async function closeWindow(run) {
  run.page.close();
  x(CLOSE_WINDOW, [run.window], run.display);
  const timeout = setTimeout(() => run.kill('SIGKILL'), 15000);
  const exit = await run.exited;
  clearTimeout(timeout);
  run.kill();  // whatever the private bus started (e.g. the a11y bus) ends too
  return exit;
}

module.exports = { BUILD_DIR, PROGRAM, TITLE, sleep, waitFor, freePort, startXvfb,
  tempHome, programEnv, startSessionBus, startKeyringSession, launch, connectInspector, x, findWindows, visibleTopWindows, peakKiB,
  childrenNamed, openWindow, closeWindow };
