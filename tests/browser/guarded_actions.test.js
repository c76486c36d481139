'use strict';
// Actions that cannot be taken back are guarded: a restore is sent once even
// while its wallet is still being entered, Lock asks before it ends a wallet
// whose seed was never confirmed (keeping the wallet is the default), and a
// send or swap whose outcome is unknown says so and re-reads the transactions
// instead of inviting a second payment.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

test('a restore is sent once while its wallet is being entered', async () => {
  const w = await env.svc.createWallet('password123');
  await f.withWelcome(env, async ({ page }) => {
    // The restore answer comes at once; the wallet's first balance takes long.
    await env.svc.rules([{ method: 'GET', path: '/api/wallet/balance', delayMs: 3000, json: { balance: 1 } }]);
    await f.press(page, 'Restore from Seed');
    await page.fill('#r-seed', w.seed);
    await page.fill('#r-pw', 'password123');
    await f.press(page, 'Restore');
    // The restore answer dealt with: the session has begun and its wallet loads.
    await f.requestsSettled(page, { path: '/api/auth/restore', count: 1 });
    // The form is still on screen while the wallet loads.
    await f.press(page, 'Restore');
    await page.locator('#nav .nav-item.active').waitFor({ timeout: f.SETTLE_MS });
    assert.equal((await f.requestsTo(env.svc, 'POST', '/api/auth/restore')).length, 1);
  });
});

test('Lock asks first for a wallet whose seed was never confirmed, and keeping it is the default', async () => {
  const localStorage = { k_wid: '12', k_seed_unconfirmed: '12' };
  await f.withWallet(env, { localStorage }, async (p, w) => {
    const { page } = p;
    await f.goTo(page, 'Settings');
    assert.match(await f.text(page, '#lock-hint'), /25-word seed is needed to open this wallet again/);
    await f.press(page, 'Lock');
    await page.locator('#lock-ask [role="alertdialog"]').waitFor({ timeout: f.SETTLE_MS });
    assert.match(await f.text(page, '#lock-ask-text'), /never confirmed/);
    // The default: the focused answer keeps the wallet.
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Keep Open');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#lock-ask [role="alertdialog"]').count(), 0);
    assert.equal(p.store.token, w.token, 'the session is kept');
    assert.equal(await page.locator('#sidebar').isVisible(), true);

    await f.press(page, 'Lock');
    await f.press(page, 'Lock Anyway');
    await page.locator('#content .welcome').waitFor({ timeout: f.SETTLE_MS });
    assert.equal(p.store.token, null);
  });
});

test('Lock ends the session on the service, and locks the page when the service cannot be reached', async () => {
  // Reached: the service is told with the session's token, then the page locks.
  await f.withWallet(env, {}, async (p, w) => {
    const { page } = p;
    await f.goTo(page, 'Settings');
    await f.press(page, 'Lock');
    await page.locator('#content .welcome').waitFor({ timeout: f.SETTLE_MS });
    assert.equal(p.store.token, null);
    const told = await f.requestsTo(env.svc, 'POST', '/api/auth/logout');
    assert.equal(told.length, 1);
    assert.equal(told[0].headers.authorization, `Bearer ${w.token}`);
  });
  // Not reached: it locks all the same, and says that the service was not told.
  await f.withWallet(env, {}, async (p) => {
    const { page } = p;
    await f.goTo(page, 'Settings');
    await page.route(f.h.settings.apiBase + '/api/auth/logout', (r) => r.abort('connectionrefused'));
    await f.press(page, 'Lock');
    await page.locator('#lock-ask [role="status"]').waitFor({ timeout: f.SETTLE_MS });
    assert.match(await f.text(page, '#lock-ask [role="status"]'), /could not be reached/);
    assert.equal(p.store.token, null);
    await page.locator('#content .welcome').waitFor({ timeout: f.SETTLE_MS + 5000 });
  });
});

// Failures after which the service may have acted: no answer, a server
// failure with an error text, and one whose body is not JSON.
const UNSURE = [
  ['no connection', 'abort', 'Connection failed. Check internet.'],
  ['503 with an error text', { status: 503, json: { error: 'Upstream timed out' } }, 'Upstream timed out'],
  ['500 that is not JSON', { status: 500, raw: 'oops' }, 'Server error (500)'],
];
const FORMS = [
  {
    name: 'send',
    page: 'Send',
    path: '/api/wallet/send',
    err: 's-err',
    button: 'Send',
    fill: async (page) => {
      await page.fill('#s-addr', f.address(95));
      await page.fill('#s-amt', '1');
    },
    unsure: 'We don\u2019t know yet whether this payment went through. It may still arrive. ' +
      'Press Send again to check \u2014 it will not pay twice.',
  },
  {
    name: 'swap',
    page: 'Swap',
    path: '/api/swap/create',
    err: 'sw-err',
    button: 'Get Deposit Address',
    fill: (page) => page.fill('#sw-amt', '0.1'),
    unsure: 'The swap may have been created: check your transactions before trying again.',
  },
];

