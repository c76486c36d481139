#!/usr/bin/env node
'use strict';
// Local storage across a close that comes right after the page wrote it, many
// times (prints figures; exits 1 when a write was lost). Each run starts the
// kestran binary in KESTRAN_BUILD_DIR (default ../../build) in one shared
// temporary HOME, checks that the page finds what the run before it wrote
// or removed, writes a new value (every other run: removes it), and closes
// the window at once.
//
// Usage: KESTRAN_BUILD_DIR=<build> node tests/linux/storage_close_runs.js [runs]

const h = require('./host_driver.js');
const { startWindowSession } = require('./window_session.js');

const RUNS = Number(process.argv[2] || 20);
const KEY = 'k_close_probe';

(async () => {
  const session = await startWindowSession({ homePrefix: 'kestran-close-runs-' });
  let expected = null;
  let lost = 0;
  try {
    for (let i = 0; i <= RUNS; i++) {
      const run = await session.open();
      await h.waitFor('the page', async () => (await run.page.evaluate(
        `document.readyState === 'complete'`)).value);
      const found = (await run.page.evaluate(`localStorage.getItem('${KEY}')`)).value;
      if (i > 0) {
        if (found !== expected) lost++;
        console.log(`run ${i}: expected ${expected}, found ${found}` +
          (found === expected ? '' : '  LOST'));
      }
      if (i % 2 === 1) {
        await run.page.evaluate(`localStorage.removeItem('${KEY}')`);
        expected = null;
      } else {
        expected = `value-${i}`;
        await run.page.evaluate(`localStorage.setItem('${KEY}', '${expected}')`);
      }
      const exit = await h.closeWindow(run);
      if (exit.code !== 0) throw new Error(`exit ${JSON.stringify(exit)}: ${run.stderr()}`);
    }
  } finally {
    await session.stop();
  }
  console.log(`runs ${RUNS}, lost ${lost}`);
  process.exitCode = lost === 0 ? 0 : 1;
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
