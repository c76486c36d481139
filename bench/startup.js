#!/usr/bin/env node
'use strict';
// Start-up benchmark: what a person sees while each program starts. Prints
// figures; asserts nothing; not run by CTest.
//
// Programs, started in interleaved rounds (every round starts each once, in an
// order that turns from round to round):
//   kestran:<build>  Kestran, for each build folder given;
//   floor            bench/floor_window.cpp: the least WebKitGTK program that
//                    shows the same page files from a plain custom scheme;
//   gtk              bench/gtk_window.cpp: a bare GTK window in the page's
//                    near-black with no web view, the limit for the first frame;
//   chromium         Debian's Chromium in app mode showing the same files from
//                    a loopback server (what users of Chromium-based wallets get).
// Each start has its own Xvfb, an empty HOME, its own session bus (with a
// running, unlocked GNOME Keyring on it when --keyring=running; with no secret
// service at all by default) and, run through tests/loopback_only.sh, loopback
// as its only network. Times count from the moment the program is started:
//   map      the window was mapped (the X server's map event);
//   dark     the first frame that is mostly the page's near-black (#0a0a0a);
//   light    whether a light frame (a white flash) came before that;
//   dcl, fcp DOMContentLoaded and the first contentful paint, the page's own
//            timings, read through the engine's inspector (not for gtk);
//   welcome  the first frame that shows the welcome screen: at least half of
//            the pixels that differ from the background in the settled screen;
//   memory   the program's process tree after the first screen has settled:
//            the sum of peak resident sizes, and the distinct resident pages
//            across the tree (shared pages counted once; root only).
// The X server is read by bench/screen_probe.cpp every 10 ms. Beside each start
// the benchmark takes the CPU time that other processes on the machine used
// from the start to the welcome screen; a round in which that exceeds
// --busy-ms for any start is dropped and made again (at most --retries times,
// after which it is kept and marked busy).
//
// Run it as root (for the network namespace) from the repository's root:
//   tests/loopback_only.sh node bench/startup.js [--rounds=N] [--keyring=none|running]
//       [--busy-ms=M] [--retries=R] [--programs=kestran,floor,gtk,chromium]
//       [--stamps=yes] [build-dir...]
// With --stamps=yes, every program but Chromium runs with
// bench/call_stamps.cpp preloaded, and the report splits its starts into
// steps (libraries loaded, GTK started, application registered and run,
// window made and shown, web engine loaded, web view added, page asked for,
// token looked up). The preload costs a little time of its own: compare
// steps within such a run, not with a run without it.
// Build folders default to build; the first one's page files and bench
// programs are the ones the other programs use.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawn, execFileSync } = require('node:child_process');
const WebSocket = require('ws');
const h = require('../tests/linux/host_driver.js');

const ROOT = path.resolve(__dirname, '..');
const options = { rounds: 5, keyring: 'none', 'busy-ms': 250, retries: 3 };
const folders = [];
for (const arg of process.argv.slice(2)) {
  const m = /^--([a-z-]+)=(.*)$/.exec(arg);
  if (m) options[m[1]] = m[2];
  else folders.push(arg);
}
const ROUNDS = Number(options.rounds);
const BUSY_MS = Number(options['busy-ms']);
const RETRIES = Number(options.retries);
const KEYRING = options.keyring;
const STAMPS = options.stamps === 'yes';
const BUILDS = (folders.length ? folders : ['build'])
  .map((d) => path.resolve(ROOT, d)).filter((d) => fs.existsSync(path.join(d, 'kestran')));
const SETTLE_MS = 2000;     // the first screen settles before memory is read
const START_LIMIT_MS = 30000;  // every wait on a start is bounded by this
const CLK_TCK = 100;        // /proc times are in clock ticks of 10 ms

const median = (values) => {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const finite = (values) => values.filter((x) => Number.isFinite(x));

/** `promise`, or a failure naming `what` after `ms`. */
function bounded(what, promise, ms = START_LIMIT_MS) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms);
  })]).finally(() => clearTimeout(timer));
}

// ---- Processes and CPU time -----------------------------------------------------

function statOf(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(f[1]), cpuTicks: Number(f[11]) + Number(f[12]) };
  } catch {
    return null;
  }
}

/** `pid` and all its descendants that are alive now. */
function processTree(pid) {
  const parent = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const s = statOf(entry);
    if (s) parent.set(Number(entry), s.ppid);
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) {
    for (const [child, p] of parent) if (p === tree[i]) tree.push(child);
  }
  return tree.filter((p) => parent.has(p));
}

