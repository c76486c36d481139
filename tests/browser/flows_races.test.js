'use strict';
// Impatient users and late answers: a second press of a form's button while
// its request is on its way sends nothing, and an answer that belongs to a
// session that has ended leaves the next session alone.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

// Long enough that the second press surely comes while the first request waits.
const SLOW_MS = 1500;
const PRESS_GAP_MS = 300;

// Each form, and what shows once its answer is in.
const forms = f.filledForms(env);
const FORMS = [
  { ...forms.send, done: '.pg-title:text-is("Sent!")' },
  { ...forms.swap, done: '.pg-title:text-is("Swap Created")' },
  { ...forms.create, done: '.seed-grid' },
  { ...forms.restore, done: '#nav .nav-item.active' },
];

/** Clicks the button even while it is inactive, as an impatient user does. */
function pressAnyway(page, name) {
  return page.getByRole('button', { name, exact: true }).click({ force: true });
}

describe('a second press while the form is sending sends nothing', () => {
  for (const form of FORMS) {
    test(form.name, () =>
      form.open(async ({ page }) => {
        const posts = async () => (await f.requestsTo(env.svc, 'POST', form.path)).length;
        const before = await posts();
        // The first answer is refused slowly: the form is free again once it is in.
        await env.svc.rules([
          { method: 'POST', path: form.path, delayMs: SLOW_MS, status: 409, json: { error: 'Busy' } },
          { method: 'POST', path: form.path, delayMs: SLOW_MS },
        ]);
        await f.press(page, form.button);
        await f.sleep(PRESS_GAP_MS);
        await pressAnyway(page, form.button);
        await f.expectError(page, form.err, 'Busy');
        assert.equal(await posts(), before + 1, 'one request for two presses');

        await f.press(page, form.button);
        await f.sleep(PRESS_GAP_MS);
        await pressAnyway(page, form.button);
        await page.locator(form.done).first().waitFor({ timeout: f.SETTLE_MS });
        assert.equal(await posts(), before + 2, 'the press after the answer sends; the one during it does not');
      }));
  }
});

test('a late 401 for an ended session leaves the session begun since', async () => {
  const old = await env.svc.createWallet('password123');
  const next = await env.svc.createWallet('password123');
  // The old session ends on its first answer; another of its requests is
  // answered 401 only after the user has restored a wallet.
  await env.svc.rules([
    { method: 'GET', path: '/api/wallet/balance', status: 401 },
    { method: 'GET', path: '/api/wallet/transactions', status: 401, delayMs: 6000 },
  ]);
  await f.withPage(env, { token: old.token, localStorage: { k_wid: String(old.wallet_id) } }, async (p) => {
    const { page } = p;
    await page.locator('.welcome-box').waitFor({ timeout: f.SETTLE_MS });
    await f.press(page, 'Restore from Seed');
    await page.fill('#r-seed', next.seed);
    await page.fill('#r-pw', 'password123');
    await f.press(page, 'Restore');
    await page.locator('#nav .nav-item.active').waitFor({ timeout: f.SETTLE_MS });
    const sessionToken = p.store.token;
    assert.ok(sessionToken && sessionToken !== old.token);

    // Both sessions' transactions requests sent and every answer dealt with,
    // the late 401 among them.
    const sent = await f.requestsSettled(page, { path: '/api/wallet/transactions', count: 2, timeout: 20000 });
    const late = sent.filter((r) => r.url.includes('/api/wallet/transactions') && r.status === 401);
    assert.equal(late.length, 1, 'the late 401 has arrived');
    assert.equal(await page.locator('#sidebar').isVisible(), true, 'still in the wallet');
    assert.equal(await page.locator('.welcome-box').count(), 0);
    assert.equal(await page.locator('#content .bal-total').count(), 1, 'the wallet page stays');
    assert.equal(p.store.token, sessionToken, 'the token store keeps the new session');
    assert.equal(await page.evaluate(() => ClientState.session.token), sessionToken);
  });
});
