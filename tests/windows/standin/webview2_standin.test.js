'use strict';
// The Windows program under Wine with the stand-in WebView2 runtime beside
// it: start-up failures, the web view's creation and settings, the private
// origin's answers, the token store over web messages, monero: links from
// the command line and handed over by a later start, and the navigation
// guards, all through the real kestran.exe host code. The stand-in plays a
// script against the host's handlers and logs what the host did (see
// standin_runtime.cpp). The stand-in is built from the C declarations of
// Microsoft's WebView2.h. This proves the host's logic and its use of the
// SDK's interfaces; it cannot prove that Microsoft's runtime behaves like the
// stand-in.
//
// Runs on a private display (with_display.sh), so the missing-runtime dialog
// can be found by its title and answered with the keyboard.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync, execFileSync } = require('node:child_process');

const env = {
  exe: process.env.KESTRAN_EXE,
  dll: process.env.KESTRAN_STANDIN_DLL,
  answer: process.env.KESTRAN_ANSWER,
  dialogProbe: process.env.KESTRAN_DIALOG_PROBE,
  wineRun: process.env.KESTRAN_WINE_RUN,
  prefix: process.env.KESTRAN_WINEPREFIX,
  runs: process.env.KESTRAN_TEST_DIR,
};
const ORIGIN = 'http://kestran.localhost';
// Every error dialog is titled with the program's name.
const DIALOG_TITLE = 'Kestran';
const IDENTIFIER = 'app.kestran.wallet';

/** A Windows path for a file of the build machine (Wine's Z: drive is /). */
function winPath(p) {
  return 'Z:' + p.replace(/\//g, '\\');
}

let runCount = 0;

// Bounds well inside CTest's time-out, so that a hang fails naming its step:
// one program run, and one X client call.
const RUN_MS = 90000;
const STEP_MS = 20000;

/** Runs xdotool, bounded; a call that hangs fails with its arguments. */
function xdotool(args) {
  const result = spawnSync('xdotool', args, { encoding: 'utf8', timeout: STEP_MS });
  if (result.error) throw new Error(`xdotool ${args.join(' ')}: ${result.error.message}`);
  return result;
}

/** `promise`'s value, or a failure with `why()`'s text after `ms`. */
async function bounded(promise, ms, why) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(why())), ms);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

/** Reads a stand-in log (one JSON object a line); empty when there is none. */
function readLog(logFile) {
  return fs.existsSync(logFile)
    ? fs.readFileSync(logFile, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l))
    : [];
}

/**
 * Starts kestran.exe once with the stand-in playing `script` (an array of
 * arrays of fields). `dll` says where the stand-in goes: 'beside' the exe
 * (the loader's place), 'cwd' (only in the working directory), 'broken' (a
 * file of that name beside the exe that is no DLL) or 'none'; `args` are
 * its command-line arguments. Returns the child, its run folder and a
 * promise of its exit code and stderr.
 */
