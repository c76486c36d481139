'use strict';
// Computed styles that carry meaning for the user: what scrolls at the smallest
// window, which border wins on a copied address, how the seed and coin grids
// break into rows, that the layout stands without the web font, and which
// fields light up on focus. Read from the real page in headless Chromium.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const f = require('./page_helpers');

const env = f.useEnvironment();

const SMALL = { width: 420, height: 600 };
const LARGE = { width: 680, height: 900 };
const ORANGE = 'rgb(255, 107, 0)';
const GREEN = 'rgb(74, 222, 128)';
const FIELD_GREY = 'rgb(34, 34, 34)';

/** Computed style values of the first element matching `selector`, transitions finished. */
function styleOf(page, selector, props) {
  return page.locator(selector).first().evaluate((el, names) => {
    for (const a of el.getAnimations()) a.finish();
    const cs = getComputedStyle(el);
    return Object.fromEntries(names.map((n) => [n, cs.getPropertyValue(n)]));
  }, props);
}

/** Boxes of all elements matching `selector`, grouped into rows by their top edge. */
async function rowsOf(page, selector) {
  const boxes = await page.locator(selector).evaluateAll((els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return { top: Math.round(r.top), left: Math.round(r.left), width: r.width };
    }));
  const rows = new Map();
  for (const b of boxes) rows.set(b.top, [...(rows.get(b.top) || []), b]);
  return [...rows.values()];
}

function transactions(n) {
  return Array.from({ length: n }, (_, i) => ({
    type: ['receive', 'send', 'swap'][i % 3],
    amount: 1 + i,
    status: ['confirmed', 'pending', 'failed'][i % 3],
    created_at: new Date(Date.UTC(2026, 10, 28 - i)).toISOString(),
  }));
}

test('at the smallest window only the content area scrolls', async () => {
  const rules = [{ path: '/api/wallet/transactions', json: transactions(20), times: null }];
  await f.withWallet(env, { rules, pageOptions: { viewport: SMALL } }, async ({ page }) => {
    await f.goTo(page, 'History');
    await page.locator('.tx-row').nth(19).waitFor({ timeout: f.SETTLE_MS });
    // The wheel over a long list moves the list, never the window or the sidebar.
    await page.mouse.move(300, 300);
    await page.mouse.wheel(0, 600);
    await page.waitForFunction(() => document.getElementById('content').scrollTop > 0);
    const m = await page.evaluate(() => {
      const scroller = (el) => {
        const cs = getComputedStyle(el);
        return { overflowY: cs.overflowY, scrolls: el.scrollHeight > el.clientHeight, scrollTop: el.scrollTop };
      };
      window.scrollTo(0, 500);
      const sidebar = document.getElementById('sidebar');
      return {
        html: scroller(document.documentElement),
        body: scroller(document.body),
        sidebar: { ...scroller(sidebar), top: sidebar.getBoundingClientRect().top },
        content: scroller(document.getElementById('content')),
        windowY: window.scrollY,
      };
    });
    assert.equal(m.windowY, 0);
    for (const name of ['html', 'body']) {
      assert.equal(m[name].overflowY, 'hidden', name);
      assert.equal(m[name].scrollTop, 0, name);
    }
    assert.ok(['visible', 'hidden'].includes(m.sidebar.overflowY), 'the sidebar is no scroller');
    assert.equal(m.sidebar.scrolls, false, 'the sidebar content fits');
    assert.equal(m.sidebar.top, 0);
    assert.ok(['auto', 'scroll'].includes(m.content.overflowY), m.content.overflowY);
    assert.ok(m.content.scrolls && m.content.scrollTop > 0, JSON.stringify(m.content));
  });
});

test('a copied address box under the pointer keeps the green border', async () => {
  await f.withWallet(env, {}, async ({ page }) => {
    await f.goTo(page, 'Receive');
    const box = page.locator('#recv-addr');
    await box.hover();
    assert.equal((await styleOf(page, '#recv-addr', ['border-top-color']))['border-top-color'], ORANGE);
    await box.click();
    await page.locator('#recv-addr.copied').waitFor({ timeout: f.SETTLE_MS });
    assert.equal((await styleOf(page, '#recv-addr', ['border-top-color']))['border-top-color'], GREEN);
    // When the mark goes, the box under the pointer is orange again.
    await page.locator('#recv-addr:not(.copied)').waitFor({ timeout: f.SETTLE_MS });
    assert.equal((await styleOf(page, '#recv-addr', ['border-top-color']))['border-top-color'], ORANGE);
  });
});

