'use strict';
// Shared set-up of the browser tests: the development wallet service, Debian's
// Chromium, and a page that is served exactly as the desktop host serves it.
//
// Every request under the private origin is answered by the core's own answer
// code (the kestran-answer tool), so the tests see the same bytes, status and
// headers, the content security policy included, as the real window. Requests
// to the wallet service go to the development service on loopback; every other
// request is stubbed locally or refused, so nothing ever leaves the machine.

const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');
const { chromium } = require('playwright-core');

const REPO = path.resolve(__dirname, '..', '..');
const buildDir = process.env.KESTRAN_BUILD_DIR || path.join(REPO, 'build');
const ORIGIN = 'http://kestran.localhost';
const CHROMIUM = '/usr/bin/chromium';
const ANSWER_TOOL = path.join(buildDir, 'tools', 'answer', 'kestran-answer');

function readSettings() {
  const file = path.join(buildDir, 'page-settings.json');
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    throw new Error(`cannot read ${file} (configure the build first, or set KESTRAN_BUILD_DIR): ${e.message}`);
  }
}
const settings = readSettings();

// ---- Development wallet service ---------------------------------------------

async function devCall(base, method, route, body) {
  // The test controls take only JSON requests, bodiless ones included.
  const res = await fetch(base + route, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${route}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/** Starts the development service, with its test controls, on the port that the page's API base names. */
async function startService() {
  const { startDevService } = require(path.join(REPO, 'devservice', 'server.js'));
  const port = Number(new URL(settings.apiBase).port) || 80;
  const server = await startDevService({ port, devControls: true });
  const url = server.url || settings.apiBase;
  return {
    url,
    close: () => server.close(),
    reset: () => devCall(url, 'POST', '/__dev/reset'),
    rules: (rules) => devCall(url, 'POST', '/__dev/rules', { rules }),
    clearRules: () => devCall(url, 'DELETE', '/__dev/rules'),
    sendFaults: (faults) => devCall(url, 'POST', '/__dev/send-faults', { faults }),
    requests: () => devCall(url, 'GET', '/__dev/requests'),
    clearRequests: () => devCall(url, 'DELETE', '/__dev/requests'),
    createWallet: (password) => devCall(url, 'POST', '/api/auth/create', { password }),
    // Heights, other accounts, unlocked outputs and history rows of a wallet (dev_controls.js).
    walletState: (walletId, state) => devCall(url, 'POST', '/__dev/wallet', { wallet_id: walletId, ...state }),
  };
}

// ---- Browser --------------------------------------------------------------------

function launch() {
  // Playwright adds --headless itself and gives the browser a fresh temporary
  // profile, so no user data survives between launches.
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// ---- The core's answers under the private origin ----------------------------

/** One kestran-answer process per page; answers come back in request order. */
function startAnswerTool() {
  if (!fs.existsSync(ANSWER_TOOL)) {
    throw new Error(`${ANSWER_TOOL} is missing: build it with cmake --build ${buildDir} --target kestran-answer`);
  }
  const child = spawn(ANSWER_TOOL, [ORIGIN], { stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = [];
  let failure = null;
  const failAll = (e) => {
    failure = e;
    while (waiting.length) waiting.shift().reject(e);
  };
  child.on('error', failAll);
  child.on('exit', (code) => failAll(new Error(`kestran-answer exited with ${code}`)));
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const next = waiting.shift();
    if (!next) return;
    try {
      next.resolve(JSON.parse(line));
    } catch (e) {
      next.reject(new Error(`kestran-answer wrote no JSON: ${line.slice(0, 200)}`));
    }
  });
  return {
    answer(url) {
      if (failure) return Promise.reject(failure);
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        child.stdin.write(url.replace(/[\r\n]/g, '') + '\n');
      });
    },
    close() {
      child.stdin.end();
      if (child.exitCode === null) child.kill();
    },
  };
}

// ---- Outside services -----------------------------------------------------------

const PLACEHOLDER_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><circle cx="16" cy="16" r="15" fill="#f60"/></svg>';
// A 1x1 grey PNG standing in for the QR image.
const PLACEHOLDER_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgYAAAAAMAAWgmWQ0AAAAASUVORK5CYII=',
  'base64');

function originOf(u) {
  try {
    return new URL(u).origin;
  } catch {
    return null;
  }
}

function outsideStub(url) {
  const o = originOf(url);
  if (o === originOf(settings.iconCdn)) return { contentType: 'image/svg+xml', body: PLACEHOLDER_SVG };
  if (o === originOf(settings.qrBase)) return { contentType: 'image/png', body: PLACEHOLDER_PNG };
  if (o === originOf(settings.fontCssBase)) return { contentType: 'text/css', body: '' };
  if (o === originOf(settings.fontFilesBase)) return { contentType: 'font/woff2', body: '' };
  return null;
}

// ---- Pages ------------------------------------------------------------------------

