'use strict';
// The real window's accessibility tree: with the accessibility bridge on and
// an AT-SPI client (pyatspi) in the program's own D-Bus session, the welcome
// screen's two buttons are listed by their names, as a screen reader finds them.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./host_driver.js');
const { useWindowSession } = require('./window_session.js');

const LISTER = path.join(__dirname, 'a11y_buttons.py');
// Debian's own Python, which has pyatspi, whatever python3 comes first on PATH.
const PYTHON = process.env.KESTRAN_SYSTEM_PYTHON || '/usr/bin/python3';
const WANTED = ['Create New Wallet', 'Restore from Seed'];

const session = useWindowSession({ homePrefix: 'kestran-a11y-' });

/** The push-button names that AT-SPI lists on the session bus at `address`. */
function listButtons(run, address) {
  const env = { ...run.env, DBUS_SESSION_BUS_ADDRESS: address };
  return new Promise((resolve, reject) => {
    execFile(PYTHON, [LISTER, '30', ...WANTED], { env, timeout: 60000 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`${err.message}\n${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

test('a screen reader finds the welcome screen\'s two buttons by name', async (t) => {
  const busFile = path.join(session.home, 'bus-address');
  const run = await session.open(t, { a11yBusFile: busFile });
  await h.waitFor('the welcome screen', async () =>
    (await run.page.evaluate(`document.querySelectorAll('.welcome-btns button').length === 2`)).value, 30000);
  const address = fs.readFileSync(busFile, 'utf8');
  assert.match(address, /^unix:/);
  const names = await listButtons(run, address);
  for (const name of WANTED) assert.ok(names.includes(name), `${name} in ${JSON.stringify(names)}`);
  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null });
});