for (const viewport of [LARGE, SMALL]) {
  const size = `${viewport.width}x${viewport.height}`;

  test(`the seed grid lays 25 words out as five rows of five at ${size}`, async () => {
    await f.withPage(env, { viewport }, async ({ page }) => {
      await page.getByRole('button', { name: 'Create New Wallet' }).click();
      await page.fill('#c-pw1', 'password123');
      await page.fill('#c-pw2', 'password123');
      await page.getByRole('button', { name: 'Generate Wallet' }).click();
      await page.locator('.seed-word').nth(24).waitFor({ timeout: f.SETTLE_MS });
      const rows = await rowsOf(page, '.seed-grid .seed-word');
      assert.deepEqual(rows.map((r) => r.length), [5, 5, 5, 5, 5]);
      const lefts = rows.map((r) => r.map((b) => b.left).join());
      assert.ok(lefts.every((l) => l === lefts[0]), 'the words stand in columns');
      // The grid stays inside the window: nothing to scroll sideways.
      const grid = await page.locator('.seed-grid').boundingBox();
      assert.ok(grid.x >= 0 && grid.x + grid.width <= viewport.width, JSON.stringify(grid));
    });
  });

  test(`the coin grid lays eight coins out as two rows of four at ${size}`, async () => {
    const coins = ['BTC', 'ETH', 'USDT', 'SOL', 'LTC', 'DOGE', 'BCH', 'DASH'].map((sym, i) => ({ sym, rate: i + 1 }));
    const rules = [{ path: '/api/swap/coins', json: coins }];
    await f.withWallet(env, { rules, pageOptions: { viewport } }, async ({ page }) => {
      await f.goTo(page, 'Swap');
      await page.locator('.coin-item').nth(7).waitFor({ timeout: f.SETTLE_MS });
      const rows = await rowsOf(page, '.coin-grid .coin-item');
      assert.deepEqual(rows.map((r) => r.length), [4, 4]);
      const widths = rows.flat().map((b) => Math.round(b.width));
      assert.ok(widths.every((w) => Math.abs(w - widths[0]) <= 1), `equal columns: ${widths}`);
    });
  });
}

test('the layout holds when the web font cannot load', async () => {
  await f.withWallet(env, { pageOptions: { outside: 'abort' } }, async ({ page }) => {
    const m = await page.evaluate(() => {
      const rect = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      const cs = (el) => getComputedStyle(el);
      const content = document.getElementById('content');
      const navHeights = [...document.querySelectorAll('#nav .nav-item')].map((b) => b.getBoundingClientRect().height);
      return {
        font: cs(document.body).fontFamily,
        background: cs(document.body).backgroundColor,
        interLoaded: [...document.fonts].some((f) => /inter/i.test(f.family) && f.status === 'loaded'),
        sidebar: rect('sidebar'),
        content: rect('content'),
        padding: cs(content).padding,
        sideways: content.scrollWidth > content.clientWidth,
        navHeights,
      };
    });
    assert.equal(m.interLoaded, false);
    assert.match(m.font, /^"?Inter"?, sans-serif$/);
    // The rest of the sheet applies although its import failed.
    assert.equal(m.background, 'rgb(10, 10, 10)');
    assert.equal(m.padding, '28px 32px');
    assert.deepEqual([m.sidebar.x, m.sidebar.width, m.sidebar.height], [0, 200, LARGE.height]);
    assert.deepEqual([m.content.x, m.content.width], [200, LARGE.width - 200]);
    assert.equal(m.sideways, false, 'nothing sticks out sideways');
    // Every navigation entry stays on one line in the fall-back font.
    assert.ok(m.navHeights.length === 6 && m.navHeights.every((x) => x < 45), `${m.navHeights}`);
  });
});

test('when the web-font sheet arrives, its faces apply to the page', async () => {
  await f.withPage(env, {}, async (p) => {
    const { page } = p;
    // The sheet names one face; the browser fetches its file only when the
    // face applies on screen and text uses it.
    const face = `${f.h.settings.fontFilesBase}/inter-probe.woff2`;
    const fetched = [];
    await p.context.route(`${f.h.settings.fontCssBase}/**`, (route) => route.fulfill({
      status: 200,
      contentType: 'text/css',
      body: `@font-face { font-family: 'Inter'; src: url('${face}') format('woff2'); }`,
    }));
    await p.context.route(face, (route) => {
      fetched.push(route.request().url());
      return route.fulfill({ status: 200, contentType: 'font/woff2', body: '' });
    });
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.locator('.welcome-box').waitFor({ timeout: f.SETTLE_MS });
    const sheet = await page.waitForFunction(() => {
      const s = [...document.styleSheets].find((x) => x.href && x.href.includes('/css2?family=Inter'));
      return s && s.media.mediaText === 'all' ? s.href : null;
    }, null, { timeout: f.SETTLE_MS });
    assert.equal(await sheet.jsonValue(), `${f.h.settings.fontCssBase}/css2?family=Inter:wght@400;500;600;700&display=swap`);
    await f.waitUntil(() => fetched.length, 'the face\'s file fetched');
    assert.deepEqual(fetched, [face]);
  });
});

test('a focused select keeps its grey border while inputs and text areas turn orange', async () => {
  await f.withWallet(env, {}, async ({ page }) => {
    await f.goTo(page, 'Send');
    // No screen offers a select today; a field gets one so that the rule is held to.
    await page.evaluate(() => {
      const field = document.createElement('div');
      field.className = 'field';
      field.innerHTML = '<label>Probe</label><select id="probe-select"><option>one</option></select>';
      document.querySelector('#content .card').appendChild(field);
    });
    const cases = [
      ['#s-addr', ORANGE],
      ['#s-amt', ORANGE],
      ['#probe-select', FIELD_GREY],
    ];
    for (const [selector, colour] of cases) {
      assert.equal((await styleOf(page, selector, ['border-top-color']))['border-top-color'], FIELD_GREY, selector);
      await page.focus(selector);
      const focused = await styleOf(page, selector, ['border-top-color', 'outline-style']);
      assert.equal(focused['border-top-color'], colour, selector);
      assert.equal(focused['outline-style'], 'none', `${selector} shows no focus outline`);
    }
  });
});