function start(script, { dll = 'beside', dir, args = [] } = {}) {
  dir = dir || path.join(env.runs, `run-${process.pid}-${++runCount}`);
  const bin = path.join(dir, 'bin');
  const cwd = path.join(dir, 'cwd');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(bin, { recursive: true });
  fs.mkdirSync(cwd, { recursive: true });
  fs.copyFileSync(env.exe, path.join(bin, 'kestran.exe'));
  if (dll === 'beside') fs.copyFileSync(env.dll, path.join(bin, 'WebView2Loader.dll'));
  if (dll === 'cwd') fs.copyFileSync(env.dll, path.join(cwd, 'WebView2Loader.dll'));
  if (dll === 'broken') fs.writeFileSync(path.join(bin, 'WebView2Loader.dll'), 'not a DLL\n');
  const scriptFile = path.join(dir, 'script.tsv');
  const logFile = path.join(dir, 'log.jsonl');
  fs.writeFileSync(scriptFile, script.map((fields) => fields.join('\t')).join('\n') + '\n');

  const child = spawn(env.wineRun, [env.prefix, path.join(bin, 'kestran.exe'), ...args], {
    cwd,
    env: {
      ...process.env,
      KESTRAN_STANDIN_SCRIPT: winPath(scriptFile),
      KESTRAN_STANDIN_LOG: winPath(logFile),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  child.stdout.resume();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return { child, dir, bin, logFile, exited, stderr: () => stderr };
}

/**
 * The texts of the error dialog and its controls (the dialog's own words,
 * which tell the dialogs apart); null while it is not there or not filled in.
 */
function dialogText() {
  const result = spawnSync(env.wineRun, [env.prefix, env.dialogProbe, DIALOG_TITLE],
    { encoding: 'utf8', timeout: STEP_MS });
  if (result.status !== 0) return null;
  const text = result.stdout.replace(/\r/g, '');
  return text.split('\n').length > 2 ? text : null;
}

/**
 * Runs kestran.exe once (see start). With `dialog`, the error dialog is
 * awaited, its text read and closed with Return; `logAtDialog` is the
 * stand-in's log as it stood when the dialog was first seen.
 */
async function run(script, { dll = 'beside', dialog = false, args = [] } = {}) {
  const { child, exited, logFile, stderr } = start(script, { dll, args });
  let dialogSeen = false;
  let logAtDialog = null;
  let text = null;
  if (dialog) {
    // Wine maps the dialog's X window before the dialog is ready for keys and
    // may replace that window while laying the dialog out, so Return is
    // pressed on the window that shows now, until the program has ended:
    // the dialog answers Return once it is up.
    let exitedYet = false;
    exited.then(() => { exitedYet = true; });
    const end = Date.now() + RUN_MS;
    while (!exitedYet && Date.now() < end) {
      const found = xdotool(['search', '--onlyvisible', '--name', `^${DIALOG_TITLE}$`]);
      const id = found.stdout.trim().split('\n')[0];
      if (id) {
        if (!dialogSeen) logAtDialog = readLog(logFile);
        dialogSeen = true;
        text = text || dialogText();
        if (text) xdotool(['windowactivate', '--sync', id, 'key', '--clearmodifiers', 'Return']);
      }
      await Promise.race([exited, new Promise((r) => setTimeout(r, 500))]);
    }
  }
  const code = await bounded(exited, RUN_MS, () => {
    child.kill('SIGKILL');
    return `kestran.exe did not end within ${RUN_MS} ms; stderr:\n${stderr()}`;
  });
  return { code, stderr: stderr(), log: readLog(logFile), dialogSeen, logAtDialog, text };
}

const events = (log, name) => log.filter((e) => e.event === name);
const replies = (log) => events(log, 'reply').map((e) => JSON.parse(e.json));

/** The core's answers to `urls`, from kestran-answer. */
function coreAnswers(urls) {
  const out = execFileSync(env.answer, [ORIGIN], { input: urls.join('\n') + '\n', encoding: 'utf8',
    timeout: STEP_MS });
  return out.trim().split('\n').map((l) => JSON.parse(l));
}

/** The folder where the program keeps its data in the Wine prefix. */
function dataFolder() {
  const users = path.join(env.prefix, 'drive_c', 'users');
  for (const user of fs.readdirSync(users)) {
    const folder = path.join(users, user, 'AppData', 'Local', IDENTIFIER);
    if (fs.existsSync(folder)) return folder;
  }
  return null;
}

// The three dialogs, told apart by what they say.
const SAYS = {
  runtime: /Could not find the WebView2 Runtime\.[^]*You may have it installed on another user account/,
  loader: /Kestran's program files are incomplete\.[^]*WebView2Loader\.dll is missing[^]*Reinstall Kestran/,
  failed: /Kestran could not start its window\./,
};

test('without a usable runtime the missing-runtime dialog shows, then the program exits 101', async () => {
  const cases = [
    ['version check fails', [['runtime', 'missing']], {}],
    ['version check gives no version', [['runtime', 'empty']], {}],
    ['environment creation finds no runtime', [['environment', 'missing']], {}],
    ['environment creation finds no runtime later', [['environment', 'missing-later']], {}],
  ];
  for (const [name, script, opts] of cases) {
    const r = await run(script, { ...opts, dialog: true });
    assert.equal(r.dialogSeen, true, `${name}: dialog`);
    assert.match(r.text, SAYS.runtime, name);
    assert.doesNotMatch(r.text, SAYS.loader, name);
    assert.equal(r.code, 101, `${name}: exit status`);
    assert.match(r.stderr, /Failed to setup app: no WebView2 runtime is available/, name);
    assert.equal(events(r.log, 'controller').length, 0, `${name}: no web view`);
    if (script[0][1] === 'missing-later') {
      // The dialog is not a nested loop inside the runtime's callback: the
      // callback had returned before the dialog showed.
      assert.equal(events(r.logAtDialog, 'environmentHandlerReturned').length, 1, name);
    }
  }
});

test('a missing or unloadable WebView2Loader.dll has a dialog of its own, then the program exits 101', async () => {
  const cases = [
    ['no loader beside the program', 'none'],
    ['a loader only in the current directory is never loaded', 'cwd'],
    ['a file of that name that is no DLL', 'broken'],
  ];
  for (const [name, dll] of cases) {
    const r = await run([], { dll, dialog: true });
    assert.equal(r.dialogSeen, true, `${name}: dialog`);
    assert.match(r.text, SAYS.loader, name);
    assert.doesNotMatch(r.text, SAYS.runtime, name);
    assert.equal(r.code, 101, `${name}: exit status`);
    assert.match(r.stderr, /Failed to setup app: WebView2Loader\.dll cannot be loaded/, name);
    assert.doesNotMatch(r.stderr, /runtime/, `${name}: not reported as a missing runtime`);
    assert.deepEqual(r.log, [], `${name}: the stand-in was never loaded`);
  }
});

test('a start that fails after the runtime was found shows what happened in a dialog, then exits 101', async () => {
  const cases = [
    ['the environment cannot be created', [['environment', 'fail']],
      /the WebView2 environment cannot be created: 0x80004005/, 0],
    ['a runtime too old for a setting the host needs', [['settings', 'old'], ['close']],
      /the web view cannot be set up: 0x80004002/, 1],
  ];
  for (const [name, script, reason, controllers] of cases) {
    const r = await run(script, { dialog: true });
    assert.equal(r.dialogSeen, true, `${name}: dialog`);
    assert.match(r.text, SAYS.failed, name);
    assert.match(r.text, reason, `${name}: the dialog says why`);
    assert.doesNotMatch(r.text, SAYS.runtime, name);
    assert.equal(r.code, 101, `${name}: exit status`);
    assert.match(r.stderr, new RegExp(`Failed to setup app: ${reason.source}`), name);
    assert.equal(events(r.log, 'controller').length, controllers, name);
    assert.deepEqual(events(r.log, 'visible').map((e) => e.value).filter((v) => v), [],
      `${name}: the web view was never shown`);
  }
});

test('environment, controller and web view are made with the data folder, the settings and the inner size', async () => {
  const r = await run([['close']]);
  assert.equal(r.code, 0, r.stderr);
  const [version] = events(r.log, 'version');
  assert.equal(version.browserFolderGiven, false);
  const [environment] = events(r.log, 'environment');
  assert.equal(environment.browserFolderGiven, false, 'the installed runtime, no private one');
  assert.match(environment.userDataFolder, new RegExp(`\\\\AppData\\\\Local\\\\${IDENTIFIER.replace(/\./g, '\\.')}$`));
  assert.equal(events(r.log, 'controller')[0].parentIsWindow, true);
  // 680 x 900 at 96 DPI; the test display is 1024 pixels high, so where the
  // system places the window the window manager may cut its height to fit.
  const bounds = events(r.log, 'bounds').at(-1);
  assert.equal(bounds.width, 680);
  assert.ok(bounds.height <= 900 && bounds.height > 600, `height ${bounds.height}`);
  assert.deepEqual([bounds.left, bounds.top, bounds.width, bounds.height],
    [0, 0, bounds.clientWidth, bounds.clientHeight], 'the web view fills the inner area');
  assert.deepEqual(events(r.log, 'visible').map((e) => e.value), [true]);
  const [settings] = events(r.log, 'settings');
  assert.deepEqual(settings, {
    event: 'settings',
    AreBrowserAcceleratorKeysEnabled: false,
    AreDefaultContextMenusEnabled: true,
    AreDefaultScriptDialogsEnabled: true,
    AreDevToolsEnabled: false,
    AreHostObjectsAllowed: false,
    IsPinchZoomEnabled: false,
    IsScriptEnabled: true,
    IsStatusBarEnabled: false,
    IsSwipeNavigationEnabled: false,
    IsWebMessageEnabled: true,
    IsZoomControlEnabled: false,
  }, 'browser accelerator keys, pinch zoom and swipe navigation off');
  assert.deepEqual(events(r.log, 'filter').map((e) => [e.uri, e.context]), [[`${ORIGIN}/*`, 0]]);
  const handlers = events(r.log, 'handler');
  for (const name of ['CreateCoreWebView2EnvironmentCompleted', 'CreateCoreWebView2ControllerCompleted',
    'NavigationStarting', 'FrameNavigationStarting', 'NewWindowRequested', 'PermissionRequested',
    'WebResourceRequested', 'WebMessageReceived', 'ContextMenuRequested', 'BrowserProcessExited']) {
    assert.deepEqual(handlers.filter((h) => h.name === name).map((h) => h.iidOk), [true], name);
  }
  assert.deepEqual(events(r.log, 'navigate').map((e) => e.uri), [`${ORIGIN}/index.html`]);
  assert.ok(events(r.log, 'focus').length >= 1, 'the web view takes the keyboard focus');
  assert.equal(events(r.log, 'controllerClose').length, 1, 'closed before the window goes');
  assert.deepEqual(events(r.log, 'unexpected'), [], 'no call to a slot the stand-in does not serve');
  // Every WebView2 object is released once, while COM is still initialised.
  const released = events(r.log, 'released').filter((e) =>
    ['environment', 'controller', 'webView', 'settings'].includes(e.object));
  assert.deepEqual(released.map((e) => e.object).sort(), ['controller', 'environment', 'settings', 'webView']);
  for (const e of released) assert.equal(e.comInitialized, true, `${e.object} released after CoUninitialize`);
});

test('the web view fills the inner area at 144 DPI and follows a resize', async () => {
  const setDpi = (dpi) => execFileSync(env.wineRun, [env.prefix, 'reg', 'add', 'HKCU\\Control Panel\\Desktop',
    '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', String(dpi), '/f'], { stdio: 'ignore', timeout: RUN_MS });
  setDpi(144);
  let r;
  try {
    r = await run([['resize', '900', '1000'], ['close']]);
  } finally {
    setDpi(96);
  }
  assert.equal(r.code, 0, r.stderr);
  const bounds = events(r.log, 'bounds');
  // 680 x 900 at a scale of 150 %; the test display is 1024 pixels high, so
  // the window manager may cut the height down to fit the screen.
  assert.equal(bounds[0].width, 1020, 'inner width at 144 DPI');
  for (const b of bounds) {
    assert.deepEqual([b.left, b.top, b.width, b.height], [0, 0, b.clientWidth, b.clientHeight],
      'the web view always fills the inner area');
  }
  const [client] = events(r.log, 'client');
  assert.ok(client.width < 900 && client.height < 1000, 'the frame takes its part');
  assert.deepEqual([bounds.at(-1).width, bounds.at(-1).height], [client.width, client.height]);
});

test('requests under the private origin get exactly the core\'s answers', async () => {
  const urls = [
    `${ORIGIN}/`, `${ORIGIN}/index.html`, `${ORIGIN}/app.js`, `${ORIGIN}/style.css`,
    `${ORIGIN}/app.js?v=2`, `${ORIGIN}/no/such/file.png`, `${ORIGIN}/..%2F..%2Fwindows%2Fwin.ini`,
    `${ORIGIN}/sub\\..\\app.js`,
  ];
  const r = await run([...urls.map((u) => ['request', u]), ['request', 'https://example.invalid/x'], ['close']]);
  assert.equal(r.code, 0, r.stderr);
  const answers = events(r.log, 'answer');
  const core = coreAnswers(urls);
  for (const [i, url] of urls.entries()) {
    const got = answers[i];
    assert.equal(got.uri, url);
    assert.equal(got.intercepted, true, url);
    assert.equal(got.status, core[i].status, url);
    assert.equal(got.reason, core[i].status === 200 ? 'OK' : 'Internal Server Error', url);
    const headers = got.headers.split('\r\n').map((line) => {
      const colon = line.indexOf(': ');
      return [line.slice(0, colon), line.slice(colon + 2)];
    });
    assert.deepEqual(headers, core[i].headers, url);
    assert.equal(got.bodyBase64, core[i].bodyBase64, url);
  }
  const html = answers[1].headers;
  assert.match(html, /Content-Security-Policy: .*script-src 'self' 'unsafe-inline' 'sha256-/);
  assert.equal(answers.at(-1).intercepted, false, 'other origins are not the host\'s');
});

test('token messages round-trip through DPAPI; malformed and foreign messages get error replies', async () => {
  const token = 'tok-\u00e9-\u20ac-1';
  const huge = 'a'.repeat(17000);
  const page = `${ORIGIN}/index.html`;
  const malformed = [
    'not json',
    '[1,2]',
    '"read"',
    '{"id":10}',
    '{"id":11,"op":7}',
    '{"id":12,"op":"delete"}',
    '{"id":13,"op":"save"}',
    '{"id":14,"op":"save","token":12}',
    `{"id":15,"op":"save","token":"${huge}"}`,
    '{"id":16,"op":"save","token":"a\\u0000b"}',
    '{"op":"read"}',
    '{"id":"17","op":"read"}',
  ];
  const first = await run([
    ['message', page, JSON.stringify({ id: 1, op: 'save', token })],
    ...malformed.map((m) => ['message', page, m]),
    ['message', 'https://example.invalid/', '{"id":30,"op":"read"}'],
    ['message', 'http://kestran.localhost.example/', '{"id":31,"op":"read"}'],
    ['message', page, '{"id":2,"op":"read"}'],
    ['close'],
  ]);
  assert.equal(first.code, 0, first.stderr);
  const r1 = replies(first.log);
  assert.equal(r1.length, 1 + malformed.length + 3, 'one reply per message');
  assert.deepEqual(r1[0], { id: 1, ok: true, persisted: true });
  for (const [i, reply] of r1.slice(1, 1 + malformed.length).entries()) {
    assert.equal(reply.ok, false, malformed[i].slice(0, 40));
    assert.equal(typeof reply.error, 'string');
    assert.ok(!reply.error.includes('aaaa'), 'the token never shows');
  }
  assert.deepEqual(r1.slice(1, 1 + malformed.length).map((x) => x.id),
    [null, null, null, 10, 11, 12, 13, 14, 15, 16, null, null]);
  const foreign = r1.slice(1 + malformed.length, 3 + malformed.length);
  assert.deepEqual(foreign.map((x) => [x.id, x.ok, x.error]),
    [[30, false, 'tokenStore: refused for this page'], [31, false, 'tokenStore: refused for this page']]);
  assert.deepEqual(r1.at(-1), { id: 2, ok: true, token }, 'malformed saves left the token alone');

  const folder = dataFolder();
  assert.ok(folder, 'the data folder exists');
  const blob = fs.readFileSync(path.join(folder, 'session-token.bin'));
  assert.equal(blob.includes(Buffer.from('tok-')), false, 'never the token in the clear');

  const second = await run([
    ['message', page, '{"id":1,"op":"read"}'],
    ['message', page, '{"id":2,"op":"remove"}'],
    ['message', page, '{"id":3,"op":"read"}'],
    ['close'],
  ]);
  assert.equal(second.code, 0, second.stderr);
  assert.deepEqual(replies(second.log), [
    { id: 1, ok: true, token }, { id: 2, ok: true }, { id: 3, ok: true, token: null },
  ]);
  assert.equal(fs.existsSync(path.join(folder, 'session-token.bin')), false);
});

test('an unreadable saved session: reads fail and leave it in place, a save moves it aside', async () => {
  const page = `${ORIGIN}/index.html`;
  const first = await run([['message', page, '{"id":1,"op":"save","token":"first"}'], ['close']]);
  assert.equal(first.code, 0, first.stderr);
  assert.deepEqual(replies(first.log), [{ id: 1, ok: true, persisted: true }]);
  const folder = dataFolder();
  const blob = path.join(folder, 'session-token.bin');
  const asideFiles = () => fs.readdirSync(folder).filter((n) => n.startsWith('session-token.unreadable-'));
  for (const name of asideFiles()) fs.rmSync(path.join(folder, name));
  const damaged = Buffer.from('not a protected blob');
  fs.writeFileSync(blob, damaged);

  // The page's read at start, and its "Try again": both fail, and neither
  // looks like "nothing saved".
  const reading = await run([
    ['message', page, '{"id":2,"op":"read"}'],
    ['message', page, '{"id":3,"op":"read"}'],
    ['close'],
  ]);
  assert.equal(reading.code, 0, reading.stderr);
  const failed = replies(reading.log);
  assert.deepEqual(failed.map((x) => [x.id, x.ok, typeof x.error]),
    [[2, false, 'string'], [3, false, 'string']]);
  assert.deepEqual(fs.readFileSync(blob), damaged, 'a failed read leaves the blob in place');
  assert.deepEqual(asideFiles(), []);

  // Creating a wallet then saves over it: the old blob is kept beside.
  const saving = await run([
    ['message', page, '{"id":4,"op":"save","token":"second"}'],
    ['message', page, '{"id":5,"op":"read"}'],
    ['close'],
  ]);
  assert.equal(saving.code, 0, saving.stderr);
  assert.deepEqual(replies(saving.log), [
    { id: 4, ok: true, persisted: true }, { id: 5, ok: true, token: 'second' },
  ]);
  const aside = asideFiles();
  assert.equal(aside.length, 1);
  assert.match(aside[0], /^session-token\.unreadable-\d{8}T\d{6}Z(-\d+)?\.bin$/);
  assert.deepEqual(fs.readFileSync(path.join(folder, aside[0])), damaged, 'kept unchanged');
  fs.rmSync(path.join(folder, aside[0]));
  fs.rmSync(blob);
});

test('a token with a lone surrogate is refused with its id; the saved token stays', async () => {
  const page = `${ORIGIN}/index.html`;
  const r = await run([
    ['message', page, '{"id":1,"op":"save","token":"kept"}'],
    // As the page's JSON gives a lone surrogate: an escape.
    ['message', page, '{"id":2,"op":"save","token":"a\\ud800b"}'],
    ['message', page, '{"id":3,"op":"save","token":"\\udc00"}'],
    ['message', page, '{"id":4,"op":"s\\ud800ave","token":"x"}'],
    ['message', page, '{"id":5,"op":"read"}'],
    ['message', page, '{"id":6,"op":"remove"}'],
    ['close'],
  ]);
  assert.equal(r.code, 0, r.stderr);
  const got = replies(r.log);
  assert.deepEqual(got.map((x) => [x.id, x.ok]),
    [[1, true], [2, false], [3, false], [4, false], [5, true], [6, true]]);
  assert.match(got[1].error, /not well-formed/);
  assert.equal(got[4].token, 'kept');
});

test('navigations and new windows that leave the private origin are cancelled; permissions denied', async () => {
  const r = await run([
    ['navigate', 'https://example.invalid/'],
    ['navigate', 'http://kestran.localhost.example/'],
    ['navigate', `${ORIGIN}/index.html`],
    ['newwindow', 'https://example.invalid/'],
    ['newwindow', `${ORIGIN}/index.html`],
    ['permission', '1'],
    ['permission', '5'],
    ['close'],
  ]);
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(events(r.log, 'navigation').map((e) => [e.uri, e.cancel]), [
    ['https://example.invalid/', true],
    ['http://kestran.localhost.example/', true],
    [`${ORIGIN}/index.html`, false],
  ]);
  assert.deepEqual(events(r.log, 'newWindow').map((e) => [e.handled, e.newWindow]), [[true, false], [true, false]]);
  assert.deepEqual(events(r.log, 'permission').map((e) => e.state), [2, 2]);
});

test('the engine\'s context menu keeps only cut, copy, paste and select all', async () => {
  // The engine's menus, as WebView2 names their entries; [where opened,
  // entries, what stays]. An empty menu is not shown at all (handled).
  const full = 'back:command,forward:command,reload:command,:separator,saveAs:command,print:command,' +
    'share:submenu,:separator,inspectElement:command';
  const editing = 'undo:command,redo:command,:separator,cut:command,copy:command,paste:command,' +
    'pasteAsPlainText:command,:separator,selectAll:command,spellcheck:submenu';
  const menus = [
    ['page', full, []],
    ['text', 'copy:command,webCapture:command,:separator,print:command', ['copy']],
    ['editable', editing, ['cut', 'copy', 'paste', 'selectAll']],
    ['page', 'copy:command,selectAll:command', []],
    ['editable', 'copy:submenu,paste:checkbox,cut:radio', []],
  ];
  const r = await run([...menus.map(([where, items]) => ['contextmenu', where, items]), ['close']]);
  assert.equal(r.code, 0, r.stderr);
  const shown = events(r.log, 'contextMenu');
  assert.equal(shown.length, menus.length);
  for (const [i, [where, items, kept]] of menus.entries()) {
    assert.deepEqual(shown[i].items, kept, `${where}: ${items}`);
    assert.equal(shown[i].handled, kept.length === 0, `${where}: an empty menu is not shown`);
  }
});

test('a request the handler cannot answer normally gets a 500 with no body, never nothing', async () => {
  const url = `${ORIGIN}/app.js`;
  const r = await run([['request', url, 'broken-uri'], ['request', url, 'broken-response'],
    ['request', url], ['close']]);
  assert.equal(r.code, 0, r.stderr);
  const answers = events(r.log, 'answer');
  assert.equal(events(r.log, 'responseRefused').length, 1);
  for (const failed of answers.slice(0, 2)) {
    assert.equal(failed.status, 500, JSON.stringify(failed));
    assert.equal(failed.reason, 'Internal Server Error');
    assert.equal(failed.hasBody, false);
    assert.equal(failed.headers, `Access-Control-Allow-Origin: ${ORIGIN}\r\nContent-Type: text/plain`);
  }
  assert.equal(answers[2].status, 200, 'the next request is answered as usual');
});

test('a close waits for the browser process to exit, within a bound, before releasing the environment', async () => {
  for (const [when, exits] of [['1500', true], ['never', false]]) {
    const r = await run([['browserexit', when], ['close']]);
    assert.equal(r.code, 0, `${when}: ${r.stderr}`);
    const order = r.log.map((e) => (e.event === 'released' ? `released ${e.object}` : e.event))
      .filter((e) => ['controllerClose', 'browserExited', 'exitHandlerRemoved', 'released environment'].includes(e));
    assert.deepEqual(order, exits
      ? ['controllerClose', 'browserExited', 'exitHandlerRemoved', 'released environment']
      : ['controllerClose', 'exitHandlerRemoved', 'released environment'], when);
  }
});

const MAIN_TITLE = 'KESTRAN \u2014 Monero Wallet';

/** The X id of the visible main window, waited for. */
async function mainWindowId() {
  for (const end = Date.now() + RUN_MS; Date.now() < end;) {
    const found = xdotool(['search', '--onlyvisible', '--name', `^${MAIN_TITLE}$`]);
    const id = found.stdout.trim().split('\n')[0];
    if (id) return id;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no window titled ${MAIN_TITLE} within ${RUN_MS} ms`);
}

/** Waits until `check()` holds, polling; fails naming `what` after RUN_MS. */
async function until(check, what) {
  for (const end = Date.now() + RUN_MS; Date.now() < end;) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what} within ${RUN_MS} ms`);
}

const exitOf = (started, name) => bounded(started.exited, RUN_MS,
  () => `${name} did not end within ${RUN_MS} ms; stderr:\n${started.stderr()}`);

test('a second start brings the first window forward and exits 0', async () => {
  const dir = path.join(env.runs, `run-${process.pid}-${++runCount}`);
  const go = path.join(dir, 'go');
  const first = start([['waitfor', winPath(go)], ['windowstate'], ['close']], { dir });
  const id = await mainWindowId();
  // The first window goes to the task bar; the second start must bring it back.
  xdotool(['windowminimize', '--sync', id]);
  const second = start([], { dir: path.join(dir, 'second') });
  assert.equal(await exitOf(second, 'the second start'), 0, second.stderr());
  assert.equal(second.stderr(), '');
  assert.deepEqual(readLog(second.logFile), [], 'the second copy loaded no web view');
  fs.writeFileSync(go, '');
  assert.equal(await exitOf(first, 'the first start'), 0, first.stderr());
  const log = readLog(first.logFile);
  assert.deepEqual(events(log, 'windowState').map((e) => [e.minimized, e.foreground]), [[false, true]]);
  assert.equal(events(log, 'environment').length, 1, 'one web view, the first copy\'s');
});

test('a second start while the first is still starting is handed over; the first window shows', async () => {
  const dir = path.join(env.runs, `run-${process.pid}-${++runCount}`);
  // The environment comes late: the first copy's window exists, hidden.
  const first = start([['environmentdelay', '8000'], ['close']], { dir });
  await until(() => events(readLog(first.logFile), 'environment').length === 1,
    'the first copy asked for its environment');
  const second = start([], { dir: path.join(dir, 'second') });
  assert.equal(await exitOf(second, 'the second start'), 0, second.stderr());
  assert.equal(second.stderr(), '');
  assert.deepEqual(readLog(second.logFile), [], 'the second copy loaded no web view');
  assert.equal(first.child.exitCode, null, 'handed over while the first was still starting');
  assert.equal(await exitOf(first, 'the first start'), 0, first.stderr());
  assert.deepEqual(events(readLog(first.logFile), 'visible').map((e) => e.value), [true],
    'the first copy went on to show its web view');
});

test('a second start while the first is ending waits for it to end, then runs as the first', async () => {
  const dir = path.join(env.runs, `run-${process.pid}-${++runCount}`);
  const go = path.join(dir, 'go');
  // After its window is gone the first copy holds the lock while its browser
  // process takes 4 s to exit.
  const first = start([['waitfor', winPath(go)], ['browserexit', '4000'], ['close']], { dir });
  await mainWindowId();
  fs.writeFileSync(go, '');
  await until(() => xdotool(['search', '--name', `^${MAIN_TITLE}$`]).stdout.trim() === '',
    'the first window closed');
  assert.equal(first.child.exitCode, null, 'the first copy is still ending');
  const second = start([['close']], { dir: path.join(dir, 'second') });
  await until(() => events(readLog(second.logFile), 'environment').length > 0 ||
    second.child.exitCode !== null, 'the second copy started its web view');
  // The first copy's browser process had exited (and its lock was given up)
  // before the second copy made its own web view on the same data folder.
  assert.equal(events(readLog(first.logFile), 'browserExited').length, 1);
  assert.equal(await exitOf(first, 'the first start'), 0, first.stderr());
  assert.equal(await exitOf(second, 'the second start'), 0, second.stderr());
  const log = readLog(second.logFile);
  assert.equal(events(log, 'environment').length, 1, 'the second copy ran the program');
  assert.deepEqual(events(log, 'visible').map((e) => e.value), [true]);
});

const PAGE = `${ORIGIN}/index.html`;
/** The page asks for the waiting link (message `id`). */
const askLink = (id) => ['message', PAGE, JSON.stringify({ id, op: 'link' })];
const LINK_EVENT = "window.dispatchEvent(new Event('kestran-link'))";
const scripts = (log) => events(log, 'script').map((e) => [e.text, e.document, e.handlerGiven]);

test('a first start with a monero: link gives it to the page when it asks, once; other arguments are dropped', async () => {
  // Scheme in capitals, text beyond ASCII (the command line is UTF-16).
  const link = 'MONERO:4Ab?tx_amount=1.5&tx_description=Caf\u00e9 \u20ac';
  const cases = [
    ['a link', [link], link],
    ['a web address', ['https://example.invalid/?monero:4Ab'], null],
    ['a link longer than any payment request', ['monero:' + 'a'.repeat(4090)], null],
    ['a link with a control character', ['monero:4Ab\tx'], null],
    ['a link after another argument', ['--open', 'monero:4Ab'], null],
  ];
  for (const [name, args, expected] of cases) {
    const r = await run([askLink(1), askLink(2), ['close']], { args });
    assert.equal(r.code, 0, `${name}: ${r.stderr}`);
    assert.deepEqual(replies(r.log), [{ id: 1, ok: true, link: expected }, { id: 2, ok: true, link: null }],
      `${name}: taking the link empties the slot`);
    assert.deepEqual(scripts(r.log), [], `${name}: the page asks at its start; no event`);
    for (const arg of args) {
      assert.ok(!r.stderr.includes(arg.slice(0, 20)), `${name}: stderr echoes the argument: ${r.stderr}`);
    }
  }
});

test('a second start with a link hands it to the running window, which comes forward and tells its page; exit 0', async () => {
  const dir = path.join(env.runs, `run-${process.pid}-${++runCount}`);
  const [handedOver, third, go] = ['handed-over', 'third', 'go'].map((n) => path.join(dir, n));
  const links = [
    'monero:4Ab?tx_amount=2&tx_description=Caf\u00e9',
    'monero:5Cd?tx_amount=3',
  ];
  const running = start([
    ['waitscript', '1'], askLink(1),
    ['waitfor', winPath(handedOver)], ['windowstate'],
    // A document of another origin is not told; the link waits for the page.
    ['document', 'https://example.invalid/'],
    ['waitfor', winPath(third)],
    ['document', PAGE], askLink(2),
    ['waitfor', winPath(go)], ['close'],
  ], { dir });
  const id = await mainWindowId();
  xdotool(['windowminimize', '--sync', id]);
  const later = async (name, args) => {
    const s = start([], { dir: path.join(dir, name), args });
    assert.equal(await exitOf(s, name), 0, s.stderr());
    assert.equal(s.stderr(), '', name);
    assert.deepEqual(readLog(s.logFile), [], `${name}: no web view of its own`);
  };
  await later('no link', ['https://example.invalid/']);
  assert.deepEqual(scripts(readLog(running.logFile)), [], 'a start without a link tells the page nothing');
  await later('a link', [links[0]]);
  fs.writeFileSync(handedOver, '');
  await until(() => events(readLog(running.logFile), 'windowState').length === 1, 'the window state logged');
  await later('a link for a page of another origin', [links[1]]);
  fs.writeFileSync(third, '');
  fs.writeFileSync(go, '');
  assert.equal(await exitOf(running, 'the running copy'), 0, running.stderr());
  const log = readLog(running.logFile);
  assert.deepEqual(scripts(log), [[LINK_EVENT, PAGE, true]], 'the page was told once, in its own document');
  assert.deepEqual(replies(log), [{ id: 1, ok: true, link: links[0] }, { id: 2, ok: true, link: links[1] }]);
  assert.deepEqual(events(log, 'windowState').map((e) => [e.minimized, e.foreground]), [[false, true]]);
  assert.deepEqual(events(log, 'unexpected'), []);
});

test('a link handed to a copy that is still starting waits for its page', async () => {
  const dir = path.join(env.runs, `run-${process.pid}-${++runCount}`);
  const link = 'monero:4Ab?tx_amount=4';
  const first = start([['environmentdelay', '8000'], askLink(1), ['close']], { dir });
  await until(() => events(readLog(first.logFile), 'environment').length === 1,
    'the first copy asked for its environment');
  const second = start([], { dir: path.join(dir, 'second'), args: [link] });
  assert.equal(await exitOf(second, 'the second start'), 0, second.stderr());
  assert.equal(first.child.exitCode, null, 'handed over while the first was still starting');
  assert.equal(await exitOf(first, 'the first start'), 0, first.stderr());
  const log = readLog(first.logFile);
  assert.deepEqual(scripts(log), [], 'no page to tell when it came');
  assert.deepEqual(replies(log), [{ id: 1, ok: true, link }]);
});
