'use strict';
// The private page in the real window, with loopback as the only network: the
// welcome screen is set in the embedded Inter, the receive page draws a QR
// code that a scanner reads as "monero:" and the address, the swap page shows
// every coin icon from the program (and nothing for a coin the icon set
// lacks), and the engine's own request log holds nothing but the program's
// origin and the wallet service.
//
// KESTRAN_BUILD_DIR must name a build configured with KESTRAN_PRIVATE_PAGE.

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const h = require('./host_driver.js');
const { useWindowSession, pageSettings } = require('./window_session.js');
const { until, callService } = require('./page_steps.js');

const ORIGIN = 'kestran://localhost/';
// The swap page's coins: the page's eight fall-back coins, Monero itself, and
// one symbol that no icon set has.
const KNOWN_COINS = ['BTC', 'ETH', 'USDT', 'SOL', 'LTC', 'BNB', 'XRP', 'DOGE', 'XMR'];
const UNKNOWN_COIN = 'QQQX';

const settings = pageSettings();
before(() => assert.equal(settings.privatePage, true, `${h.BUILD_DIR} is not a private-page build`));
const session = useWindowSession({ homePrefix: 'kestran-private-', service: { devControls: true } });

/** Number of distinct colours in a rectangle of a picture. */
function coloursIn(file, { x, y, width, height }) {
  return Number(execFileSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage',
    '-format', '%k', 'info:'], { encoding: 'utf8', timeout: 30000 }));
}

/** The texts of every QR code that zbarimg finds in a picture. */
function scanQr(file) {
  // The code is drawn light on dark, as the page's theme asks; the scanner
  // reads dark on light, so it looks at the negative.
  const negative = file.replace(/\.png$/, '-negative.png');
  execFileSync('convert', [file, '-negate', negative], { timeout: 30000 });
  try {
    return execFileSync('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', negative],
      { encoding: 'utf8', timeout: 30000 }).split('\n').filter(Boolean);
  } catch (e) {
    if (e.signal) throw new Error(`zbarimg on ${negative} did not finish: ${e.signal}`);
    return [];  // zbarimg exits 4 when it finds no code
  }
}

