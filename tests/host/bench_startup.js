#!/usr/bin/env node
'use strict';
// Start-up benchmark (prints figures; asserts nothing). For the kestran
// binary in KESTRAN_BUILD_DIR (default ../../build) it prints the executable's
// size, the time from process start to the page's DOMContentLoaded over
// several runs, and the peak resident memory (VmHWM) of the host process and
// of its web and network processes. Each run uses a fresh private Xvfb and a
// fresh temporary HOME (cold web-view profile), with no secret service (the
// token store keeps its token in memory) and WebKit's inspector on loopback,
// through which the page's navigation timing is read.
//
// Usage: KESTRAN_BUILD_DIR=<build> node tests/host/bench_startup.js [runs]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./host_driver.js');

const RUNS = Number(process.argv[2] || 5);

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `min ${sorted[0]}  median ${median}  max ${sorted[sorted.length - 1]}`;
}

async function oneRun() {
  const xvfb = await h.startXvfb();
  const home = h.tempHome('kestran-bench-');
  const run = await h.launch({ display: xvfb.display, home, keyring: false,
    inspectorPort: await h.freePort() });
  try {
    const page = await h.connectInspector(run.inspectorPort);
    const dcl = await h.waitFor('DOMContentLoaded', async () =>
      (await page.evaluate('performance.timing.domContentLoadedEventStart')).value);
    // Let the first screen settle before reading the peaks.
    await h.waitFor('the first screen', async () => (await page.evaluate(
      `document.readyState === 'complete'`)).value);
    await h.sleep(2000);
    const pid = run.child.pid;
    const web = h.childrenNamed(pid, 'WebKitWebProces');
    const net = h.childrenNamed(pid, 'WebKitNetworkPr');
    const result = {
      dclMs: dcl - run.startedAt,
      hostKiB: h.peakKiB(pid),
      webKiB: web.map(h.peakKiB).reduce((a, b) => a + (b || 0), 0),
      netKiB: net.map(h.peakKiB).reduce((a, b) => a + (b || 0), 0),
    };
    page.close();
    return result;
  } finally {
    run.kill();
    await run.exited;
    await xvfb.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

(async () => {
  const size = fs.statSync(h.PROGRAM).size;
  const stripped = path.join(os.tmpdir(), `kestran-stripped-${process.pid}`);
  execFileSync('strip', ['-o', stripped, h.PROGRAM]);
  const strippedSize = fs.statSync(stripped).size;
  fs.rmSync(stripped);
  console.log(`executable ${h.PROGRAM}: ${size} bytes (${strippedSize} stripped)`);

  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const r = await oneRun();
    runs.push(r);
    console.log(`run ${i + 1}: start -> DOMContentLoaded ${r.dclMs} ms; VmHWM host ` +
      `${r.hostKiB} KiB, web process ${r.webKiB} KiB, network process ${r.netKiB} KiB`);
  }
  console.log(`start -> DOMContentLoaded (ms):  ${stats(runs.map((r) => r.dclMs))}`);
  console.log(`VmHWM host process (KiB):        ${stats(runs.map((r) => r.hostKiB))}`);
  console.log(`VmHWM WebKitWebProcess (KiB):    ${stats(runs.map((r) => r.webKiB))}`);
  console.log(`VmHWM WebKitNetworkProcess (KiB): ${stats(runs.map((r) => r.netKiB))}`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