/**
 * Distinct physical pages resident in any process of `pids`: shared pages
 * (libraries, shared memory) count once, which PSS spreads and RSS repeats.
 */
function distinctPages(pids) {
  const frames = new Set();
  const chunk = Buffer.alloc(8 * 65536);
  for (const pid of pids) {
    let maps;
    let fd;
    try {
      maps = fs.readFileSync(`/proc/${pid}/maps`, 'utf8');
      fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue;
    }
    try {
      for (const line of maps.split('\n')) {
        const m = /^([0-9a-f]+)-([0-9a-f]+) (\S{4})/.exec(line);
        if (!m || m[3].startsWith('---')) continue;  // reserved, never resident
        let page = parseInt(m[1], 16) / 4096;
        const end = parseInt(m[2], 16) / 4096;
        while (page < end) {
          const count = Math.min(65536, end - page);
          let got;
          try {
            got = fs.readSync(fd, chunk, 0, count * 8, page * 8);
          } catch {
            break;
          }
          for (let i = 0; i + 8 <= got; i += 8) {
            const high = chunk.readUInt32LE(i + 4);
            if (!(high & 0x80000000)) continue;  // not present
            frames.add((high & 0x7fffff) * 4294967296 + chunk.readUInt32LE(i));
          }
          page += count;
        }
      }
    } finally {
      fs.closeSync(fd);
    }
  }
  frames.delete(0);  // without root the frame numbers read as 0
  return frames.size;
}

/** CPU time of `pids` (with their waited-for children), in ms. */
const cpuMsOf = (pids) => pids.map((p) => (statOf(p) || { cpuTicks: 0 }).cpuTicks)
  .reduce((a, b) => a + b, 0) * 1000 / CLK_TCK;

/** CPU time that the whole machine has spent busy, in ms. */
function machineBusyMs() {
  const f = fs.readFileSync('/proc/stat', 'utf8').split('\n')[0].split(/\s+/).slice(1).map(Number);
  // user nice system idle iowait irq softirq steal
  return (f[0] + f[1] + f[2] + f[5] + f[6] + f[7]) * 1000 / CLK_TCK;
}

const selfCpuMs = () => {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1000;
};

// ---- The screen -------------------------------------------------------------------

/** Starts the screen probe on `display`; resolves once it listens. */
function startProbe(probe, display) {
  const child = spawn(probe, [String(START_LIMIT_MS + SETTLE_MS + 5000)],
    { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = [];
  let text = '';
  let errors = '';
  child.stderr.on('data', (d) => { errors += d; });
  const ready = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      text += d;
      let i;
      while ((i = text.indexOf('\n')) >= 0) {
        const line = text.slice(0, i);
        text = text.slice(i + 1);
        if (line === 'ready') resolve();
        else lines.push(line.split(' '));
      }
    });
    child.once('exit', (code) => reject(new Error(`screen probe ended (${code}): ${errors}`)));
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    pid: child.pid,
    ready: bounded('the screen probe', ready, 10000),
    lines,
    stop: async () => {
      child.stdin.end();
      await bounded('the screen probe\'s end', exited, 10000).catch(() => child.kill('SIGKILL'));
    },
  };
}

/** The screen's story from the probe's lines, in ms after `t0`. */
function screenTimes(lines, t0) {
  const map = lines.find((l) => l[0] === 'map');
  const frames = lines.filter((l) => l[0] === 'frame').map((l) => ({
    t: Number(l[1]) - t0, dark: Number(l[2]), light: Number(l[3]), other: Number(l[4]),
    total: Number(l[5]),
  }));
  // Dark: the page's near-black fills most of the window (the welcome
  // screen itself is two thirds background). Light: a third or more of the
  // window is light, a flash that a person sees.
  const isDark = (f) => f.dark >= 0.5 * f.total;
  const isLight = (f) => f.light >= 0.3 * f.total;
  const firstDark = frames.findIndex(isDark);
  const settled = frames[frames.length - 1];
  const content = (f) => f.total - f.dark;
  // The welcome screen: a dark frame that shows at least half of what the
  // settled screen shows beside the background.
  const welcome = settled && content(settled) > 0.002 * settled.total
    ? frames.find((f) => isDark(f) && !isLight(f) && content(f) >= 0.5 * content(settled))
    : undefined;
  return {
    mapMs: map ? Number(map[1]) - t0 : NaN,
    darkMs: firstDark >= 0 ? frames[firstDark].t : NaN,
    lightBefore: frames.slice(0, firstDark >= 0 ? firstDark : frames.length).some(isLight),
    welcomeMs: welcome ? welcome.t : NaN,
  };
}

