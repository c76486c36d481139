'use strict';
// Every screen for people who use a screen reader or the keyboard alone:
// axe-core checks each of the thirteen screens at the window's opening size,
// and one walk goes from creating a wallet to locking it with Tab, Shift+Tab,
// Enter, Space and typing only.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
// The palette is the product's design: its contrast findings are counted and
// reported, not failed.
const REPORTED_ONLY = 'color-contrast';

/** Runs axe-core in the page; resolves with its violations. */
async function axeViolations(page) {
  // Evaluated through the debugging protocol, so the page's policy does not apply to it.
  if (!(await page.evaluate('!!window.axe'))) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
    .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) })));
}

test('axe-core finds nothing serious or critical on any of the thirteen screens at 680 x 900', async () => {
  const found = [];
  let contrast = 0;
  const check = async (page, screen) => {
    await page.mouse.move(1, 1);
    // axe takes a placeholder for a field's name, so labels are checked here:
    // each one names its field, or the group that points at it.
    const loose = await page.evaluate(() => [...document.querySelectorAll('#content label')]
      .filter((l) => !l.control && !(l.id && document.querySelector(`[aria-labelledby~="${l.id}"]`)))
      .map((l) => l.textContent));
    if (loose.length) found.push({ screen, id: 'label-not-bound', nodes: loose });
    for (const v of await axeViolations(page)) {
      if (v.id === REPORTED_ONLY) contrast += v.nodes.length;
      else if (v.impact === 'serious' || v.impact === 'critical') found.push({ screen, ...v });
    }
  };

  await f.withWelcome(env, async ({ page }) => {
    await check(page, 'welcome');
    await f.press(page, 'Create New Wallet');
    await page.locator('#c-pw1').waitFor();
    await page.fill('#c-pw1', 'short');
    await f.press(page, 'Generate Wallet');
    await page.locator('#c-err.show').waitFor();
    await check(page, 'create');
    await page.fill('#c-pw1', 'password123');
    await page.fill('#c-pw2', 'password123');
    await f.press(page, 'Generate Wallet');
    await page.locator('.seed-word').nth(24).waitFor({ timeout: f.SETTLE_MS });
    await check(page, 'seed');
    await f.press(page, 'I Saved My Seed →');
    await page.locator('#v1').waitFor();
    await f.press(page, 'Open Wallet');
    await page.locator('#v-err.show').waitFor();
    await check(page, 'verify');
  });
  await f.withWelcome(env, async ({ page }) => {
    await f.press(page, 'Restore from Seed');
    await page.fill('#r-seed', 'too few words');
    await f.press(page, 'Restore');
    await page.locator('#r-err.show').waitFor();
    await check(page, 'restore');
  });
  await f.withWallet(env, {}, async ({ page }) => {
    await page.locator('.tx-row').first().waitFor({ timeout: f.SETTLE_MS });
    await check(page, 'wallet');
    await f.goTo(page, 'History');
    await check(page, 'history');
    await f.goTo(page, 'Send');
    await page.fill('#s-addr', 'too short');
    await page.locator('#content').getByRole('button', { name: 'Send', exact: true }).click();
    await page.locator('#s-err.show').waitFor();
    await check(page, 'send');
    await page.fill('#s-addr', f.address(95));
    await page.fill('#s-amt', '0.5');
    await page.locator('#content').getByRole('button', { name: 'Send', exact: true }).click();
    await page.getByText('Transaction submitted').waitFor({ timeout: f.SETTLE_MS });
    await check(page, 'send result');
    await f.goTo(page, 'Receive');
    await check(page, 'receive');
    await f.goTo(page, 'Settings');
    await check(page, 'settings');
    await f.goTo(page, 'Swap');
    await page.fill('#sw-amt', '0.05');
    await check(page, 'swap');
    await f.press(page, 'Get Deposit Address');
    await page.locator('#swap-addr').waitFor({ timeout: f.SETTLE_MS });
    await check(page, 'swap result');
  });
  console.log(`axe-core colour-contrast findings over the 13 screens: ${contrast} elements`);
  assert.deepEqual(found, []);
});

// ---- Keyboard alone ---------------------------------------------------------------

/** What has keyboard focus: tag, id, classes, text and whether a ring shows. */
function focused(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    // The look after its short transitions have run.
    for (const a of document.getAnimations()) a.finish();
    const s = getComputedStyle(e);
    return {
      tag: e.tagName.toLowerCase(),
      id: e.id,
      cls: e.className,
      text: e.textContent.trim(),
      ring: s.outlineStyle !== 'none' && s.outlineColor === 'rgb(255, 107, 0)',
      focusVisible: e.matches(':focus-visible'),
    };
  });
}

/** Presses Tab (or Shift+Tab) until the focused element fits `want`; fails after a full round. */
async function tabTo(page, want, what, key = 'Tab') {
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press(key);
    const now = await focused(page);
    if (want(now)) return now;
  }
  throw new Error(`keyboard focus never reached ${what}`);
}

