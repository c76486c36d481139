'use strict';
// The whole program: the real kestran binary under a private Xvfb display,
// with its own keyring and temporary HOME, driven through WebKit's remote
// inspector (WEBKIT_INSPECTOR_HTTP_SERVER on loopback). Checks the window
// (title, size, minimum size, icon), the page served from the private origin,
// the token store bridge, the zoom and navigation guards, a clean exit when
// the window is closed, persistence of the page's local storage, and the
// fatal reports when there is no display or no web-view module.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./host_driver.js');
const { useWindowSession, pageSettings } = require('./window_session.js');

// The development wallet service runs so that the page talks to something
// real; the welcome screen needs no service.
const session = useWindowSession({ service: true });

/** Starts the program and waits until its page has drawn its first screen. */
async function start(t) {
  const run = await session.open(t);
  try {
    await h.waitFor('the page to draw its first screen', async () => (await run.page.evaluate(
      `document.readyState === 'complete' &&
       document.getElementById('content') !== null &&
       document.getElementById('content').children.length > 0`)).value);
  } catch (e) {
    run.kill();
    throw new Error(`${e.message}\nprogram stderr:\n${run.stderr()}`);
  }
  return run;
}

const closeWindow = h.closeWindow;

const post = (message) => `window.webkit.messageHandlers.tokenStore.postMessage(${message})`;