test('the private page asks no one but the wallet service', async (t) => {
  const run = await session.open();
  t.after(() => h.closeWindow(run).catch(() => run.kill()));

  // Every request the engine makes, and every console message (a policy
  // refusal among them), from a fresh load on.
  const requested = [];
  const console = [];
  run.page.onEvent(({ method, params }) => {
    if (method === 'Network.requestWillBeSent') requested.push(params.request.url);
    if (method === 'Console.messageAdded') console.push(params.message.text);
  });
  await run.page.send('Network.enable', {});
  await run.page.send('Console.enable', {});
  await until(run, 'the first load', `document.readyState === 'complete'`);
  await run.page.evaluate(`(window.beforeReload = true)`);
  await run.page.send('Page.reload', { ignoreCache: true });
  await until(run, 'the welcome screen after the reload',
    `window.beforeReload === undefined && document.querySelector('#content .welcome') !== null`);

  await t.test('the welcome screen is set in the embedded Inter', async () => {
    const faces = await until(run, 'the fonts', `document.fonts.ready.then(() =>
      [...document.fonts].filter((f) => f.family.replace(/["']/g, '') === 'Inter' && f.status === 'loaded')
        .map((f) => String(f.weight)).sort())`);
    // Body text, buttons and the heading of the welcome screen.
    for (const weight of ['400', '600', '700']) assert.ok(faces.includes(weight), `Inter ${weight} loaded: ${faces}`);
    // The face is really drawn: it measures unlike the fall-back font.
    const widths = (await run.page.evaluate(`(() => {
      const g = document.createElement('canvas').getContext('2d');
      const width = (font) => { g.font = font; return g.measureText('Monero wallet 0123456789').width; };
      return [width('400 14px Inter'), width('400 14px sans-serif')]; })()`)).value;
    assert.notEqual(widths[0], widths[1]);
    assert.match((await run.page.evaluate(
      `getComputedStyle(document.querySelector('.welcome h1, .welcome-logo h1') || document.body).fontFamily`)).value,
    /Inter/);
  });

  // A wallet of the development service, entered by taking its session over.
  const wallet = await callService(settings.apiBase, 'POST', '/api/auth/create', { body: { password: 'correct horse' } });
  const { address } = await callService(settings.apiBase, 'GET', '/api/wallet/address', { token: wallet.token });
  const coins = [...KNOWN_COINS, UNKNOWN_COIN].map((sym) => ({ sym, name: sym, rate: 1 }));
  const ruled = await fetch(`${settings.apiBase}/__dev/rules`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ rules: [{ path: '/api/swap/coins', json: coins, times: null }] }) });
  assert.equal(ruled.status, 200);
  await run.page.evaluate(`(() => {
    localStorage.setItem('k_token', ${JSON.stringify(wallet.token)});
    localStorage.setItem('k_wid', ${JSON.stringify(String(wallet.wallet_id))});
    return true; })()`);
  // The inspector reloads the page, so no evaluation is left waiting in the
  // page that goes away.
  await run.page.send('Page.reload', {});
  await until(run, 'the wallet page', `document.querySelector('#content .bal-total') !== null`);

  await t.test('the receive page draws a QR code of "monero:" and the address', async () => {
    // The receive page is drawn from the address loaded so far, and not again.
    await until(run, 'the address to load', `ClientState.session?.addr === ${JSON.stringify(address)}`);
    await run.page.evaluate(`go('receive')`);
    await until(run, 'the QR image', `(() => { const i = document.querySelector('.qr-center img');
      return i && i.complete && i.naturalWidth === 180 && i.naturalHeight === 180; })()`);
    // The image is painted at the next frame at the earliest: look until a code shows.
    const texts = await h.waitFor('a QR code on the screen', () => {
      const found = scanQr(session.screenshot(run, 'private-receive.png'));
      return found.length ? found : null;
    }, 15000, 250);
    assert.deepEqual(texts, [`monero:${address}`]);
  });

  await t.test('the swap page shows every coin icon, and nothing for a coin the set lacks', async () => {
    await run.page.evaluate(`go('swap')`);
    const icons = await until(run, 'the coin icons', `(() => {
      const tiles = [...document.querySelectorAll('.coin-item')];
      if (!tiles.length || !tiles.every((t) => t.querySelector('img').complete)) return null;
      return tiles.map((t) => { const i = t.querySelector('img'); const r = i.getBoundingClientRect();
        return { sym: t.dataset.s, width: i.naturalWidth,
          box: { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) } }; });
    })()`);
    assert.deepEqual(icons.map((i) => i.sym), [...KNOWN_COINS, UNKNOWN_COIN]);
    for (const icon of icons.slice(0, -1)) assert.ok(icon.width > 0, `${icon.sym} icon loaded`);
    const logo = (await run.page.evaluate(`document.querySelector('.sidebar-logo img').naturalWidth`)).value;
    assert.ok(logo > 0, 'the sidebar logo loaded');
    // The missing icon leaves its place on the tile plain: no broken-image mark
    // once the page has seen the failure and the next frame is painted.
    const missing = icons[icons.length - 1];
    assert.equal(missing.width, 0);
    let shot;
    let colours;
    await h.waitFor('the missing icon\'s place to be plain', () => {
      shot = session.screenshot(run, 'private-swap.png');
      colours = coloursIn(shot, missing.box);
      return colours === 1;
    }, 15000, 250).catch(() => assert.fail(`the missing icon's place shows ${colours} colours`));
    assert.ok(coloursIn(shot, icons[0].box) > 1, 'a loaded icon shows in the same kind of box');
  });

  await t.test('the request log holds only the program and the wallet service', async () => {
    const outside = requested.filter((url) => !url.startsWith(ORIGIN) &&
      !url.startsWith(settings.apiBase + '/') && !url.startsWith('data:') && !url.startsWith('blob:'));
    assert.deepEqual(outside, []);
    assert.deepEqual(console.filter((text) => /refused|blocked/i.test(text)), []);
    // The log is not empty by accident: it holds the page's own files and the service.
    for (const expected of ['index.html', 'style.css', 'app.js', 'fonts/inter.css', 'icons/xmr.svg', 'icons/btc.svg']) {
      assert.ok(requested.includes(ORIGIN + expected), `${expected} requested: ${requested.join(' ')}`);
    }
    assert.ok(requested.some((url) => /^kestran:\/\/localhost\/fonts\/inter-latin-\d00-normal\.woff2$/.test(url)));
    assert.ok(requested.some((url) => url.startsWith(settings.apiBase + '/api/wallet/')));
  });
});
