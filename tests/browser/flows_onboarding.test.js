'use strict';
// Onboarding as a user walks it: welcome, create with its password rules, the
// seed phrase, the seed test, and restoring from a typed seed phrase.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const WELL_FORMED = Array.from({ length: 25 }, (_, i) => `word${String.fromCharCode(97 + i)}`);

async function openCreate(page) {
  await f.press(page, 'Create New Wallet');
  await page.locator('#c-pw1').waitFor();
}

async function openRestore(page) {
  await f.press(page, 'Restore from Seed');
  await page.locator('#r-seed').waitFor();
}

// The three positions the verify screen asks for, read from its labels.
async function askedPositions(page) {
  const labels = await page.locator('.verify-inputs label').allTextContents();
  return labels.map((l) => Number(/^Word #(\d+)$/.exec(l.trim())[1]));
}

async function inWallet(page) {
  await page.locator('#nav .nav-item.active').waitFor({ timeout: f.SETTLE_MS });
  assert.equal(await page.locator('#sidebar').isVisible(), true);
  assert.match(await f.text(page, '#nav .nav-item.active'), /Wallet/);
}

describe('create screen', () => {
  // Lengths count UTF-16 units and nothing is trimmed.
  const rows = [
    { pw1: 'abcdefg', pw2: 'abcdefg', err: 'Password must be 8+ characters' },
    { pw1: 'abcdefg', pw2: 'other-confirmation', err: 'Password must be 8+ characters' },
    { pw1: 'abcdefgh', pw2: 'abcdefgX', err: 'Passwords do not match' },
    { pw1: 'abcdefgh', pw2: 'abcdefgh ', err: 'Passwords do not match' },
    { pw1: '😀😀😀', pw2: '😀😀😀', err: 'Password must be 8+ characters' },
    { pw1: 'abcdefgh', pw2: 'abcdefgh' },
    { pw1: '        ', pw2: '        ' },
    { pw1: '😀😀😀😀', pw2: '😀😀😀😀' },
  ];
  for (const row of rows) {
    test(`${JSON.stringify(row.pw1)} / ${JSON.stringify(row.pw2)} -> ${row.err || 'seed screen'}`, () =>
      f.withWelcome(env, async ({ page }) => {
        await openCreate(page);
        await page.fill('#c-pw1', row.pw1);
        await page.fill('#c-pw2', row.pw2);
        await f.press(page, 'Generate Wallet');
        if (row.err) {
          await f.expectError(page, 'c-err', row.err);
          assert.equal(await page.inputValue('#c-pw1'), row.pw1, 'typed text stays');
          assert.deepEqual(await f.requestsTo(env.svc, 'POST', '/api/auth/create'), []);
        } else {
          await page.locator('.seed-grid').waitFor({ timeout: f.SETTLE_MS });
          assert.deepEqual(await f.sentBody(env.svc, 'POST', '/api/auth/create'), { password: row.pw1 });
        }
      }));
  }

  test('an answer without a seed keeps the create screen with its message, the session saved', () =>
    f.withWelcome(env, async (p) => {
      const { page } = p;
      await env.svc.rules([{ method: 'POST', path: '/api/auth/create', json: { token: 'tok-no-seed', wallet_id: 31 } }]);
      await openCreate(page);
      await page.fill('#c-pw1', 'password123');
      await page.fill('#c-pw2', 'password123');
      await f.press(page, 'Generate Wallet');
      await page.locator('#c-err.show').waitFor({ timeout: f.SETTLE_MS });
      assert.match(await f.text(page, '#c-err'), /no seed phrase/);
      assert.equal(await page.locator('#c-pw1').count(), 1, 'the create screen stays');
      assert.equal(await page.locator('.seed-grid').count(), 0);
      await f.waitUntil(() => p.store.token === 'tok-no-seed', 'the session saved');
      assert.equal(await f.localValue(page, 'k_wid'), '31');
    }));
});

describe('seed phrase and seed test', () => {
  // A real wallet of the service, handed to the page through the create answer
  // so that the test knows the seed, token and identifier the page receives.
  async function createThroughPage(p) {
    const w = await env.svc.createWallet('password123');
    await env.svc.rules([{ method: 'POST', path: '/api/auth/create', json: w }]);
    await openCreate(p.page);
    await p.page.fill('#c-pw1', 'password123');
    await p.page.fill('#c-pw2', 'password123');
    await f.press(p.page, 'Generate Wallet');
    await p.page.locator('.seed-grid').waitFor({ timeout: f.SETTLE_MS });
    return w;
  }

  test('create, read 25 numbered words, fail and pass the test, enter the wallet', () =>
    f.withWelcome(env, async (p) => {
      const { page } = p;
      assert.equal(await page.locator('#sidebar').isVisible(), false);
      const w = await createThroughPage(p);
      const words = w.seed.split(' ');
      assert.equal(words.length, 25);

      assert.deepEqual(await page.locator('.seed-grid .seed-word .num').allTextContents(),
        Array.from({ length: 25 }, (_, i) => String(i + 1)));
      assert.deepEqual(await page.locator('.seed-grid .seed-word .word').allTextContents(), words);
      // The session is kept before the user has even seen the words.
      assert.equal(p.store.token, w.token);
      assert.equal(await f.localValue(page, 'k_wid'), String(w.wallet_id));

      // The positions: three, distinct, ascending, within 1..25, drawn anew
      // each time the seed screen is shown again.
      const drawn = [];
      for (let i = 0; i < 6; i++) {
        if (i > 0) {
          await f.press(page, '← Show Seed');
          await page.locator('.seed-grid').waitFor();
        }
        await f.press(page, 'I Saved My Seed →');
        await page.locator('#v1').waitFor();
        const pos = await askedPositions(page);
        assert.equal(pos.length, 3);
        assert.ok(pos[0] >= 1 && pos[0] < pos[1] && pos[1] < pos[2] && pos[2] <= 25, String(pos));
        assert.equal(await page.getAttribute('#v1', 'placeholder'), `word #${pos[0]}`);
        assert.match(await page.locator('.auth-box').innerText(),
          new RegExp(`Enter words #${pos[0]}, #${pos[1]}, and #${pos[2]} to confirm you saved your seed\\.`));
        drawn.push(pos.join(','));
      }
      assert.ok(new Set(drawn).size > 1, `six draws all gave ${drawn[0]}`);

      const pos = await askedPositions(page);
      const want = pos.map((n) => words[n - 1]);
      await page.fill('#v1', want[0]);
      await page.fill('#v2', want[1]);
      await page.fill('#v3', want[2] + 'x');
      await f.press(page, 'Open Wallet');
      await f.expectError(page, 'v-err', "Words don't match. Check your seed.");
      assert.deepEqual(await askedPositions(page), pos, 'positions stay after a failed test');
      assert.equal(await page.inputValue('#v1'), want[0]);

      await page.fill('#v1', `  ${want[0].toUpperCase()}  `);
      await page.fill('#v2', want[1][0].toUpperCase() + want[1].slice(1));
      await page.fill('#v3', ` ${want[2]}\t`);
      await f.press(page, 'Open Wallet');
      await inWallet(page);
    }));

  test('a page closed on the seed screen opens the wallet next time', () =>
    f.withWelcome(env, async (p) => {
      await createThroughPage(p);
      await p.page.reload();
      await inWallet(p.page);
    }));
});

describe('restore screen', () => {
  const pw = 'restore-pass';
  const COUNT = 'The seed must be 24 or 25 words';
  const rows = [
    { name: '23 words', seed: WELL_FORMED.slice(0, 23).join(' '), pw, err: COUNT },
    { name: '26 words', seed: [...WELL_FORMED, 'extra'].join(' '), pw, err: COUNT },
    { name: 'empty seed', seed: '', pw, err: COUNT },
    { name: 'white space only', seed: ' \u3000\n ', pw, err: COUNT },
    { name: 'count before a short password', seed: WELL_FORMED.slice(0, 23).join(' '), pw: 'short', err: COUNT },
    { name: '25 words, 7-character password', seed: WELL_FORMED.join(' '), pw: 'seven77',
      err: 'Password must be 8+ characters' },
    { name: 'a month chosen but not given', seed: WELL_FORMED.join(' '), pw, when: '',
      err: 'Choose the month the wallet was made, or \u201CI don\u2019t know\u201D' },
    { name: 'a month before Monero began', seed: WELL_FORMED.join(' '), pw, when: '2013-12',
      err: 'Choose a month from April 2014 (Monero\u2019s start) to this month' },
    { name: 'a month to come', seed: WELL_FORMED.join(' '), pw, when: '2999-01',
      err: 'Choose a month from April 2014 (Monero\u2019s start) to this month' },
  ];
  for (const row of rows) {
    test(`${row.name} -> ${row.err}`, () =>
      f.withWelcome(env, async ({ page }) => {
        await openRestore(page);
        await page.fill('#r-seed', row.seed);
        await page.fill('#r-pw', row.pw);
        if (row.when !== undefined) await answerWhen(page, row.when);
        await f.press(page, 'Restore');
        await f.expectError(page, 'r-err', row.err);
        assert.equal(await page.inputValue('#r-seed'), row.seed);
        assert.deepEqual(await f.requestsTo(env.svc, 'POST', '/api/auth/restore'), []);
      }));
  }

  /**
   * Answers "When was this wallet made?": null leaves "I don't know" as it
   * is drawn; a month (or '') is typed into the month field, which chooses it.
   */
  async function answerWhen(page, month) {
    if (month === null) return;
    if (month === '') await page.locator('#r-when-month').check();
    else await page.fill('#r-month', month);
  }

  test('"I don\'t know" is the default; typing a month chooses it, and choosing again takes it back', () =>
    f.withWelcome(env, async ({ page }) => {
      await openRestore(page);
      const checked = () => page.evaluate(() => ['r-when-unknown', 'r-when-month']
        .map((id) => /** @type {HTMLInputElement} */ (document.getElementById(id)).checked));
      assert.equal(await f.text(page, '.field.when legend'), 'When was this wallet made?');
      assert.deepEqual(await checked(), [true, false]);
      await page.fill('#r-month', '2024-05');
      assert.deepEqual(await checked(), [false, true]);
      await page.getByLabel(/I don.t know/).check();
      assert.deepEqual(await checked(), [true, false]);
    }));

  // A real seed, typed in each of these ways, restores its wallet; the seed
  // goes out as its words joined by single spaces, and a month goes out as
  // restore_date while "I don't know" sends none.
  const accepted = [
    { name: '25 words, "I don\'t know"', words: (w) => w.join(' '), when: null, sent: (w) => w },
    { name: '24 words (no checksum word)', words: (w) => w.slice(0, 24).join(' '), when: null, sent: (w) => w.slice(0, 24) },
    { name: 'ideographic spaces (U+3000)', words: (w) => w.join('\u3000'), when: null, sent: (w) => w },
    { name: 'line breaks, runs of spaces, padding', when: '2024-05', date: '2024-05', sent: (w) => w,
      words: (w) => `\n  ${[w.slice(0, 5).join('\n'), w.slice(5, 12).join('   '), w.slice(12).join(' \n ')].join('\n\n')}  \n` },
    { name: '24 words with a month', words: (w) => w.slice(0, 24).join('\u3000 '), when: '2014-04', date: '2014-04',
      sent: (w) => w.slice(0, 24) },
  ];
  for (const row of accepted) {
    test(`${row.name} restores the same wallet`, async () => {
      const w = await env.svc.createWallet('password123');
      const words = w.seed.split(' ');
      await env.svc.clearRequests();
      await f.withWelcome(env, async (p) => {
        await openRestore(p.page);
        await p.page.fill('#r-seed', row.words(words));
        await p.page.fill('#r-pw', '        ');
        await answerWhen(p.page, row.when);
        await f.press(p.page, 'Restore');
        const body = { seed: row.sent(words).join(' '), password: '        ' };
        assert.deepEqual(await f.sentBody(env.svc, 'POST', '/api/auth/restore'),
          row.date ? { ...body, restore_date: row.date } : body);
        await inWallet(p.page);
        assert.ok(p.store.token);
        assert.equal(await f.localValue(p.page, 'k_wid'), String(w.wallet_id));
      });
    });
  }
});

describe('a 401 to create or restore goes back to the welcome screen without a message', () => {
  const forms = [
    {
      name: 'create',
      path: '/api/auth/create',
      fill: async (page) => {
        await openCreate(page);
        await page.fill('#c-pw1', 'password123');
        await page.fill('#c-pw2', 'password123');
        await f.press(page, 'Generate Wallet');
      },
    },
    {
      name: 'restore',
      path: '/api/auth/restore',
      fill: async (page) => {
        await openRestore(page);
        await page.fill('#r-seed', WELL_FORMED.join(' '));
        await page.fill('#r-pw', 'password123');
        await f.press(page, 'Restore');
      },
    },
  ];
  for (const form of forms) {
    test(form.name, () =>
      f.withWelcome(env, async (p) => {
        const { page } = p;
        await env.svc.rules([{ method: 'POST', path: form.path, status: 401, json: { error: 'Not allowed here' } }]);
        await form.fill(page);
        await page.locator('.welcome-box').waitFor({ timeout: f.SETTLE_MS });
        // The page has dealt with the answer: nothing may follow the welcome screen.
        await f.requestsSettled(page, { path: form.path, count: 1 });
        assert.equal(await page.locator('.error.show').count(), 0);
        const shown = await page.locator('#content').innerText();
        assert.ok(!/Session expired|Not allowed here/.test(shown), shown);
        assert.equal(await page.locator('#sidebar').isVisible(), false);
        // Without a session there is nothing to save or remove: the store is
        // left alone (the start's read and link request only).
        assert.deepEqual(p.store.calls, [{ op: 'read' }, { op: 'link' }]);
        assert.ok(!p.store.token);
      }));
  }
});