test('the window, the page, the token store, the guards, and a clean close', async (t) => {
  const run = await start(t);
  const { page } = run;

  await t.test('one window with the fixed title, whatever the document title', async () => {
    assert.deepEqual(h.findWindows(session.display), [run.window]);
    const title = (await page.evaluate('document.title')).value;
    assert.notEqual(title, h.TITLE);
  });

  await t.test('the window belongs to the application app.kestran.wallet', () => {
    // Launchers match the desktop entry's StartupWMClass against WM_CLASS.
    const props = h.x('xprop', ['-id', run.window, 'WM_CLASS', '_GTK_APPLICATION_ID'],
      session.display);
    assert.match(props, /WM_CLASS\(STRING\) = "app\.kestran\.wallet", "app\.kestran\.wallet"/);
    assert.match(props, /_GTK_APPLICATION_ID\(UTF8_STRING\) = "app\.kestran\.wallet"/);
  });

  await t.test('inner area 680 x 900, minimum 420 x 600, no maximum', () => {
    const info = h.x('xwininfo', ['-id', run.window], session.display);
    assert.match(info, /Width: 680\n/);
    assert.match(info, /Height: 900\n/);
    const hints = h.x('xprop', ['-id', run.window, 'WM_NORMAL_HINTS'], session.display);
    assert.match(hints, /program specified minimum size: 420 by 600/);
    assert.doesNotMatch(hints, /maximum size/);
  });

  await t.test('the window icon is the 256 x 256 picture', () => {
    const icon = h.x('xprop', ['-id', run.window, '-notype', '32c', '_NET_WM_ICON'], session.display);
    const values = icon.slice(icon.indexOf('=') + 1, 4000).split(',').map((v) => Number(v));
    assert.equal(values[0], 256);
    assert.equal(values[1], 256);
    assert.equal(values[2], 0, 'the top-left pixel is transparent');
    // Pixel (128, 20) is opaque orange, as ARGB.
    const full = icon.slice(icon.indexOf('=') + 1).split(',');
    assert.equal(Number(full[2 + 20 * 256 + 128]) >>> 0, 0xffff6b00);
  });

  await t.test('the page comes from the private origin and its script ran', async () => {
    const state = (await page.evaluate(`({
      href: location.href, ready: document.readyState,
      drawn: document.getElementById('content').innerHTML.length,
      bridge: typeof window.webkit.messageHandlers.tokenStore.postMessage,
      other: typeof window.webkit.messageHandlers.other })`)).value;
    assert.equal(state.href, 'kestran://localhost/index.html');
    assert.equal(state.ready, 'complete');
    assert.ok(state.drawn > 0, 'the script drew the first screen');
    assert.equal(state.bridge, 'function');
    assert.equal(state.other, 'undefined', 'no other message handler');
  });

  await t.test('the private scheme answers with the core\'s status and headers', async () => {
    // The page's policy lets no script request anything but the wallet
    // service, so the engine loads the three itself (a style sheet, a page in
    // a frame, a form posted into another frame; the frames run no script)
    // and the inspector reports what the scheme answered.
    const answered = new Map();
    let policy = '';
    page.onEvent(({ method, params }) => {
      if (method !== 'Network.responseReceived') return;
      const { url, status } = params.response;
      const headers = Object.fromEntries(Object.entries(params.response.headers)
        .map(([k, v]) => [k.toLowerCase(), v]));
      answered.set(new URL(url).pathname + new URL(url).search, [status, headers['content-type'],
        headers['access-control-allow-origin'], headers['content-security-policy'] !== undefined]);
      if (new URL(url).pathname === '/wallet') policy = headers['content-security-policy'];
    });
    await page.send('Network.enable');
    assert.equal((await page.evaluate(`(() => {
      const sheet = document.createElement('link');
      sheet.rel = 'stylesheet';
      sheet.href = '/style.css?probe';
      document.head.appendChild(sheet);
      for (const name of ['probe-get', 'probe-post']) {
        const frame = document.createElement('iframe');
        frame.name = name;
        frame.setAttribute('sandbox', '');
        frame.hidden = true;
        if (name === 'probe-get') frame.src = '/wallet';
        document.body.appendChild(frame);
      }
      const form = document.createElement('form');
      form.method = 'post';
      form.action = '/app.js?v=2';
      form.target = 'probe-post';
      document.body.appendChild(form);
      form.submit();
      return true; })()`)).value, true);
    const paths = ['/style.css?probe', '/app.js?v=2', '/wallet'];
    await h.waitFor('the three answers', () => paths.every((p) => answered.has(p)));
    await page.send('Network.disable');
    const answers = paths.map((p) => [p.replace('?probe', ''), ...answered.get(p)]);
    assert.deepEqual(answers, [
      ['/style.css', 200, 'text/css', 'kestran://localhost', false],
      ['/app.js?v=2', 200, 'text/javascript', 'kestran://localhost', false],
      ['/wallet', 200, 'text/html', 'kestran://localhost', true],
    ]);
    // The policy header reached the engine: an inline script block is refused.
    const inlineRan = (await page.evaluate(`(() => {
      const s = document.createElement('script');
      s.textContent = 'window.inlineRan = true';
      document.head.appendChild(s);
      return window.inlineRan === true; })()`)).value;
    assert.equal(inlineRan, false);

    // The policy served is the tightened one: no event-handler attribute
    // runs, and no request goes anywhere but to the wallet service.
    assert.match(policy, /(^|; )script-src-attr 'none'(;|$)/);
    const service = new URL(pageSettings().apiBase).origin.replace(/[.]/g, '\\.');
    assert.match(policy, new RegExp(`(^|; )connect-src ${service}(;|$)`));
    const refused = (await page.evaluate(`(async () => {
      const directives = [];
      const note = (e) => directives.push(e.effectiveDirective);
      document.addEventListener('securitypolicyviolation', note);
      const b = document.createElement('button');
      b.setAttribute('onclick', 'window.handlerRan = true');
      document.body.appendChild(b);
      b.click();
      b.remove();
      let request = 'sent';
      try {
        await fetch('http://127.0.0.1:9/collect', { method: 'POST', body: 'x' });
      } catch (e) {
        request = e.name;
      }
      await new Promise((r) => setTimeout(r, 300));  // reports come as events
      document.removeEventListener('securitypolicyviolation', note);
      return { handler: window.handlerRan === true, request, directives: directives.sort() }; })()`)).value;
    assert.deepEqual(refused, { handler: false, request: 'TypeError',
      directives: ['connect-src', 'script-src-attr'] });
  });

  // The bridge's glue in the program as it is put together: messages reach
  // the shared dispatcher as JSON text, through the store that reads ahead,
  // to the keyring, and its answers come back as objects, each to its own
  // call. The calls go all at once, as at a start with an expired token
  // (several answers remove it, and the next session saves a new one without
  // waiting), so the store must also carry them out in the page's order. The
  // dispatcher's protocol, the read-ahead store's order and the keyring's
  // own overlapping calls are unit tests (src/host/token_dispatch_test.cpp,
  // src/host/prefetching_token_store_test.cpp,
  // tests/linux/secret_token_store_test.cpp).
  await t.test('token store: overlapping saves, reads and removes, each answered in order', async () => {
    const calls = [
      // [message, answer]
      ['{id: 1, op: "remove"}', { id: 1, ok: true }],
      ['{id: 2, op: "remove"}', { id: 2, ok: true }],
      ['{id: 3, op: "read"}', { id: 3, ok: true, token: null }],
      ['{id: 4, op: "save", token: "t"}', { id: 4, ok: true, persisted: true }],
      ['{id: 5, op: "read"}', { id: 5, ok: true, token: 't' }],
      ['{id: 6, op: "save", token: "t2-\u00e9"}', { id: 6, ok: true, persisted: true }],
      ['{id: 7, op: "read"}', { id: 7, ok: true, token: 't2-\u00e9' }],
      ['{id: 8, op: "remove"}', { id: 8, ok: true }],
      ['{id: 9, op: "read"}', { id: 9, ok: true, token: null }],
      ['{id: 10, op: "remove"}', { id: 10, ok: true }],
      ['{id: 11, op: "save", token: "kept"}', { id: 11, ok: true, persisted: true }],
    ];
    const answers = await page.evaluate(
      `Promise.all([${calls.map(([message]) => post(message)).join(', ')}])`);
    assert.equal(answers.error, undefined);
    assert.deepEqual(answers.value, calls.map(([, answer]) => answer));
    assert.doesNotMatch(run.stderr(), /no secret service|CRITICAL/);
    assert.doesNotMatch(run.stderr(), /t2-/, 'the token never reaches stderr');
    // The keyring kept the last save, for the program's next read.
    assert.deepEqual((await page.evaluate(post('{id: 12, op: "read"}'))).value,
      { id: 12, ok: true, token: 'kept' });
    assert.deepEqual((await page.evaluate(post('{id: 13, op: "remove"}'))).value,
      { id: 13, ok: true });
  });

  await t.test('token store: bad messages get an answer with their id when they have one', async () => {
    const big = "'x'.repeat(16 * 1024 + 1)";
    const bad = [
      // [message, id the answer carries]
      ['{id: 1, op: "bad"}', 1],
      // A lone surrogate reaches the host as an escape and keeps its id.
      ['{id: 2, op: "save", token: "a\\ud800b"}', 2],
      ['{id: 3, op: "save", token: "\\udc00"}', 3],
      [`{id: 4, op: "save", token: ${big}}`, 4],
      ['{id: 5, op: "save", token: "a\\u0000b"}', 5],
      ['{op: "read"}', null],
      ['5', null], ['"read"', null], ['null', null], ['[]', null], ['undefined', null],
    ];
    for (const [message, id] of bad) {
      const result = await page.evaluate(post(message));
      assert.equal(result.error, undefined, message);
      assert.equal(result.value.ok, false, message);
      assert.equal(result.value.id, id, message);
      assert.equal(typeof result.value.error, 'string', message);
    }
    assert.deepEqual((await page.evaluate(post('{id: 7, op: "read"}'))).value,
      { id: 7, ok: true, token: null }, 'nothing bad was saved');
  });

  await t.test('zoom keys and Control+wheel leave the page at scale 1', async () => {
    const probe = '[window.devicePixelRatio, window.innerWidth, window.innerHeight]';
    const before = (await page.evaluate(probe)).value;
    assert.deepEqual(before, [1, 680, 900]);
    // The page notes every key and wheel event that reaches it.
    await page.evaluate(`(() => {
      window.inputSeen = [];
      const note = (what) => (e) => inputSeen.push((e.ctrlKey ? 'ctrl+' : '') + what(e));
      addEventListener('keydown', note((e) => e.key), true);
      addEventListener('wheel', note(() => 'wheel'), { capture: true, passive: true });
      return true; })()`);
    // Typed as a user types, into the window under the pointer (keys sent
    // to a window as synthetic events never reach the page).
    h.x('xdotool', ['mousemove', '--window', run.window, '300', '300'], session.display);
    for (const key of ['ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+KP_Add']) {
      h.x('xdotool', ['key', key], session.display);
    }
    h.x('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl'], session.display);
    // Then a key and a wheel turn without Control, the same ways. Keys are
    // handled in the order they were sent, and wheel turns too, so once these
    // have reached the page, the zoom gestures before them have been handled
    // as well: had the window let one through, the page would have got it (as
    // a Control key or a Control wheel) before these. Keys and wheel turns
    // travel apart, so which of the two plain ones comes first is open.
    h.x('xdotool', ['key', 'plus'], session.display);
    h.x('xdotool', ['click', '4'], session.display);
    const seen = await h.waitFor('the plain key and wheel to reach the page', async () => {
      const all = (await page.evaluate('inputSeen')).value;
      return all.includes('+') && all.includes('wheel') ? all : null;
    });
    // Control and Shift pressed alone are no zoom gestures and reach the page.
    assert.deepEqual(seen.filter((e) => !/^(ctrl\+)?(Control|Shift)$/.test(e)).sort(),
      ['+', 'wheel']);
    assert.deepEqual((await page.evaluate(probe)).value, before);
  });

  await t.test('the context menu: none on the page, editing items on a text field', async () => {
    // Right-clicks at (x, y) and tells whether a menu opened. Where one is
    // expected it is waited for. Where none is, the page notes the
    // right-click (its contextmenu event), which the engine dispatches just
    // before it asks the window for the menu; a call to the host made after
    // that is answered after the window has handled the request (both travel
    // one channel, in order), and a menu the window shows is mapped by then.
    await page.evaluate(`(window.rightClicks = 0,
      addEventListener('contextmenu', () => rightClicks++, true), 0)`);
    let rightClicks = 0;
    const menuAfterRightClick = async (x, y, expected) => {
      const before = h.visibleTopWindows(session.display);
      const isOpen = () => h.visibleTopWindows(session.display).some((w) => !before.includes(w));
      h.x('xdotool', ['mousemove', '--window', run.window, String(x), String(y), 'click', '3'],
        session.display);
      rightClicks++;
      let opened;
      if (expected) {
        opened = await h.waitFor('a menu', isOpen).catch(() => false);
      } else {
        await h.waitFor('the right-click to reach the page', async () =>
          (await page.evaluate('rightClicks')).value === rightClicks);
        assert.equal((await page.evaluate(post('{id: 30, op: "read"}'))).value.ok, true);
        opened = isOpen();
      }
      h.x('xdotool', ['key', 'Escape'], session.display);
      return opened;
    };
    // The page's background, where the engine offers Back, Forward, Reload.
    assert.equal(await menuAfterRightClick(20, 880, false), false);
    // A text field with selected text offers cut, copy, paste, select all.
    await page.evaluate(`(() => { const i = document.createElement('input');
      i.id = 'ctx-test'; i.value = 'text';
      i.style = 'position:fixed;left:10px;top:10px;width:300px;height:40px;z-index:99';
      document.body.appendChild(i); i.focus(); i.select(); return 1; })()`);
    assert.equal(await menuAfterRightClick(50, 30, true), true);
    await page.evaluate(`(document.getElementById('ctx-test').remove(), 0)`);
  });

  await t.test('navigation away from the private origin and new windows are refused', async () => {
    // A loopback address on a port that the engine itself allows (it refuses
    // a few, such as 9, before it would ask the window).
    const elsewhere = `http://127.0.0.1:${await h.freePort()}/elsewhere`;
    const seen = [];
    page.onEvent(({ method, params }) => {
      if (method === 'Network.requestWillBeSent') seen.push(params.request.url);
      else if (method.startsWith('Page.')) seen.push(method);
    });
    await page.send('Page.enable', {});
    await page.send('Network.enable', {});
    await page.evaluate(`(location.href = ${JSON.stringify(elsewhere)}, 0)`);
    // The engine clears the scheduled navigation when it starts it, and with
    // that asks the window whether it may go. A call to the host made after
    // that is answered after the window's decision (both travel one channel
    // between the page and the window, in order), and the engine starts an
    // allowed load as soon as it has the decision: so by the answer, a load
    // of the address would already show.
    await h.waitFor('the navigation to start', () =>
      seen.includes('Page.frameClearedScheduledNavigation'));
    assert.equal((await page.evaluate(post('{id: 20, op: "read"}'))).value.ok, true);
    assert.deepEqual(seen.filter((e) => e === elsewhere || e === 'Page.frameStartedLoading'), []);
    assert.equal((await page.evaluate('location.href')).value, 'kestran://localhost/index.html');
    await page.send('Network.disable', {});
    await page.send('Page.disable', {});

    // A new window, asked for from a real click (so the engine's pop-up
    // rule lets the request reach the window): window.open answers at once.
    await page.evaluate(`(() => { const b = document.createElement('button');
      b.id = 'open-test';
      b.style = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:99';
      b.addEventListener('click', () => { window.opened = window.open('kestran://localhost/index.html'); });
      document.body.appendChild(b); return 1; })()`);
    h.x('xdotool', ['mousemove', '--window', run.window, '300', '300', 'click', '1'], session.display);
    await h.waitFor('the click to reach the page', async () =>
      (await page.evaluate(`'opened' in window`)).value);
    assert.equal((await page.evaluate('window.opened')).value, null);
    assert.equal(h.findWindows(session.display).length, 1);
    await page.evaluate(`(document.getElementById('open-test').remove(), 0)`);
  });

  await t.test('screenshot of the welcome screen', () => {
    const shot = session.screenshot(run, 'webkitgtk-welcome.png');
    // A blank window (the engine drew nothing) has a handful of colours; the
    // welcome screen's text and buttons give hundreds.
    const colours = Number(h.x('identify', ['-format', '%k', shot], session.display));
    assert.ok(colours > 50, `the window shows the page (${colours} colours)`);
  });

  await t.test('local storage lives in the data folder named by the identifier', async () => {
    // Written just before the window closes: nothing is saved at exit, so
    // the engine must already have it.
    await page.evaluate(`localStorage.setItem('k_host_test', 'kept')`);
    assert.ok(fs.existsSync(path.join(session.home, '.local/share/app.kestran.wallet')));
  });

  await t.test('closing the window ends the program with status 0', async () => {
    const exit = await closeWindow(run);
    assert.deepEqual(exit, { code: 0, signal: null }, run.stderr());
  });
});

