'use strict';
// Outside hosts must never hold the page's start. The program here is built
// with a page whose font sheet, font files, icons and QR images all come from
// one loopback port that accepts every connection and never answers, as a
// slow or filtered network does. The page must still reach DOMContentLoaded
// and paint its welcome screen (in the fallback font, without pictures)
// within 2 s of it.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const path = require('node:path');
const h = require('./host_driver.js');
const { useWindowSession } = require('./window_session.js');

const PROGRAM = process.env.KESTRAN_STALLED_PROGRAM ||
  path.join(h.BUILD_DIR, 'tests/linux/kestran_stalled_hosts');
const STALLED = new URL(process.env.KESTRAN_STALLED_HOST || 'http://127.0.0.1:18797');
const PAINT_BOUND_MS = 2000;
// The primary button's orange, and its hover shade (the pointer may rest on it).
const ORANGES = ['#FF6B00', '#FF8533'];

/** Accepts connections, keeps each one open and unanswered, and notes its request line. */
function startSilentServer(port) {
  const sockets = new Set();
  const requestLines = [];
  const server = net.createServer((socket) => {
    sockets.add(socket);
    let head = '';
    socket.on('data', (d) => {
      if (head.includes('\n')) return;
      head += d;
      if (head.includes('\n')) requestLines.push(head.split('\r\n')[0]);
    });
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({
      requestLines,
      close: () => new Promise((done) => {
        for (const s of sockets) s.destroy();
        server.close(() => done());
      }),
    }));
  });
}

const session = useWindowSession({ homePrefix: 'kestran-stalled-' });
let silent;

before(async () => {
  silent = await startSilentServer(Number(STALLED.port));
});

after(async () => {
  if (silent) await silent.close();
});

/** True when a screenshot of the window shows the primary button's orange. */
function windowShowsOrange(run) {
  const shot = session.screenshot(run, 'stalled-hosts-welcome.png');
  const colours = h.x('convert', [shot, '-format', '%c', 'histogram:info:-'], session.display);
  return ORANGES.some((c) => colours.includes(c));
}

test('outside hosts that never answer do not hold the start', async (t) => {
  const run = await session.open(t, { keyring: false, program: PROGRAM });
  const { page } = run;

  const dcl = await h.waitFor('DOMContentLoaded', async () =>
    (await page.evaluate('performance.timing.domContentLoadedEventStart')).value, 30000);
  const deadline = Math.max(dcl, Date.now()) + PAINT_BOUND_MS;
  console.log(`DOMContentLoaded ${dcl - run.startedAt} ms after the program started`);

  let painted = false;
  let drawn = false;
  while (!(painted && drawn) && Date.now() < deadline) {
    drawn = (await page.evaluate(`document.querySelector('#content .welcome-box') !== null &&
      document.getElementById('sidebar').style.display === 'none'`)).value;
    painted = drawn && windowShowsOrange(run);
  }
  assert.ok(drawn, 'the welcome screen is in the document within 2 s of DOMContentLoaded');
  assert.ok(painted, 'the welcome screen is painted within 2 s of DOMContentLoaded');

  // The outside hosts were really asked, and are still unanswered.
  const asked = silent.requestLines.join('\n');
  assert.match(asked, /^GET \/css2\?family=Inter:[^ ]* HTTP/m, asked);
  assert.match(asked, /^GET \/gh\/spothq\/cryptocurrency-icons@master\/svg\/color\/xmr\.svg HTTP/m, asked);
  assert.equal((await page.evaluate('document.readyState')).value, 'interactive');
  assert.equal((await page.evaluate(`getComputedStyle(document.body).backgroundColor`)).value,
    'rgb(10, 10, 10)');

  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null });
});