const byText = (text) => (e) => e.text === text;
const byId = (id) => (e) => e.id === id;

test('a keyboard alone creates, proves the seed, sends, copies, picks a coin and locks', async () => {
  await f.withWelcome(env, async (p) => {
    const { page } = p;
    const kb = page.keyboard;
    await tabTo(page, byText('Create New Wallet'), 'Create New Wallet');
    await kb.press('Enter');
    await tabTo(page, byId('c-pw1'), 'the password');
    await kb.type('password123');
    await tabTo(page, byId('c-pw2'), 'the confirmation');
    await kb.type('password123');
    await tabTo(page, byText('Generate Wallet'), 'Generate Wallet');
    await kb.press('Enter');
    await page.locator('.seed-grid').waitFor({ timeout: f.SETTLE_MS });

    const words = await page.locator('.seed-word .word').allTextContents();
    const saved = await tabTo(page, byText('I Saved My Seed →'), 'I Saved My Seed');
    assert.ok(saved.ring && saved.focusVisible, 'the focused button shows a ring');
    await kb.press('Space');
    await page.locator('#v1').waitFor();
    const nums = await page.evaluate(() => ClientState.verifyNums);
    for (const [i, n] of nums.entries()) {
      await tabTo(page, byId(`v${i + 1}`), `word field ${i + 1}`);
      await kb.type(words[n - 1]);
    }
    await tabTo(page, byText('Open Wallet'), 'Open Wallet');
    await kb.press('Enter');
    await page.locator('#content .bal-total').waitFor({ timeout: f.SETTLE_MS });

    // Send at Fast priority.
    await tabTo(page, (e) => e.cls.includes('nav-item') && e.text.endsWith('Send'), 'the Send entry');
    await kb.press('Enter');
    await page.locator('#s-addr').waitFor();
    const stay = await focused(page);
    assert.ok(stay.cls.includes('active') && stay.text.endsWith('Send'), 'focus stays on the pressed entry');
    await tabTo(page, byId('s-addr'), 'the address');
    await kb.type(f.address(95));
    await tabTo(page, byId('s-amt'), 'the amount');
    await kb.type('0.25');
    const fast = await tabTo(page, byText('Fast'), 'the Fast priority');
    assert.ok(fast.ring, 'the priority button shows a ring');
    await kb.press('Space');
    assert.equal(await page.getAttribute('.pri-btn.active', 'data-p'), 'high');
    assert.equal(await page.getAttribute('.pri-btn.active', 'aria-pressed'), 'true');
    await tabTo(page, (e) => e.text === 'Send' && e.cls.includes('btn-primary'), 'the Send button');
    await kb.press('Enter');
    await page.getByText('Transaction submitted').waitFor({ timeout: f.SETTLE_MS });
    assert.equal((await f.sentBody(env.svc, 'POST', '/api/wallet/send')).priority, 'high');

    // Copy the receive address, with Enter and with Space.
    await tabTo(page, (e) => e.cls.includes('nav-item') && e.text.endsWith('Receive'), 'the Receive entry');
    await kb.press('Enter');
    const box = await tabTo(page, byId('recv-addr'), 'the address box');
    assert.ok(box.ring, 'the address box shows a ring');
    const addr = await page.evaluate(() => ClientState.session.addr);
    for (const key of ['Enter', 'Space']) {
      await f.writeClipboard(page, 'before');
      await kb.press(key);
      assert.equal(await f.readClipboard(page), addr, key);
      assert.match(await page.getAttribute('#recv-addr', 'class'), /copied/, key);
    }

    // Pick a coin tile; Shift+Tab comes back from the amount to the tiles.
    await tabTo(page, (e) => e.cls.includes('nav-item') && e.text.endsWith('Swap'), 'the Swap entry');
    await kb.press('Enter');
    await tabTo(page, byId('sw-amt'), 'the swap amount');
    await kb.type('2');
    await tabTo(page, (e) => e.cls.includes('coin-item') && e.text === 'ETH', 'the ETH tile', 'Shift+Tab');
    await kb.press('Space');
    assert.equal(await page.getAttribute('.coin-item.active', 'data-s'), 'ETH');
    assert.equal(await page.getAttribute('.coin-item.active', 'aria-pressed'), 'true');
    assert.notEqual(await f.text(page, '#sw-est'), '0.0000 XMR');

    await tabTo(page, (e) => e.cls.includes('nav-item') && e.text.endsWith('Settings'), 'the Settings entry');
    await kb.press('Enter');
    await tabTo(page, byText('Lock'), 'Lock');
    await kb.press('Enter');
    await page.locator('#content .welcome').waitFor({ timeout: f.SETTLE_MS });
    assert.equal(p.store.token, null);
  });
});
