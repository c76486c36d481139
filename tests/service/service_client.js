// @ts-check
'use strict';
// Requests to a running kestran-service as the page makes them, and the
// waits that the real-chain tests share. Every wait is bounded.

const assert = require('node:assert/strict');

const REQUEST_MS = 120 * 1000;     // a wallet's first open can take a while
const FUNDED_MS = 10 * 60 * 1000;  // start coins sent, mined and unlocked
const PASSWORD = 'a password of the test';
const ORIGIN = 'kestran://localhost';

/**
 * A client of the service at `base()` (a function: a restarted service
 * listens elsewhere).
 * @param {() => string} base
 */
function client(base) {
  /**
   * One request; resolves with its status, JSON body and headers.
   * @param {string} method
   * @param {string} route
   * @param {object | null} [body]
   * @param {string} [token]
   * @param {Record<string, string>} [extra] more headers
   */
  async function api(method, route, body = null, token = '', extra = {}) {
    /** @type {Record<string, string>} */
    const headers = { 'Content-Type': 'application/json', Origin: ORIGIN, ...extra };
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await fetch(base() + route, {
      method,
      headers,
      body: body === null ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(REQUEST_MS),
    });
    const text = await response.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      assert.fail(`${method} ${route}: answer ${response.status} is not JSON: ${text}`);
    }
    assert.equal(response.headers.get('access-control-allow-origin'), ORIGIN);
    return { status: response.status, body: json, headers: response.headers };
  }

  /** A new wallet with its address. */
  async function createWallet() {
    const made = await api('POST', '/api/auth/create', { password: PASSWORD });
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const address = await api('GET', '/api/wallet/address', null, made.body.token);
    assert.equal(address.status, 200);
    return { ...made.body, address: address.body.address };
  }

  /** @param {string} token */
  async function balanceOf(token) {
    const answer = await api('GET', '/api/wallet/balance', null, token);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    return answer.body;
  }

  /**
   * Waits until the wallet's unlocked balance is `amount` (or, with a
   * function, until it says yes) and gives the balance answer.
   * @param {string} token
   * @param {string | ((b: any) => boolean)} amount
   */
  async function waitUnlocked(token, amount, ms = FUNDED_MS) {
    const ok = typeof amount === 'function' ? amount : (/** @type {any} */ b) => b.unlocked === amount;
    let last = null;
    try {
      return await waitFor(`unlocked ${amount}`, ms, async () => {
        const b = await balanceOf(token);
        last = b;
        return ok(b) ? b : undefined;
      });
    } catch (e) {
      // The last balance seen says which figure did not come.
      throw new Error(`${e instanceof Error ? e.message : e}; the last balance: ${JSON.stringify(last)}`);
    }
  }

  /** @param {string} token */
  async function transactions(token) {
    const answer = await api('GET', '/api/wallet/transactions?limit=20', null, token);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    return /** @type {any[]} */ (answer.body);
  }

  return { api, createWallet, balanceOf, waitUnlocked, transactions };
}

/**
 * Polls `check` every 2 s until it gives a value other than undefined or false.
 * @template T
 * @param {string} what
 * @param {number} timeoutMs
 * @param {() => Promise<T | undefined | false>} check
 * @returns {Promise<T>}
 */
async function waitFor(what, timeoutMs, check) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const last = await check();
    if (last !== undefined && last !== false) return /** @type {T} */ (last);
    if (Date.now() > end) assert.fail(`no ${what} within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 2000));
  }
}

module.exports = { client, waitFor, REQUEST_MS, FUNDED_MS, PASSWORD, ORIGIN };
