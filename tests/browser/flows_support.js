'use strict';
// Shared moves of the flow tests: one development service and one browser per
// test file, a fresh page per case, and the few reads that every screen needs
// (error lines, the request log, the clipboard). The cases walk the screens as
// a user does: they click visible buttons and type into fields.

const assert = require('node:assert/strict');
const h = require('./harness');

// How long a screen may take to settle after a click (service round trips).
const SETTLE_MS = 15000;

// Runs fn with a freshly opened page and always closes it.
function withPage(env, options, fn) {
  return env.withPage({ outside: 'stub', clipboard: true, ...options }, fn);
}

// Opens the welcome screen of a page that has no session.
async function withWelcome(env, fn) {
  return withPage(env, {}, async (p) => {
    await p.page.locator('.welcome-box').waitFor({ timeout: SETTLE_MS });
    return fn(p);
  });
}

// Creates a wallet in the service, installs the given rules (they then answer
// the page's first loads), and opens the page signed in, on the wallet page.
/**
 * @param {any} env
 * @param {{ rules?: object[], localStorage?: Record<string, string>, pageOptions?: object }} options
 * @param {(p: any, wallet: any) => Promise<any>} fn
 */
async function withWallet(env, { rules = [], localStorage, pageOptions = {} } = {}, fn) {
  const w = await env.svc.createWallet('password123');
  await env.svc.clearRules();
  if (rules.length) await env.svc.rules(rules);
  const ls = localStorage || { k_wid: String(w.wallet_id) };
  return withPage(env, { token: w.token, localStorage: ls, ...pageOptions }, async (p) => {
    await p.page.locator('#nav .nav-item.active').waitFor({ timeout: SETTLE_MS });
    return fn(p, w);
  });
}

// A rule that answers every request of one API path with this JSON.
function always(path, json, extra = {}) {
  return { path, json, times: null, ...extra };
}

// Clicks the navigation entry with that label and waits for its page.
async function goTo(page, label) {
  await page.locator('#nav .nav-item', { hasText: label }).click();
  await page.locator('#nav .nav-item.active', { hasText: label }).waitFor({ timeout: SETTLE_MS });
}

async function press(page, name) {
  await page.getByRole('button', { name, exact: true }).click();
}

// The error line as the user sees it: its class and its text.
async function errorLine(page, id) {
  return page.evaluate((i) => {
    const e = document.getElementById(i);
    return e ? { cls: e.className, text: e.textContent } : null;
  }, id);
}

// Waits until the error line shows that text, then states it, so that a
// wrong message fails with the message seen.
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

// Polls until fn() gives a truthy value; gives the last value either way.
async function eventually(fn, timeout = SETTLE_MS) {
  const end = Date.now() + timeout;
  let v = await fn();
  while (!v && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 50));
    v = await fn();
  }
  return v;
}

// API requests that the service has received, by method and path (query left out).
async function requestsTo(svc, method, path) {
  const log = await svc.requests();
  return log.filter((r) => r.method === method && r.path.split('?')[0] === path);
}

// Waits for the n-th request to method+path and gives its parsed JSON body.
async function sentBody(svc, method, path, n = 1) {
  const list = await eventually(async () => {
    const l = await requestsTo(svc, method, path);
    return l.length >= n ? l : null;
  });
  assert.ok(list, `expected ${n} ${method} ${path} request(s)`);
  return JSON.parse(list[n - 1].body);
}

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

// A test address of exactly n characters.
function address(n) {
  return ('4' + 'Ab3xYz9'.repeat(20)).slice(0, n);
}

module.exports = {
  h,
  SETTLE_MS,
  useEnvironment: h.useEnvironment,
  withPage,
  withWelcome,
  withWallet,
  always,
  goTo,
  press,
  errorLine,
  expectError,
  eventually,
  requestsTo,
  sentBody,
  readClipboard,
  writeClipboard,
  localValue,
  text,
  address,
};
