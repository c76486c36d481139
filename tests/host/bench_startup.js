#!/usr/bin/env node
'use strict';
// Start-up benchmark (prints figures; asserts nothing; not run by CTest).
//
// In one run, with the rounds interleaved (every round starts each program
// once, in an order that turns from round to round), it starts:
//   (a) Kestran, for each build folder given (default and private page);
//   (b) the floor: bench/floor_window.cpp, the least WebKitGTK window program
//       that shows the same page files from a plain custom scheme;
//   (c) Debian's Chromium in app mode, showing the same files from a loopback
//       server (what users of Chromium-based wallets get).
// Each start gets a fresh private Xvfb and a fresh temporary HOME (a cold
// profile), no secret service, and the engine's inspector on loopback,
// through which the page's timings are read. Figures per start: start ->
// DOMContentLoaded, start -> first contentful paint, the whole process tree's
// memory (sum of peak resident sizes, and the number of distinct resident
// pages across the tree, read from /proc/<pid>/pagemap, root only) and its
// number of processes. Then the ratios a/b and a/c per round and their
// medians. Beside them, per build: the executable's size, the page's size
// uncompressed and as stored (brotli), and the core's answer time per page
// file (first call and warm, from the build's tools/answer_bench).
//
// Run it with loopback as the only network, from the repository's root:
//   tests/loopback_only.sh node tests/host/bench_startup.js [rounds] [build-dir...]
// Build folders default to build and build-private (those that exist); the
// first one's page files are the ones (b) and (c) show.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawn, execFileSync } = require('node:child_process');
const WebSocket = require('ws');
const h = require('./host_driver.js');

const ROOT = path.resolve(__dirname, '../..');
const ROUNDS = Number(process.argv[2] || 5);
const BUILDS = (process.argv.length > 3 ? process.argv.slice(3) : ['build', 'build-private'])
  .map((d) => path.resolve(ROOT, d)).filter((d) => fs.existsSync(path.join(d, 'kestran')));
const SETTLE_MS = 2000;  // the first screen settles before memory is read

const median = (values) => {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

// ---- Process trees ---------------------------------------------------------------

/** `pid` and all its descendants that are alive now. */
function processTree(pid) {
  const parent = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const m = /^\d+ \(.*\) \S+ (\d+)/s.exec(fs.readFileSync(`/proc/${entry}/stat`, 'utf8'));
      if (m) parent.set(Number(entry), Number(m[1]));
    } catch { /* gone meanwhile */ }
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

function memoryOf(pid) {
  const pids = processTree(pid);
  return {
    processes: pids.length,
    peakKiB: pids.map(h.peakKiB).reduce((a, b) => a + (b || 0), 0),
    pages: distinctPages(pids),
  };
}

// ---- Page timings ------------------------------------------------------------------

// Epoch milliseconds of DOMContentLoaded and of the first contentful paint
// (null while the engine has not reported it).
const TIMINGS = `(() => {
  const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  return { dcl: performance.timing.domContentLoadedEventStart,
    fcp: fcp ? performance.timeOrigin + fcp.startTime : null,
    complete: document.readyState === 'complete' };
})()`;

/** Waits for the load and, for a while, for the paint entry; then settles. */
async function readTimings(evaluate) {
  const first = await h.waitFor('DOMContentLoaded', async () => {
    const t = (await evaluate(TIMINGS)).value;
    return t && t.dcl && t.complete ? t : null;
  }, 30000);
  let t = first;
  const end = Date.now() + 20000;
  while (!t.fcp && Date.now() < end) {
    await h.sleep(100);
    t = (await evaluate(TIMINGS)).value || t;
  }
  await h.sleep(SETTLE_MS);
  return t;
}

// ---- The three programs ---------------------------------------------------------------

/** Starts a program in its own process group; resolves its exit. */
function start(cmd, args, env) {
  const startedAt = Date.now();
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const kill = async () => {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
    await exited;
  };
  return { child, startedAt, exited, kill, stderr: () => stderr };
}

/** Kestran from `buildDir`, or the floor showing `pageDir`. */
async function startWebKit({ display, home, program, args, origin }) {
  const port = await h.freePort();
  const run = start(program, args, h.programEnv(home, { DISPLAY: display,
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, 'no-bus')}` }));
  try {
    const page = await h.connectInspector(port, origin);
    const t = await readTimings(page.evaluate);
    page.close();
    return { run, t };
  } catch (e) {
    await run.kill();
    throw new Error(`${e.message}\n${run.stderr()}`);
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

/** Evaluates script in Chromium's page through the DevTools protocol. */
async function chromiumPage(port) {
  const target = await h.waitFor('Chromium\'s page', async () => {
    const list = JSON.parse(await new Promise((resolve, reject) => {
      http.get(`http://127.0.0.1:${port}/json/list`, (res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => resolve(body));
      }).on('error', reject);
    }));
    return list.find((t) => t.type === 'page' && t.url.startsWith('http://127.0.0.1'));
  }, 30000);
  const ws = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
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

