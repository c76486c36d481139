'use strict';
// Writes pictures of every screen of the page at the window's opening size
// (680 x 900) and at its smallest (420 x 600) into docs/screenshots/, as
// <screen>-<width>x<height>.png. Run after a build:
//
//   KESTRAN_BUILD_DIR=<build> node tests/browser/screenshots.js
//
// The page runs against the development wallet service. Outside hosts are
// stubbed, so text shows in the fall-back sans-serif font and coin icons and
// the QR code are placeholders.

const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');
const { goTo } = require('./page_helpers');

const OUT = path.resolve(__dirname, '..', '..', 'docs', 'screenshots');
const SIZES = [{ width: 680, height: 900 }, { width: 420, height: 600 }];
const SETTLE_MS = 8000;
// A well-formed 95-character recipient address.
const ADDRESS = ('4' + '7Bq9xKdD3mWzQ1vT5hNcJ8fLgR2sYpA6uE4oHkZbV3nXwM9tCjG1rF5yS8dPqL2aK7eU6iB4'.repeat(2)).slice(0, 95);

async function settle(page) {
  // Let hover and colour transitions end before the picture is taken.
  await page.mouse.move(1, 1);
  await page.waitForTimeout(300);
}

async function shoot(page, name, size) {
  await settle(page);
  const file = path.join(OUT, `${name}-${size.width}x${size.height}.png`);
  await page.screenshot({ path: file });
  console.log(`wrote ${path.relative(process.cwd(), file)}`);
}

async function onboarding(browser, size) {
  const p = await h.openPage(browser, { viewport: size });
  try {
    const { page } = p;
    await page.locator('.welcome-box').waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'welcome', size);
    await page.getByRole('button', { name: 'Create New Wallet' }).click();
    await page.locator('#c-pw1').waitFor();
    await shoot(page, 'create', size);
    await page.fill('#c-pw1', 'password123');
    await page.fill('#c-pw2', 'password123');
    await page.getByRole('button', { name: 'Generate Wallet' }).click();
    await page.locator('.seed-word').nth(24).waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'seed', size);
    await page.getByRole('button', { name: /I Saved My Seed/ }).click();
    await page.locator('#v1').waitFor();
    await page.fill('#v1', 'gold');
    await shoot(page, 'verify', size);
  } finally {
    await p.close();
  }
  const r = await h.openPage(browser, { viewport: size });
  try {
    const { page } = r;
    await page.getByRole('button', { name: 'Restore from Seed' }).click();
    await page.locator('#r-seed').waitFor();
    await page.fill('#r-seed', 'able acid aged also area army away baby back ball band bank base');
    await page.fill('#r-pw', 'password123');
    await page.getByRole('button', { name: 'Restore' }).click();
    await page.locator('#r-err.show').waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'restore', size);
  } finally {
    await r.close();
  }
}

async function wallet(browser, svc, size) {
  const w = await svc.createWallet('password123');
  const p = await h.openPage(browser, {
    viewport: size, token: w.token, localStorage: { k_wid: String(w.wallet_id) },
  });
  try {
    const { page } = p;
    await page.locator('#nav .nav-item.active').waitFor({ timeout: SETTLE_MS });
    await page.locator('.tx-row').first().waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'wallet', size);
    await goTo(page, 'History');
    await page.locator('.tx-row').nth(6).waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'history', size);

    await goTo(page, 'Send');
    await page.fill('#s-addr', '4AdUndXHHZ6cfufTMvppY6JwXNouMBzSkbLYfpAV5Usx');
    await page.fill('#s-amt', '1.5');
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await page.locator('#s-err.show').waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'send', size);
    await page.fill('#s-addr', ADDRESS);
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await page.getByText('Transaction submitted').waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'send-result', size);

    await goTo(page, 'Receive');
    await shoot(page, 'receive', size);
    await goTo(page, 'Settings');
    await shoot(page, 'settings', size);

    await goTo(page, 'Swap');
    await page.locator('.coin-item').first().waitFor({ timeout: SETTLE_MS });
    await page.fill('#sw-amt', '0.05');
    await shoot(page, 'swap', size);
    await page.getByRole('button', { name: 'Get Deposit Address' }).click();
    await page.locator('#swap-addr').waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'swap-result', size);
  } finally {
    await p.close();
  }
}

// The wallet page with the wallet service unreachable from the start, then
// with it stopped after the figures had loaded, and the receive address box
// focused from the keyboard.
async function offlineAndFocus(browser, svc, size) {
  const w = await svc.createWallet('password123');
  const p = await h.openPage(browser, {
    viewport: size, token: w.token, localStorage: { k_wid: String(w.wallet_id) },
  });
  const api = `${new URL(h.settings.apiBase).origin}/**`;
  try {
    const { page } = p;
    await page.route(api, (route) => route.abort('connectionrefused'));
    await page.reload();
    await page.locator('#nav .nav-item.active').waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'wallet-offline', size);
    await page.unroute(api);
    await page.evaluate(() => refresh());
    await page.locator('.tx-row').first().waitFor({ timeout: SETTLE_MS });
    await page.route(api, (route) => route.abort('connectionrefused'));
    await page.evaluate(() => refresh());
    await page.locator('#last-updated').waitFor({ timeout: SETTLE_MS });
    await shoot(page, 'wallet-stale', size);
  } finally {
    await p.close();
  }
  const q = await h.openPage(browser, {
    viewport: size, token: w.token, localStorage: { k_wid: String(w.wallet_id) },
  });
  try {
    const { page } = q;
    await page.locator('#nav .nav-item.active').waitFor({ timeout: SETTLE_MS });
    await goTo(page, 'Receive');
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      if (await page.evaluate(() => document.activeElement.id === 'recv-addr')) break;
    }
    await shoot(page, 'receive-focus', size);
  } finally {
    await q.close();
  }
}

async function main() {
  fs.mkdirSync(OUT, { recursive: true });
  const svc = await h.startService();
  const browser = await h.launch();
  try {
    for (const size of SIZES) {
      await svc.reset();
      await onboarding(browser, size);
      await wallet(browser, svc, size);
      await offlineAndFocus(browser, svc, size);
    }
  } finally {
    await browser.close();
    await svc.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