/** Opens the page in a fresh context; see harness-api in the project notes. */
async function openPage(browser, opts = {}) {
  /** @type {Record<string, any>} */
  const o = {
    token: null,
    localStorage: {},
    tokenStore: true,
    viewport: { width: 680, height: 900 },
    outside: 'stub',
    clipboard: true,
    ...opts,
  };
  const storageState = {
    cookies: [],
    origins: [{
      origin: ORIGIN,
      localStorage: Object.entries(o.localStorage).map(([name, value]) => ({ name, value: String(value) })),
    }],
  };
  const context = await browser.newContext({ viewport: o.viewport, storageState });
  // The desktop web view lets the page reach the wallet service wherever it
  // runs; Chromium asks before a page reaches a loopback address, so the test
  // browser is told up front that the page may (the development service is on
  // loopback).
  const permissions = ['local-network-access'];
  if (o.clipboard) permissions.push('clipboard-read', 'clipboard-write');
  await context.grantPermissions(permissions, { origin: ORIGIN });

  // The token store lives here, in Node, so that it survives page reloads the
  // way the host's store survives them. It answers as the host does: the page
  // posts {id, op[, token]} and gets {id, ok: true, ...} or {id, ok: false,
  // error}. `failing[op]` makes an operation fail, 'no-id' with a reply that
  // has lost its id (a message the host could not read); `persisted` false
  // keeps saves for this run only. `link` is the host's one-slot monero: link
  // (null: none), which op 'link' takes. `messages` holds what the page
  // posted, `calls` the same without the ids.
  const store = {
    token: o.token,
    calls: [],
    messages: [],
    failing: { read: false, save: false, remove: false, ...o.storeFailing },
    persisted: o.persisted ?? true,
    link: o.link ?? null,
  };
  if (o.tokenStore) {
    await context.exposeBinding('__kestranTokenStore', (_source, m) => {
      store.messages.push(m);
      const { id: _id, ...call } = m !== null && typeof m === 'object' ? m : { op: m };
      store.calls.push(call);
      const id = m && Number.isInteger(m.id) && m.id > 0 ? m.id : null;
      const op = m && m.op;
      if (!['read', 'save', 'remove', 'link'].includes(op)) return { id, ok: false, error: `unknown operation ${op}` };
      if (store.failing[op] === 'no-id') return { id: null, ok: false, error: 'unreadable message' };
      if (store.failing[op]) return { id, ok: false, error: `token store ${op} failed` };
      if (op === 'read') return { id, ok: true, token: store.token === undefined ? null : store.token };
      if (op === 'link') {
        const link = store.link;
        store.link = null;
        return { id, ok: true, link };
      }
      if (op === 'save') {
        store.token = m.token;
        return { id, ok: true, persisted: store.persisted };
      }
      store.token = null;
      return { id, ok: true };
    });
    if (o.tokenStore === 'webview2') {
      // WebView2's shape (the Windows host): the page posts its message and
      // the host's reply comes later as a message event.
      await context.addInitScript(() => {
        const binding = window.__kestranTokenStore;
        const listeners = [];
        const webview = {
          postMessage(m) {
            binding(JSON.parse(JSON.stringify(m))).then((data) => {
              for (const listener of listeners) listener({ data });
            });
          },
          addEventListener(type, listener) {
            if (type === 'message') listeners.push(listener);
          },
        };
        window.chrome = Object.assign(window.chrome || {}, { webview });
      });
    } else {
      // WebKit's handler with reply (the Linux host): postMessage gives a
      // promise of the reply object.
      await context.addInitScript(() => {
        const binding = window.__kestranTokenStore;
        const tokenStore = { postMessage: (m) => binding(m) };
        window.webkit = { messageHandlers: { tokenStore } };
      });
    }
  }

  // Every request the page sends through fetch, recorded in the page as it
  // is sent: `open` counts the steps still on their way (the answer, then the
  // reading of its body). What the page does with an answer runs in the task
  // that settles these steps, so a test can wait until the page has dealt
  // with every answer instead of sleeping.
  await context.addInitScript(() => {
    const sent = [];
    window.__kestranRequests = sent;
    const send = window.fetch.bind(window);
    window.fetch = (input, init) => {
      const entry = { method: (init && init.method) || 'GET', url: String(input), status: 0, open: 1 };
      sent.push(entry);
      return send(input, init).then(
        (res) => {
          entry.status = res.status;
          const read = res.text.bind(res);
          res.text = () => {
            entry.open += 1;
            return read().finally(() => {
              entry.open -= 1;
            });
          };
          entry.open -= 1;
          return res;
        },
        (e) => {
          entry.open -= 1;
          throw e;
        },
      );
    };
  });

  const tool = startAnswerTool();
  const answers = [];
  await context.route('**/*', async (route) => {
    const url = route.request().url();
    if (url === ORIGIN || url.startsWith(ORIGIN + '/')) {
      try {
        const a = await tool.answer(url);
        const headers = {};
        for (const [k, v] of a.headers) headers[k] = v;
        answers.push({ url, status: a.status, headers });
        await route.fulfill({ status: a.status, headers, body: Buffer.from(a.bodyBase64, 'base64') });
      } catch (e) {
        answers.push({ url, status: 0, headers: {}, error: e.message });
        await route.abort('failed');
      }
      return;
    }
    if (originOf(url) === originOf(settings.apiBase)) return route.continue();
    const stub = o.outside === 'stub' ? outsideStub(url) : null;
    if (stub) return route.fulfill({ status: 200, contentType: stub.contentType, body: stub.body });
    return route.abort('blockedbyclient');
  });

  const page = await context.newPage();
  await page.goto(ORIGIN + '/index.html', { waitUntil: 'domcontentloaded' });
  return {
    page,
    context,
    store,
    answers,
    async close() {
      await context.close().catch(() => {});
      tool.close();
    },
  };
}

// Starts the service and the browser for the file and wipes the service's
// wallets, rules and request log before every case.
function useEnvironment() {
  const { before, after, beforeEach } = require('node:test');
  const env = { svc: null, browser: null };
  before(async () => {
    env.svc = await startService();
    env.browser = await launch();
  });
  after(async () => {
    if (env.browser) await env.browser.close();
    if (env.svc) await env.svc.close();
  });
  beforeEach(async () => {
    await env.svc.reset();
  });
  // Runs fn with a freshly opened page and always closes it.
  env.withPage = async (options, fn) => {
    const p = await openPage(env.browser, options);
    try {
      return await fn(p);
    } finally {
      await p.close();
    }
  };
  return env;
}

module.exports = { buildDir, settings, ORIGIN, startService, launch, openPage, useEnvironment };
