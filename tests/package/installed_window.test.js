'use strict';
// The program as the package installs it: it opens its window under Xvfb,
// serves its page, talks to the release wallet service, and ends with 0 when
// the window is closed. KESTRAN_PROGRAM names the installed executable.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('../host/host_driver.js');

test('the installed program opens its window and closes cleanly', async (t) => {
  const xvfb = await h.startXvfb();
  const home = h.tempHome('kestran-package-');
  t.after(async () => {
    await xvfb.stop();
    fs.rmSync(home, { recursive: true, force: true });
  });

  const run = await h.openWindow({ display: xvfb.display, home });
  let closed = false;
  t.after(() => { if (!closed) run.kill(); });

  await h.waitFor('the page to draw its first screen', async () => (await run.page.evaluate(
    `document.getElementById('content') !== null &&
     document.getElementById('content').children.length > 0`)).value);
  assert.deepEqual(h.findWindows(xvfb.display), [run.window]);
  // The package is the release build.
  assert.equal((await run.page.evaluate('API_BASE')).value,
    process.env.KESTRAN_RELEASE_API_BASE);

  const exit = await h.closeWindow(run);
  closed = true;
  assert.deepEqual(exit, { code: 0, signal: null });
});