test('a send or swap whose outcome is unknown says it may have gone through and re-reads the transactions', async () => {
  const rules = [f.always('/api/wallet/balance', { balance: 10, unlocked: 10 })];
  for (const form of FORMS) {
    await f.withWallet(env, { rules }, async ({ page }) => {
      await f.goTo(page, form.page);
      await form.fill(page);
      for (const [name, rule, message] of UNSURE) {
        const api = f.h.settings.apiBase + form.path;
        if (rule === 'abort') await page.route(api, (r) => r.abort('connectionrefused'));
        else await env.svc.rules([{ method: 'POST', path: form.path, ...rule }]);
        await env.svc.clearRequests();
        await f.press(page, form.button);
        await f.expectError(page, form.err, `${message} ${form.unsure}`);
        await f.waitUntil(async () => (await f.requestsTo(env.svc, 'GET', '/api/wallet/transactions')).length > 0,
          `${form.name}, ${name}: the transactions read again`);
        if (rule === 'abort') await page.unroute(api);
      }
      // A refusal (4xx) is certain: its message stands alone and nothing is re-read.
      await env.svc.rules([{ method: 'POST', path: form.path, status: 400, json: { error: 'Refused' } }]);
      await f.press(page, form.button);
      await f.expectError(page, form.err, 'Refused');
    });
  }
});

test('a send or swap on its way, or of unknown outcome, is shown on every page until the user has seen it', async () => {
  const rules = [f.always('/api/wallet/balance', { balance: 10, unlocked: 10 })];
  const slowFailure = (form) => ({ method: 'POST', path: form.path, delayMs: 2500, status: 503, json: { error: 'Upstream timed out' } });
  for (const form of FORMS) {
    const want = `Upstream timed out ${form.unsure}`;
    const button = (page) => page.getByRole('button', { name: form.button, exact: true });
    const posts = async () => (await f.requestsTo(env.svc, 'POST', form.path)).length;
    // Left while the request is out, back before its answer: the warning and
    // an inactive button; pressing it sends nothing. The answer then shows on the form.
    await f.withWallet(env, { rules }, async ({ page }) => {
      await env.svc.rules([slowFailure(form)]);
      await f.goTo(page, form.page);
      await form.fill(page);
      await f.press(page, form.button);
      await f.goTo(page, 'Settings');
      await f.goTo(page, form.page);
      assert.equal(await button(page).isDisabled(), true, form.name);
      assert.match(await f.text(page, `#${form.name}-status`), /Wait for its answer/, form.name);
      await form.fill(page);
      await button(page).click({ force: true });
      await f.expectError(page, form.err, want);
      assert.equal(await posts(), 1, `${form.name}: one request`);
      assert.equal(await button(page).isDisabled(), false, form.name);
      // Elsewhere and back, the transactions not yet seen: the warning stays.
      await f.goTo(page, 'Settings');
      await f.goTo(page, form.page);
      await f.expectError(page, form.err, want);
    });
    // On the wallet page while the request is out: it says so, then shows the
    // warning until the user acknowledges it.
    await f.withWallet(env, { rules }, async ({ page }) => {
      await env.svc.rules([slowFailure(form)]);
      await f.goTo(page, form.page);
      await form.fill(page);
      await f.press(page, form.button);
      await f.goTo(page, 'Wallet');
      await page.locator(`#${form.name}-out`).waitFor({ timeout: f.SETTLE_MS });
      await page.locator(`#${form.name}-unsure`).waitFor({ timeout: f.SETTLE_MS });
      assert.equal(await f.text(page, `#${form.name}-unsure span`), want, form.name);
      assert.equal(await page.locator(`#${form.name}-out`).count(), 0, form.name);
      await page.locator(`#${form.name}-unsure button`).click();
      assert.equal(await page.locator(`#${form.name}-unsure`).count(), 0, form.name);
      await f.goTo(page, form.page);
      assert.deepEqual(await f.errorLine(page, form.err), { cls: 'error', text: '' }, form.name);
    });
  }
});

test('a swap created while the user is on another page shows its deposit address on the swap page', async () => {
  const swap = FORMS.find((form) => form.name === 'swap');
  await f.withWallet(env, {}, async ({ page }) => {
    await env.svc.rules([{ method: 'POST', path: swap.path, delayMs: 2000,
      json: { deposit_address: 'bc1qdeposit', to_amount: 1.5 } }]);
    await f.goTo(page, swap.page);
    await swap.fill(page);
    await f.press(page, swap.button);
    await f.goTo(page, 'Wallet');
    await page.locator('#swap-created').waitFor({ timeout: f.SETTLE_MS });
    await f.goTo(page, swap.page);
    assert.equal(await f.text(page, '.pg-title'), 'Swap Created');
    assert.equal(await f.text(page, '#swap-addr'), 'bc1qdeposit');
    // Shown once: the next visit has the form again.
    await f.goTo(page, 'Wallet');
    assert.equal(await page.locator('#swap-created').count(), 0);
    await f.goTo(page, swap.page);
    assert.equal(await page.locator('#sw-amt').count(), 1);
  });
});
