'use strict';
// The program as the package installs it: it opens its window under Xvfb,
// serves its page, talks to the release wallet service, and ends with 0 when
// the window is closed. KESTRAN_PROGRAM names the installed executable.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('../linux/host_driver.js');
const { useWindowSession } = require('../linux/window_session.js');

const session = useWindowSession({ homePrefix: 'kestran-package-' });

test('the installed program opens its window and closes cleanly', async (t) => {
  const run = await session.open(t);

  await h.waitFor('the page to draw its first screen', async () => (await run.page.evaluate(
    `document.getElementById('content') !== null &&
     document.getElementById('content').children.length > 0`)).value);
  assert.deepEqual(h.findWindows(session.display), [run.window]);
  // Launchers match the installed entry's StartupWMClass with the window's
  // class to group the window under the entry and show its icon.
  const entry = fs.readFileSync(process.env.KESTRAN_DESKTOP_ENTRY, 'utf8');
  const wmClass = /^StartupWMClass=(.*)$/m.exec(entry)[1];
  const props = h.x('xprop', ['-id', run.window, 'WM_CLASS'], session.display);
  const [, instance, windowClass] = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(props);
  assert.equal(windowClass, wmClass, `window class of instance "${instance}"`);
  // The package is the release build.
  assert.equal((await run.page.evaluate('API_BASE')).value,
    process.env.KESTRAN_RELEASE_API_BASE);

  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null });
});
