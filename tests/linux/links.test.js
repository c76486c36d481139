'use strict';
// monero: links in the real program: one on the command line of the first
// start, and one handed over by a later start to the running window, reach
// the page over its token channel (op "link"), each once; a later start's
// link makes the host tell the page with the event 'kestran-link'; anything
// that is not such a link is dropped with a line that does not echo it.
// The program runs under a locale with a decimal comma.
//
// The page itself may take a waiting link (after its token read, and on the
// event). So that the test sees each link whatever the page does with it:
// at the first start the keyring stands still, which holds the page's token
// read, and the test asks for the link first; for a hand-over the test's
// own listener, which runs before the page's, hears the event and keeps it
// from the page, then asks.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./host_driver.js');
const { useWindowSession } = require('./window_session.js');

const session = useWindowSession({ homePrefix: 'kestran-links-' });

const ADDRESS = '4' + 'A'.repeat(94);
const FIRST = `monero:${ADDRESS}?tx_amount=1.25&tx_description=Caf%C3%A9%20rent`;
const HANDED = `MONERO:${ADDRESS}?tx_amount=0.5&recipient_name=Ann`;
const HOSTILE = 'https://example.test/?monero:' + ADDRESS;
const ASK = 'window.webkit.messageHandlers.tokenStore.postMessage({ id: 71, op: "link" })';

/** A later start with `args`, which hands them over and ends; resolves with its exit. */
async function secondStart(run, bus, args) {
  const second = await h.launch({ display: session.display, home: session.home, keyring: false,
    bus, args, inspectorPort: await h.freePort() });
  const limit = setTimeout(() => second.kill('SIGKILL'), 20000);
  const exit = await second.exited;
  clearTimeout(limit);
  second.kill();
  return { exit, stderr: second.stderr() };
}

test('links from the command line and from later starts reach the page once each', async (t) => {
  const keyring = await session.keyringSession(t);
  keyring.pause();
  let run;
  try {
    // Under a locale with a decimal comma, which GTK makes the program's
    // own: the messages' figures read the same.
    run = await session.open(t, { keyring: false, bus: keyring.address, args: [FIRST],
      env: { LC_ALL: 'de_DE.UTF-8' } });
    assert.equal((await run.page.evaluate('location.href')).value,
      'kestran://localhost/index.html');
    assert.deepEqual((await run.page.evaluate(ASK.replace('op: "link"', 'op: "link", at: 0.5')))
      .value, { id: 71, ok: true, link: FIRST });
    assert.deepEqual((await run.page.evaluate(ASK)).value, { id: 71, ok: true, link: null },
      'taking the link empties the slot');
  } finally {
    keyring.resume();
  }
  const { page } = run;

  await t.test('a later start hands its link over, and the page is told', async () => {
    await page.evaluate(`(() => {
      window.linkEvents = 0;
      addEventListener('kestran-link', (e) => {
        window.linkEvents += 1;
        e.stopImmediatePropagation();
      }, { capture: true });
      return true; })()`);
    const second = await secondStart(run, keyring.address, [HANDED]);
    assert.deepEqual(second.exit, { code: 0, signal: null }, second.stderr);
    await h.waitFor('the event', async () => (await page.evaluate('window.linkEvents')).value === 1);
    assert.deepEqual((await page.evaluate(ASK)).value, { id: 71, ok: true, link: HANDED });
    assert.deepEqual(h.findWindows(session.display), [run.window], 'still one window');
  });

  await t.test('anything else is dropped, without a word of it on stderr', async () => {
    const second = await secondStart(run, keyring.address, [HOSTILE]);
    assert.deepEqual(second.exit, { code: 0, signal: null }, second.stderr);
    await h.waitFor('the note', () => /a link was dropped: it is not a monero: link/.test(run.stderr()));
    assert.doesNotMatch(run.stderr(), /example\.test/);
    assert.equal((await page.evaluate('window.linkEvents')).value, 1, 'no event for it');
    assert.deepEqual((await page.evaluate(ASK)).value, { id: 71, ok: true, link: null });
  });

  assert.deepEqual(await h.closeWindow(run), { code: 0, signal: null });
  assert.doesNotMatch(run.stderr(), new RegExp(ADDRESS), 'no link is ever echoed');
});