// ---- Page timings -------------------------------------------------------------------

// Epoch milliseconds of DOMContentLoaded and of the first contentful paint
// (null while the engine has not reported it).
const TIMINGS = `(() => {
  const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  return { dcl: performance.timing.domContentLoadedEventStart,
    fcp: fcp ? performance.timeOrigin + fcp.startTime : null,
    complete: document.readyState === 'complete' };
})()`;

/** Waits for the load and, for a while, for the paint entry. */
async function readTimings(evaluate) {
  let t = await h.waitFor('DOMContentLoaded', async () => {
    const v = (await bounded('the page', evaluate(TIMINGS), 5000)).value;
    return v && v.dcl && v.complete ? v : null;
  }, START_LIMIT_MS, 50);
  const end = Date.now() + 10000;
  while (!t.fcp && Date.now() < end) {
    await h.sleep(50);
    t = (await bounded('the page', evaluate(TIMINGS), 5000)).value || t;
  }
  return t;
}

/** Evaluates script in Chromium's page through the DevTools protocol. */
async function chromiumPage(port) {
  const target = await h.waitFor('Chromium\'s page', async () => {
    const list = JSON.parse(await bounded('Chromium\'s targets', new Promise((resolve, reject) => {
      http.get(`http://127.0.0.1:${port}/json/list`, (res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => resolve(body));
      }).on('error', reject);
    }), 5000));
    return list.find((t) => t.type === 'page' && t.url.startsWith('http://127.0.0.1'));
  }, START_LIMIT_MS, 50);
  const ws = new WebSocket(target.webSocketDebuggerUrl);
  await bounded('Chromium\'s page socket', new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  }), 10000);
  let id = 0;
  const pending = new Map();
  ws.on('message', (data) => {
    const msg = JSON.parse(String(data));
    if (pending.has(msg.id)) { pending.get(msg.id)(msg); pending.delete(msg.id); }
  });
  const evaluate = (expression) => new Promise((resolve) => {
    pending.set(++id, (msg) => resolve({ value: msg.result && msg.result.result && msg.result.result.value }));
    ws.send(JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }));
  });
  return { evaluate, close: () => ws.close() };
}

// ---- One start ----------------------------------------------------------------------

/** A running, unlocked GNOME Keyring on the bus at `address`. */
async function startKeyring(home, address) {
  const env = h.programEnv(home, { DBUS_SESSION_BUS_ADDRESS: address });
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'],
    { env, stdio: ['pipe', 'ignore', 'ignore'] });
  // The password only unlocks this throw-away keyring.
  daemon.stdin.end('bench-password');
  const exited = new Promise((resolve) => daemon.once('exit', resolve));
  await h.waitFor('the keyring on the bus', () => {
    try {
      execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus', 'org.freedesktop.DBus.GetNameOwner',
        'string:org.freedesktop.secrets'], { env, stdio: 'ignore', timeout: 5000 });
      return true;
    } catch {
      return false;
    }
  }, 15000, 50);
  return { pid: daemon.pid, stop: async () => {
    daemon.kill('SIGTERM');
    await bounded('the keyring\'s end', exited, 10000).catch(() => daemon.kill('SIGKILL'));
  } };
}

/** The first time each call was stamped by process `pid`, in ms after `t0`. */
function readStamps(file, pid, t0) {
  const stamps = {};
  const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  for (const line of text.split('\n')) {
    const [name, who, at] = line.split(' ');
    if (Number(who) === pid && !(name in stamps)) stamps[name] = Math.round(Number(at) - t0);
  }
  return stamps;
}

