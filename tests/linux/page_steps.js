'use strict';
// What the real-window tests do in the page, as a user would, through the
// remote inspector (host_driver.js connects it), and the calls they make to
// the development wallet service directly.

const h = require('./host_driver.js');

/** Waits until `expression` is truthy in the page and returns its value. */
const until = (run, what, expression) =>
  h.waitFor(what, async () => (await run.page.evaluate(expression)).value, 30000);

/**
 * Clicks the button whose text is exactly `label`. With `reloads`, the
 * click comes a moment after this evaluation has answered, since the page it
 * ran in is about to go away.
 */
const press = (run, label, { reloads = false } = {}) => run.page.evaluate(`(() => {
  const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === ${JSON.stringify(label)});
  if (!b) throw new Error('no button ' + ${JSON.stringify(label)});
  if (${reloads}) setTimeout(() => b.click(), 100); else b.click();
  return true; })()`);

/** Types `text` into the field with id `id`. */
const type = (run, id, text) => run.page.evaluate(`(() => {
  const e = document.getElementById(${JSON.stringify(id)});
  e.value = ${JSON.stringify(text)}; e.dispatchEvent(new Event('input')); return true; })()`);

const onWalletPage = `document.querySelector('#content .bal-total') !== null &&
  document.getElementById('sidebar').style.display === 'flex'`;
const onWelcome = `document.querySelector('#content .welcome') !== null &&
  document.getElementById('sidebar').style.display === 'none'`;

/**
 * Creates a wallet from the welcome screen and passes the seed test, typing
 * each asked word as `asTyped` gives it; resolves on the wallet page.
 */
async function createVerifiedWallet(run, asTyped = (word) => word) {
  await press(run, 'Create New Wallet');
  await type(run, 'c-pw1', 'correct horse');
  await type(run, 'c-pw2', 'correct horse');
  await press(run, 'Generate Wallet');
  const words = await until(run, 'the seed screen', `(() => {
    const w = [...document.querySelectorAll('.seed-grid .word')].map((e) => e.textContent);
    return w.length === 25 ? w : null; })()`);
  await press(run, 'I Saved My Seed \u2192');
  const labels = await until(run, 'the verify screen', `(() => {
    const l = [...document.querySelectorAll('.verify-inputs label')].map((e) => e.textContent);
    return l.length === 3 ? l : null; })()`);
  for (const [i, label] of labels.entries()) {
    const n = Number(/#(\d+)/.exec(label)[1]);
    await type(run, `v${i + 1}`, asTyped(words[n - 1]));
  }
  await press(run, 'Open Wallet');
  await until(run, 'the wallet page', onWalletPage);
}

/**
 * One request to the wallet service at `apiBase`; resolves with its JSON answer.
 * @param {string} apiBase
 * @param {string} method
 * @param {string} route
 * @param {{ token?: string, body?: any }} [options]
 */
async function callService(apiBase, method, route, { token, body } = {}) {
  const res = await fetch(apiBase + route, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.json();
}

module.exports = { until, press, type, onWalletPage, onWelcome, createVerifiedWallet, callService };
