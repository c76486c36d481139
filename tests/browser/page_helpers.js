'use strict';
// The moves every browser test makes, in one place: a fresh page per case
// (welcome screen or signed in), the navigation, the error lines, the
// service's request log, the page's own requests, and waiting for an event
// instead of sleeping. harness.js keeps the environment (service, browser,
// the served page); the cases walk the screens as a user does: they click
// visible buttons and type into fields.

const assert = require('node:assert/strict');
const h = require('./harness');

// How long a screen may take to settle after a click (service round trips).
const SETTLE_MS = 15000;

// ---- Pages -------------------------------------------------------------------------------

/**
 * Runs fn with a freshly opened page and always closes it.
 * @param {any} env
 * @param {Record<string, any>} options
 * @param {(p: any) => Promise<any>} fn
 */
function withPage(env, options, fn) {
  return env.withPage({ outside: 'stub', clipboard: true, ...options }, fn);
}

/**
 * Opens the welcome screen of a page that has no session.
 * @param {any} env
 * @param {(p: any) => Promise<any>} fn
 */
async function withWelcome(env, fn) {
  return withPage(env, {}, async (p) => {
    await p.page.locator('.welcome-box').waitFor({ timeout: SETTLE_MS });
    return fn(p);
  });
}

/**
 * Creates a wallet in the service, installs the given rules (they then answer
 * the page's first loads), and opens the page signed in, on the wallet page
 * with its start-up load finished. The service's request log then holds the
 * page's requests only.
 * @param {any} env
 * @param {{ rules?: object[], localStorage?: Record<string, string>, pageOptions?: object }} options
 * @param {(p: any, wallet: any) => Promise<any>} fn
 */
async function withWallet(env, { rules = [], localStorage, pageOptions = {} } = {}, fn) {
  const w = await env.svc.createWallet('password123');
  await env.svc.clearRules();
  await env.svc.clearRequests();
  if (rules.length) await env.svc.rules(rules);
  const ls = localStorage || { k_wid: String(w.wallet_id) };
  return withPage(env, { token: w.token, localStorage: ls, ...pageOptions }, async (p) => {
    // The navigation and the wallet page are drawn together, once the load is in.
    await p.page.locator('#nav .nav-item.active').waitFor({ timeout: SETTLE_MS });
    return fn(p, w);
  });
}

/** What the frame shows: sidebar, navigation, content kind, refresh timer, local-storage keys. */
function frameState(page) {
  return page.evaluate(() => ({
    sidebar: document.getElementById('sidebar').style.display,
    nav: document.getElementById('nav').children.length,
    welcome: !!document.querySelector('#content > .welcome'),
    walletPage: !!document.querySelector('#content .bal-total'),
    timer: Boolean(ClientState.session && ClientState.session.refreshTimer),
    kToken: localStorage.getItem('k_token'),
    kWid: localStorage.getItem('k_wid'),
  }));
}

// ---- Moving around -----------------------------------------------------------------------

/** Clicks the navigation entry with that label and waits for its page. */
async function goTo(page, label) {
  await page.locator('#nav .nav-item', { hasText: label }).click();
  await page.locator('#nav .nav-item.active', { hasText: label }).waitFor({ timeout: SETTLE_MS });
}

async function press(page, name) {
  await page.getByRole('button', { name, exact: true }).click();
}

// ---- Error lines -------------------------------------------------------------------------

/** The error line as the user sees it: its class and its text. */
async function errorLine(page, id) {
  return page.evaluate((i) => {
    const e = document.getElementById(i);
    return e ? { cls: e.className, text: e.textContent } : null;
  }, id);
}

/**
 * Waits until the error line shows that text, then states it, so that a
 * wrong message fails with the message seen.
 */
async function expectError(page, id, text) {
  await page
    .waitForFunction(
      ([i, t]) => {
        const e = document.getElementById(i);
        return e && e.className === 'error show' && e.textContent === t;
      },
      [id, text],
      { timeout: SETTLE_MS },
    )
    .catch(() => {});
  assert.deepEqual(await errorLine(page, id), { cls: 'error show', text });
}

// ---- Waiting -----------------------------------------------------------------------------

/**
 * Polls until check() gives a truthy value and gives that value; fails
 * naming `what` when it has not come within `ms`.
 * @template T
 * @param {() => T | Promise<T>} check
 * @param {string} [what]
 * @param {number} [ms]
 * @returns {Promise<T>}
 */
async function waitUntil(check, what = 'condition', ms = SETTLE_MS) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

/**
 * Real time passing, for input timing only (a press that must come while a
 * request is on its way). A check that nothing happened waits for an event
 * or moves the page's clock instead.
 * @param {number} ms
 */
function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// ---- The service's request log -----------------------------------------------------------

/** The API requests that the service has received, in order. */
async function apiLog(svc) {
  return (await svc.requests()).filter((r) => r.path.startsWith('/api/'));
}

/** API requests that the service has received, by method and path (query left out). */
async function requestsTo(svc, method, path) {
  const log = await svc.requests();
  return log.filter((r) => r.method === method && r.path.split('?')[0] === path);
}