async function startChromium({ display, home, url }) {
  const port = await h.freePort();
  const run = start('chromium', [`--app=${url}`, `--user-data-dir=${path.join(home, 'chromium')}`,
    '--no-first-run', '--no-default-browser-check', '--window-size=680,900',
    `--remote-debugging-port=${port}`, '--remote-allow-origins=*',
    // Chromium refuses to run as root with its sandbox on.
    ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  h.programEnv(home, { DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, 'no-bus')}` }));
  try {
    const page = await chromiumPage(port);
    const t = await readTimings(page.evaluate);
    page.close();
    return { run, t };
  } catch (e) {
    await run.kill();
    throw new Error(`${e.message}\n${run.stderr()}`);
  }
}

/** One start of one program: its figures. */
async function measure(variant, pageUrl) {
  const xvfb = await h.startXvfb();
  const home = h.tempHome('kestran-bench-');
  try {
    const { run, t } = variant.kind === 'chromium'
      ? await startChromium({ display: xvfb.display, home, url: pageUrl })
      : await startWebKit({ display: xvfb.display, home, ...variant });
    const memory = memoryOf(run.child.pid);
    await run.kill();
    return { dclMs: t.dcl - run.startedAt, fcpMs: t.fcp ? Math.round(t.fcp - run.startedAt) : NaN,
      ...memory };
  } finally {
    await xvfb.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

// ---- Static figures ---------------------------------------------------------------------

/**
 * The core's answer time per page file (the first answer in a fresh process,
 * which decodes the file, and the median warm answer) and the page's size,
 * uncompressed and as stored, from the build's answer_bench.
 */
function answerBench(buildDir) {
  const tool = path.join(buildDir, 'tools/answer_bench/answer_bench');
  return JSON.parse(execFileSync(tool, ['--json', '2000'], { encoding: 'utf8', maxBuffer: 16 << 20 }));
}

// ---- Report -----------------------------------------------------------------------------

const fmt = (x, digits = 2) => (Number.isFinite(x) ? x.toFixed(digits) : 'n/a');

(async () => {
  if (!BUILDS.length) throw new Error('no built kestran in the build folders given');
  const pageDir = path.join(BUILDS[0], 'page');
  const floor = path.join(BUILDS[0], 'bench/kestran_floor_window');
  const server = await serveFolder(pageDir);
  const variants = [
    ...BUILDS.map((dir) => ({ name: `kestran:${path.basename(dir)}`, kind: 'kestran',
      program: path.join(dir, 'kestran'), args: [], origin: 'kestran://localhost/' })),
    { name: 'floor', kind: 'floor', program: floor, args: [pageDir], origin: 'floor://localhost/' },
    { name: 'chromium', kind: 'chromium' },
  ];
  const pageUrl = `http://127.0.0.1:${server.port}/index.html`;

  for (const dir of BUILDS) {
    const exe = path.join(dir, 'kestran');
    const stripped = path.join(os.tmpdir(), `kestran-stripped-${process.pid}`);
    execFileSync('strip', ['-o', stripped, exe]);
    const bench = answerBench(dir);
    console.log(`${path.basename(dir)}: executable ${fs.statSync(exe).size} bytes ` +
      `(${fs.statSync(stripped).size} stripped); page ${bench.files.length} files, ` +
      `${bench.page.bytes} bytes, stored ${bench.page.compressedBytes} bytes`);
    fs.rmSync(stripped);
    for (const f of bench.files.filter((x) => ['/index.html', '/app.js', '/style.css'].includes(x.key))) {
      console.log(`  answer ${f.key}: first ${f.firstMicros} us, warm median ${f.warmMicros} us ` +
        `(${f.bytes} bytes, stored ${f.compressedBytes})`);
    }
    const others = bench.files.filter((x) => !['/index.html', '/app.js', '/style.css'].includes(x.key));
    if (others.length) {
      console.log(`  answer, the other ${others.length} files: warm median of medians ` +
        `${median(others.map((x) => x.warmMicros))} us, slowest warm ` +
        `${Math.max(...others.map((x) => x.warmMicros))} us`);
    }
  }

  const rounds = [];
  for (let r = 0; r < ROUNDS; r++) {
    const order = variants.map((_, i) => variants[(i + r) % variants.length]);
    const round = {};
    for (const v of order) {
      round[v.name] = await measure(v, pageUrl);
      const m = round[v.name];
      console.log(`round ${r + 1} ${v.name}: DCL ${m.dclMs} ms, FCP ${m.fcpMs} ms, ` +
        `peak RSS sum ${m.peakKiB} KiB, distinct pages ${m.pages} (${m.pages * 4} KiB), ` +
        `${m.processes} processes`);
    }
    rounds.push(round);
  }
  await server.close();

  console.log('\nmedians over rounds');
  console.log('program | start->DCL ms | start->FCP ms | peak RSS sum MiB | distinct pages MiB | processes');
  for (const v of variants) {
    const col = (k) => median(rounds.map((r) => r[v.name][k]));
    console.log(`${v.name} | ${col('dclMs')} | ${fmt(col('fcpMs'), 0)} | ${fmt(col('peakKiB') / 1024, 1)} | ` +
      `${fmt(col('pages') * 4 / 1024, 1)} | ${col('processes')}`);
  }
  console.log('\nratios, median of the per-round ratios');
  console.log('ratio | DCL | FCP | peak RSS sum | distinct pages');
  for (const a of variants.filter((v) => v.kind === 'kestran')) {
    for (const other of ['floor', 'chromium']) {
      const ratio = (k) => median(rounds.map((r) => r[a.name][k] / r[other][k]));
      console.log(`${a.name} / ${other} | ${fmt(ratio('dclMs'))} | ${fmt(ratio('fcpMs'))} | ` +
        `${fmt(ratio('peakKiB'))} | ${fmt(ratio('pages'))}`);
    }
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
