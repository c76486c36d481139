'use strict';
// The receive page (address, QR image, copying) and the settings page's rows,
// read as the user sees them. The Lock button is in token_store_shapes (what
// it empties, in either host) and guarded_actions (its question).

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const ADDRESS = '/api/wallet/address';
const GENERATE = '/api/wallet/generate-address';
const BALANCE = '/api/wallet/balance';
const QR_PATH = '/v1/create-qr-code/?size=180x180&color=d4d4d4&bgcolor=111111&data=monero:';

// No address can be had: both the address and the generate-address requests fail.
const NO_ADDRESS = [
  { path: ADDRESS, status: 500, times: null },
  { path: GENERATE, status: 500, times: null },
];

describe('receive page', () => {
  // Characters that a query value must carry percent-encoded.
  const odd = '4Ab+/=&?#% é<b>"\'';
  const addr = odd + f.address(95 - odd.length);

  test('QR image address of a Monero-shaped address', () =>
    f.withWallet(env, { rules: [f.always(ADDRESS, { address: f.address(95) })] }, async ({ page }) => {
      await f.goTo(page, 'Receive');
      const img = page.locator('#content .qr-center img');
      assert.equal(await img.count(), 1);
      assert.equal(await img.getAttribute('src'), f.h.settings.qrBase + QR_PATH + f.address(95));
      assert.equal(await img.getAttribute('width'), '180');
      assert.equal(await img.getAttribute('height'), '180');
    }));

  // An address that is not Monero-shaped gets no QR image (checked_answers
  // has the shapes), but is shown and copied as the service sent it.
  test('the address shown, and copying it', () =>
    f.withWallet(env, { rules: [f.always(ADDRESS, { address: addr })] }, async ({ page }) => {
      await f.goTo(page, 'Receive');
      assert.equal(await f.text(page, '.pg-title'), 'Receive XMR');
      assert.equal(await page.locator('#content .qr-center img').count(), 0);
      assert.equal(await f.text(page, '#recv-addr'), addr);
      assert.equal(await page.locator('#recv-addr b').count(), 0, 'the address is text, not markup');

      // A paused clock: on a slow machine real time must not run the mark's timer early.
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 1000);
      await f.writeClipboard(page, 'before');
      await page.click('#recv-addr');
      assert.equal(await f.readClipboard(page), addr);
      assert.match(await page.getAttribute('#recv-addr', 'class'), /\bcopied\b/);
      await page.clock.runFor(1150);
      assert.match(await page.getAttribute('#recv-addr', 'class'), /\bcopied\b/, 'still marked at 1150 ms');
      await page.clock.runFor(100);
      assert.doesNotMatch(await page.getAttribute('#recv-addr', 'class'), /\bcopied\b/, 'unmarked after 1200 ms');
    }));

  test('without an address: "Generating...", no QR image, a click copies nothing', () =>
    f.withWallet(env, { rules: NO_ADDRESS }, async ({ page }) => {
      await f.goTo(page, 'Receive');
      assert.equal(await f.text(page, '#recv-addr'), 'Generating...');
      assert.equal(await page.locator('#content img').count(), 0);
      await f.writeClipboard(page, 'before');
      await page.click('#recv-addr');
      await page.waitForTimeout(100);
      assert.equal(await f.readClipboard(page), 'before');
      assert.doesNotMatch(await page.getAttribute('#recv-addr', 'class'), /\bcopied\b/);
    }));
});

// The five rows of the settings page, by their title.
async function settingsRows(page) {
  return page.evaluate(() => {
    const out = {};
    for (const row of document.querySelectorAll('#content .set-row')) {
      const t = row.querySelector('.t');
      const v = row.querySelector('.v, .d');
      if (t) out[t.textContent] = v ? v.textContent : null;
    }
    return out;
  });
}

describe('settings page', () => {
  const long = f.address(95);
  const rows = [
    {
      name: '95-character address, price 150.5, fee 0.0001',
      localStorage: { k_wid: '7' }, address: long, bal: { price_usd: 150.5, estimated_fee: 0.0001 },
      want: { 'Wallet ID': '7', 'XMR Address': long.slice(0, 24) + '…', 'XMR Price': '$150.50', 'Network Fee': '≈ 0.000400 XMR' },
    },
    {
      name: 'no wallet id, 24-character address, fee as text',
      localStorage: {}, address: long.slice(0, 24), bal: { price_usd: 1.005, estimated_fee: '0.0005' },
      want: { 'Wallet ID': '—', 'XMR Address': long.slice(0, 24) + '…', 'XMR Price': '$1.00', 'Network Fee': '≈ 0.002000 XMR' },
    },
    {
      name: 'empty wallet id, markup in the address, no fee',
      localStorage: { k_wid: '' }, address: '<b>x</b>&amp;' + long, bal: { price_usd: 0 },
      want: { 'Wallet ID': '—', 'XMR Address': ('<b>x</b>&amp;' + long).slice(0, 24) + '…', 'XMR Price': '$0.00', 'Network Fee': '≈ 0.000400 XMR' },
    },
    {
      // 24 UTF-16 units are 12 of these two-unit characters.
      name: 'address of characters outside the basic plane',
      localStorage: { k_wid: '7' }, address: '😀'.repeat(20) + 'x', bal: { price_usd: 150.5 },
      want: { 'XMR Address': '😀'.repeat(12) + '…' },
    },
    {
      name: 'no address at all',
      localStorage: { k_wid: '<i>9</i>' }, address: null, bal: { price_usd: 2, estimated_fee: 0 },
      want: { 'Wallet ID': '<i>9</i>', 'XMR Address': '—', 'XMR Price': '$2.00', 'Network Fee': '≈ 0.000400 XMR' },
    },
  ];
  for (const row of rows) {
    test(row.name, () => {
      const rules = [f.always(BALANCE, { balance: 1, unlocked: 1, ...row.bal })];
      rules.push(...(row.address === null ? NO_ADDRESS : [f.always(ADDRESS, { address: row.address })]));
      return f.withWallet(env, { rules, localStorage: row.localStorage }, async ({ page }) => {
        await f.goTo(page, 'Settings');
        const got = await settingsRows(page);
        for (const [title, value] of Object.entries(row.want)) assert.equal(got[title], value, title);
        assert.equal(got['Lock Wallet'], 'Clear session');
        assert.equal(await page.locator('#content .set-row b, #content .set-row i').count(), 0);
      });
    });
  }

  // A wallet identifier that comes from a restore answer keeps its type: the
  // number 0 shows as the dash too.
  const widRows = [
    { answer: {}, want: '—' },
    { answer: { wallet_id: '' }, want: '—' },
    { answer: { wallet_id: 0 }, want: '—' },
    { answer: { wallet_id: 42 }, want: '42' },
  ];
  for (const row of widRows) {
    test(`restore answer ${JSON.stringify(row.answer)} -> Wallet ID ${row.want}`, async () => {
      const w = await env.svc.createWallet('password123');
      await env.svc.rules([{ method: 'POST', path: '/api/auth/restore', json: { token: w.token, ...row.answer } }]);
      await f.withWelcome(env, async ({ page }) => {
        await f.press(page, 'Restore from Seed');
        await page.fill('#r-seed', w.seed);
        await page.fill('#r-pw', 'password123');
        await f.press(page, 'Restore');
        await page.locator('#nav .nav-item.active').waitFor({ timeout: f.SETTLE_MS });
        await f.goTo(page, 'Settings');
        assert.equal((await settingsRows(page))['Wallet ID'], row.want);
      });
    });
  }
});