/** Waits for the n-th request to method+path and gives its parsed JSON body. */
async function sentBody(svc, method, path, n = 1) {
  const list = await waitUntil(async () => {
    const l = await requestsTo(svc, method, path);
    return l.length >= n ? l : null;
  }, `${n} ${method} ${path} request(s)`);
  return JSON.parse(list[n - 1].body);
}

// ---- The page's own requests -------------------------------------------------------------

/**
 * The requests the page has sent, as the harness records them in the page:
 * method, URL, answer status (0 before the answer or without one) and `open`,
 * the steps still on their way (the answer, then the reading of its body).
 * @returns {Promise<{ method: string, url: string, status: number, open: number }[]>}
 */
function pageRequests(page) {
  return page.evaluate(() => window.__kestranRequests.map((r) => ({ ...r })));
}

/**
 * Waits until the page has sent at least `count` requests whose URL contains
 * `path` and has dealt with the answer of each of them (every request, for
 * the empty path); gives the page's requests. What the page does with an
 * answer runs in the task in which the answer is settled, so once this
 * resolves the page has acted on those answers: a check that nothing changed
 * is then a real check.
 * @param {any} page
 * @param {{ path?: string, count?: number, timeout?: number }} [options]
 */
async function requestsSettled(page, { path = '', count = 0, timeout = SETTLE_MS } = {}) {
  await page.waitForFunction(
    ([p, n]) => {
      const sent = window.__kestranRequests.filter((r) => r.url.includes(p));
      return sent.length >= n && sent.every((r) => r.open === 0);
    },
    [path, count],
    { timeout },
  );
  return pageRequests(page);
}

// ---- Clipboard, storage, text --------------------------------------------------------------

async function readClipboard(page) {
  return page.evaluate(() => navigator.clipboard.readText());
}

async function writeClipboard(page, text) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
}

async function localValue(page, key) {
  return page.evaluate((k) => window.localStorage.getItem(k), key);
}

async function text(page, selector) {
  return page.locator(selector).first().textContent({ timeout: SETTLE_MS });
}

// ---- Test data ------------------------------------------------------------------------------

/** A rule that answers every request of one API path with this JSON. */
function always(path, json, extra = {}) {
  return { path, json, times: null, ...extra };
}

/** Real addresses of every kind on every network, made by Monero's wallet RPC (fixtures/make_addresses.sh). */
const ADDRESSES = require('./fixtures/monero_addresses.json');

/**
 * A test address of exactly n characters: a real main-network address for 95
 * (standard) and 106 (integrated), which passes the page's full check, and
 * for any other length a base58 text that only the length rule looks at.
 */
function address(n) {
  if (n === 95) return ADDRESSES.mainnet.standard;
  if (n === 106) return ADDRESSES.mainnet.integrated;
  return ('4' + 'Ab3xYz9'.repeat(20)).slice(0, n);
}

/**
 * The four forms that send a request when their button is pressed, each
 * opened on a fresh page and filled in so that the press sends: the
 * request's path, the button, the form's error line, and `open(fn)`, which
 * runs fn with the page.
 * @param {any} env
 */
function filledForms(env) {
  return {
    create: {
      name: 'create',
      path: '/api/auth/create',
      button: 'Generate Wallet',
      err: 'c-err',
      open: (fn) => withWelcome(env, async (p) => {
        await press(p.page, 'Create New Wallet');
        await p.page.fill('#c-pw1', 'password123');
        await p.page.fill('#c-pw2', 'password123');
        return fn(p);
      }),
    },
    send: {
      name: 'send',
      path: '/api/wallet/send',
      button: 'Send',
      err: 's-err',
      open: (fn) => withWallet(env, {}, async (p) => {
        await goTo(p.page, 'Send');
        await p.page.fill('#s-addr', address(95));
        await p.page.fill('#s-amt', '1');
        return fn(p);
      }),
    },
    swap: {
      name: 'swap',
      path: '/api/swap/create',
      button: 'Get Deposit Address',
      err: 'sw-err',
      open: (fn) => withWallet(env, {}, async (p) => {
        await goTo(p.page, 'Swap');
        await p.page.fill('#sw-amt', '0.1');
        return fn(p);
      }),
    },
    restore: {
      name: 'restore',
      path: '/api/auth/restore',
      button: 'Restore',
      err: 'r-err',
      open: async (fn) => {
        const w = await env.svc.createWallet('password123');
        return withWelcome(env, async (p) => {
          await press(p.page, 'Restore from Seed');
          await p.page.fill('#r-seed', w.seed);
          await p.page.fill('#r-pw', 'password123');
          return fn(p);
        });
      },
    },
  };
}

module.exports = {
  ADDRESSES,
  filledForms,
  h,
  SETTLE_MS,
  useEnvironment: h.useEnvironment,
  withPage,
  withWelcome,
  withWallet,
  frameState,
  goTo,
  press,
  errorLine,
  expectError,
  waitUntil,
  sleep,
  apiLog,
  requestsTo,
  sentBody,
  pageRequests,
  requestsSettled,
  readClipboard,
  writeClipboard,
  localValue,
  text,
  always,
  address,
};