test('local storage survives a restart', async (t) => {
  const run = await start(t);
  assert.equal((await run.page.evaluate(`localStorage.getItem('k_host_test')`)).value, 'kept');
  assert.deepEqual(await closeWindow(run), { code: 0, signal: null });
});

test('a removal and a write right before a close survive it', async () => {
  // The engine writes local storage out in batches; a close must let it
  // finish. Each start checks what the one before did just before closing.
  // tests/linux/storage_close_runs.js repeats this many times.
  const steps = [
    { found: 'kept', then: `localStorage.removeItem('k_host_test')` },
    { found: null, then: `localStorage.setItem('k_host_test', 'written')` },
    { found: 'written', then: null },
  ];
  for (const [i, step] of steps.entries()) {
    const run = await start();
    try {
      const found = (await run.page.evaluate(`localStorage.getItem('k_host_test')`)).value;
      assert.equal(found, step.found, `start ${i + 1}`);
      if (step.then) await run.page.evaluate(step.then);
      assert.deepEqual(await closeWindow(run), { code: 0, signal: null });
    } finally {
      run.kill();
    }
  }
});

test('a start that cannot open its window reports why and exits with 101', async (t) => {
  const { spawnSync } = require('node:child_process');
  const home = session.home;
  const noBus = `unix:path=${path.join(home, 'no-bus')}`;
  // The program alone in a folder: neither its private library folder nor
  // its own folder holds the web-view module.
  const alone = fs.mkdtempSync(path.join(home, 'alone-'));
  fs.copyFileSync(h.PROGRAM, path.join(alone, 'kestran'));
  fs.chmodSync(path.join(alone, 'kestran'), 0o755);
  const cases = [
    { name: 'no display', program: h.PROGRAM,
      env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined, DBUS_SESSION_BUS_ADDRESS: noBus },
      says: /error while running application: cannot open the display/ },
    { name: 'no web-view module', program: path.join(alone, 'kestran'),
      env: { DISPLAY: session.display, DBUS_SESSION_BUS_ADDRESS: noBus },
      says: /Failed to setup app: the web view module could not be loaded: not found \(looked for .*kestran-webview\.so\)/ },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const result = spawnSync(c.program, [], { env: h.programEnv(home, c.env), encoding: 'utf8',
        timeout: 30000 });
      assert.equal(result.status, 101, result.stderr);
      assert.match(result.stderr, c.says);
    });
  }
});