/** One start of `variant`: its figures. */
async function measure(variant, ctx) {
  const xvfb = await bounded('Xvfb', h.startXvfb(), 15000);
  const home = h.tempHome('kestran-bench-');
  const helpers = [];
  let run = null;
  try {
    const bus = await bounded('the session bus', h.startSessionBus(home), 15000);
    helpers.push(bus);
    const keyring = KEYRING === 'running' ? await startKeyring(home, bus.address) : null;
    if (keyring) helpers.push(keyring);
    const probe = startProbe(ctx.probe, xvfb.display);
    helpers.push(probe);
    await probe.ready;
    const port = await h.freePort();
    const stampsFile = path.join(home, 'stamps.txt');
    const stamped = STAMPS && variant.kind !== 'chromium';
    const env = h.programEnv(home, { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address,
      ...(variant.kind === 'chromium' ? {} : { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` }),
      ...(stamped ? { LD_PRELOAD: ctx.stamps, KESTRAN_BENCH_STAMPS: stampsFile } : {}) });
    const args = variant.kind === 'chromium'
      ? [`--app=${ctx.pageUrl}`, `--user-data-dir=${path.join(home, 'chromium')}`,
        '--no-first-run', '--no-default-browser-check', '--window-size=680,900',
        `--remote-debugging-port=${port}`, '--remote-allow-origins=*',
        // Chromium refuses to run as root with its sandbox on.
        ...(process.getuid() === 0 ? ['--no-sandbox'] : [])]
      : variant.args;

    // Whose CPU time is not "other": the program's tree, the display, the
    // probe, the bus, the keyring and this script.
    const ownPids = () => [...processTree(run.child.pid), xvfb.pid, probe.pid,
      ...helpers.map((x) => x.pid).filter(Boolean)].filter(Boolean);
    const helperCpu0 = cpuMsOf([probe.pid, ...(keyring ? [keyring.pid] : [])]);
    const busy0 = machineBusyMs();
    const self0 = selfCpuMs();
    const t0 = Date.now();
    const child = spawn(variant.program, args, { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
    const exited = new Promise((resolve) => child.once('exit', resolve));
    run = { child, exited, stderr: () => stderr };

    let t = {};
    if (variant.kind === 'chromium') {
      const page = await chromiumPage(port);
      t = await readTimings(page.evaluate);
      page.close();
    } else if (variant.kind !== 'gtk') {
      const page = await bounded('the engine\'s inspector', h.connectInspector(port, variant.origin));
      t = await readTimings(page.evaluate);
      page.close();
    }
    // The screen has shown what it will once it has stopped changing.
    // For a page, that is once something beside the background is shown.
    await h.waitFor('a settled screen', () => {
      const last = probe.lines[probe.lines.length - 1];
      const shows = variant.kind === 'gtk' ||
        (last && last[0] === 'frame' && Number(last[5]) - Number(last[2]) > 0.002 * Number(last[5]));
      return last && shows && Date.now() - Number(last[1]) > 500;
    }, START_LIMIT_MS, 50).catch(() => {});  // reported below as no welcome screen
    const busy1 = machineBusyMs();
    const self1 = selfCpuMs();
    const ownMs = cpuMsOf(ownPids()) - helperCpu0 + (self1 - self0);
    const elapsed = Date.now() - t0;
    await h.sleep(SETTLE_MS);
    const pids = processTree(child.pid);
    const peakKiB = pids.map(h.peakKiB).reduce((a, b) => a + (b || 0), 0);
    const pages = distinctPages(pids);
    const screen = screenTimes(probe.lines, t0);
    if (variant.kind !== 'gtk' && !Number.isFinite(screen.welcomeMs)) {
      console.log(`  ${variant.name}: no welcome screen seen; the probe saw:\n    ` +
        probe.lines.slice(-8).map((l) => l.join(' ')).join('\n    '));
    }
    // Other processes' share, scaled to the time from the start to the
    // welcome screen (or the window, for the bare window).
    const until = variant.kind === 'gtk' ? screen.darkMs : screen.welcomeMs;
    const otherMs = Math.max(0, busy1 - busy0 - ownMs) *
      (Number.isFinite(until) ? Math.min(1, until / elapsed) : 1);
    const stamps = stamped ? readStamps(stampsFile, child.pid, t0) : {};
    return { ...screen, stamps, dclMs: t.dcl ? t.dcl - t0 : NaN,
      fcpMs: t.fcp ? Math.round(t.fcp - t0) : NaN, peakKiB, pages, processes: pids.length,
      otherMs: Math.round(otherMs) };
  } catch (e) {
    throw new Error(`${variant.name}: ${e.message}\n${run ? run.stderr() : ''}`);
  } finally {
    if (run) {
      try { process.kill(-run.child.pid, 'SIGKILL'); } catch { /* gone */ }
      await bounded('the program\'s end', run.exited, 10000).catch(() => {});
    }
    for (const helper of helpers.reverse()) {
      await bounded('a helper\'s end', helper.stop(), 10000).catch(() => {});
    }
    await bounded('Xvfb\'s end', xvfb.stop(), 10000).catch(() => {});
    fs.rmSync(home, { recursive: true, force: true });
  }
}

/** Serves a folder on loopback, as a plain static server would. */
function serveFolder(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, path.normalize(name === '/' ? '/index.html' : name));
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ port: server.address().port, close: () => new Promise((r) => server.close(r)) })));
}

// ---- Static figures -------------------------------------------------------------------

/**
 * The executable's size and, from the build's answer_bench, the page's size
 * and the core's answer time per page file (the first answer in a fresh
 * process, which decodes the file, and the median warm answer).
 */
function printStatic(buildDir) {
  // The program and, where the build has one, its web-view module.
  const files = ['kestran', 'kestran-webview.so'].map((f) => path.join(buildDir, f))
    .filter((f) => fs.existsSync(f));
  const sizes = files.map((f) => {
    const stripped = path.join(os.tmpdir(), `kestran-stripped-${process.pid}`);
    execFileSync('strip', ['-o', stripped, f], { timeout: 60000 });
    const size = `${path.basename(f)} ${fs.statSync(f).size} bytes (${fs.statSync(stripped).size} stripped)`;
    fs.rmSync(stripped);
    return size;
  });
  const tool = path.join(buildDir, 'bench/answer_bench');
  if (!fs.existsSync(tool)) return;
  const bench = JSON.parse(execFileSync(tool, ['--json', '2000'],
    { encoding: 'utf8', maxBuffer: 16 << 20, timeout: 120000 }));
  console.log(`${label(buildDir)}: ${sizes.join(', ')}; page ${bench.files.length} files, ` +
    `${bench.page.bytes} bytes, stored ${bench.page.compressedBytes} bytes`);
  for (const f of bench.files.filter((x) => ['/index.html', '/app.js', '/style.css'].includes(x.key))) {
    console.log(`  answer ${f.key}: first ${f.firstMicros} us, warm median ${f.warmMicros} us ` +
      `(${f.bytes} bytes, stored ${f.compressedBytes})`);
  }
}

// ---- Report -------------------------------------------------------------------------

const fmt = (x, digits = 0) => (Number.isFinite(x) ? x.toFixed(digits) : 'n/a');
const spread = (values, digits = 0) => {
  const v = finite(values);
  return v.length ? `${fmt(median(v), digits)} [${fmt(Math.min(...v), digits)}–${fmt(Math.max(...v), digits)}]`
    : 'n/a';
};
const METRICS = [['mapMs', 'map'], ['darkMs', 'dark'], ['dclMs', 'DCL'], ['fcpMs', 'FCP'],
  ['welcomeMs', 'welcome'], ['peakKiB', 'peak RSS'], ['pages', 'distinct pages']];

// A build's name in the report: its folder's name, with the folder above it
// when two builds' folders share a name (build of one tree against build of
// another).
function label(dir) {
  const same = BUILDS.filter((d) => path.basename(d) === path.basename(dir)).length > 1;
  return same ? path.join(path.basename(path.dirname(dir)), path.basename(dir)) : path.basename(dir);
}

function machine() {
  const cpu = (/model name\s*:\s*(.*)/.exec(fs.readFileSync('/proc/cpuinfo', 'utf8')) || [])[1];
  return `${os.cpus().length} × ${cpu || 'unknown CPU'}, ${Math.round(os.totalmem() / 2 ** 30)} GiB, ` +
    `${os.release()}; load average at the start ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`;
}

(async () => {
  if (!BUILDS.length) throw new Error('no built kestran in the build folders given');
  const pageDir = path.join(BUILDS[0], 'page');
  const benchDir = path.join(BUILDS[0], 'bench');
  const server = await serveFolder(pageDir);
  const ctx = { probe: path.join(benchDir, 'kestran_screen_probe'),
    stamps: path.join(benchDir, 'libkestran_call_stamps.so'),
    pageUrl: `http://127.0.0.1:${server.port}/index.html` };
  const variants = [
    ...BUILDS.map((dir) => ({ name: `kestran:${label(dir)}`, kind: 'kestran',
      program: path.join(dir, 'kestran'), args: [], origin: 'kestran://localhost/' })),
    { name: 'floor', kind: 'floor', program: path.join(benchDir, 'kestran_floor_window'),
      args: [pageDir], origin: 'floor://localhost/' },
    { name: 'gtk', kind: 'gtk', program: path.join(benchDir, 'kestran_gtk_window'), args: [] },
    { name: 'chromium', kind: 'chromium', program: 'chromium' },
  ];
  // --programs=kestran,floor,gtk: leave the others out of this run.
  const wanted = options.programs ? options.programs.split(',') : null;
  if (wanted) {
    for (let i = variants.length - 1; i >= 0; i--) {
      if (!wanted.includes(variants[i].kind)) variants.splice(i, 1);
    }
  }
  console.log(`machine: ${machine()}`);
  for (const dir of BUILDS) printStatic(dir);
  console.log(`rounds ${ROUNDS}, keyring ${KEYRING}, busy limit ${BUSY_MS} ms of other CPU per start`);

  const rounds = [];
  let dropped = 0;
  for (let r = 0; r < ROUNDS; r++) {
    const order = variants.map((_, i) => variants[(i + r) % variants.length]);
    for (let attempt = 0; ; attempt++) {
      const round = {};
      for (const v of order) {
        round[v.name] = await measure(v, ctx);
        const m = round[v.name];
        console.log(`round ${r + 1}.${attempt} ${v.name}: map ${fmt(m.mapMs)}, dark ${fmt(m.darkMs)}` +
          `${m.lightBefore ? ' (light before)' : ''}, DCL ${fmt(m.dclMs)}, FCP ${fmt(m.fcpMs)}, ` +
          `welcome ${fmt(m.welcomeMs)} ms; peak RSS ${(m.peakKiB / 1024).toFixed(1)} MiB, ` +
          `distinct pages ${(m.pages * 4 / 1024).toFixed(1)} MiB, ` +
          `${m.processes} processes; other CPU ${m.otherMs} ms`);
      }
      const busiest = Math.max(...Object.values(round).map((m) => m.otherMs));
      if (busiest <= BUSY_MS || attempt >= RETRIES) {
        round.busy = busiest > BUSY_MS;
        rounds.push(round);
        break;
      }
      dropped++;
      console.log(`round ${r + 1}.${attempt} dropped: other processes used ${busiest} ms of CPU`);
    }
  }
  await server.close();

  const kept = rounds.filter((r) => !r.busy).length;
  console.log(`\n${rounds.length} rounds kept (${kept} quiet, ${rounds.length - kept} busy after ` +
    `${RETRIES} retries), ${dropped} dropped as busy`);
  console.log('\nmedian [min–max] over rounds, ms after the start (memory in MiB)');
  console.log(`program | ${METRICS.map(([, n]) => n).join(' | ')} | light before dark | other CPU`);
  for (const v of variants) {
    const col = (k) => rounds.map((r) => r[v.name][k]);
    const mib = { peakKiB: 1 / 1024, pages: 4 / 1024 };
    const cells = METRICS.map(([k]) => (mib[k]
      ? spread(col(k).map((x) => x * mib[k]), 1) : spread(col(k))));
    console.log(`${v.name} | ${cells.join(' | ')} | ${col('lightBefore').filter(Boolean).length} of ` +
      `${rounds.length} | ${spread(col('otherMs'))}`);
  }
  if (STAMPS) {
    console.log('\ncall stamps, median [min–max] over rounds, ms after the start');
    for (const v of variants.filter((x) => x.kind !== 'chromium')) {
      const names = [...new Set(rounds.flatMap((r) => Object.keys(r[v.name].stamps)))];
      names.sort((a, b) => median(rounds.map((r) => r[v.name].stamps[a])) -
        median(rounds.map((r) => r[v.name].stamps[b])));
      console.log(`${v.name}: ${names.map((n) =>
        `${n} ${spread(rounds.map((r) => r[v.name].stamps[n]))}`).join('; ')}`);
    }
  }
  console.log('\nper-round ratios, median [min–max]');
  console.log(`ratio | ${METRICS.map(([, n]) => n).join(' | ')}`);
  const kestrans = variants.filter((v) => v.kind === 'kestran');
  for (const [i, a] of kestrans.entries()) {
    // Each build against the programs and against the builds given after it
    // (a build before a change, say).
    const others = [...kestrans.slice(i + 1).map((v) => v.name),
      ...['floor', 'gtk', 'chromium'].filter((o) => variants.some((v) => v.name === o))];
    for (const other of others) {
      const cells = METRICS.map(([k]) => spread(rounds.map((r) => r[a.name][k] / r[other][k]), 2));
      console.log(`${a.name} / ${other} | ${cells.join(' | ')}`);
    }
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
