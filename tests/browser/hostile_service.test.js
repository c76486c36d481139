'use strict';
// A hostile or broken wallet service: for each of the page's nine operations,
// answers that are HTML, empty, null, of the wrong shape, with numbers as
// text, with non-finite and negative amounts, with megabyte texts, and with
// markup in every field. Each case walks the screens that use the answer and
// then the whole wallet; the page must keep working, raise no uncaught error
// and run no script of the service's.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const MARKUP = `<img src=x onerror="window.__pwned=1">"'<script>window.__pwned=2</script>&amp;<i class="pwned">`;
const HUGE = 'x'.repeat(1 << 20);
const ADDRESS = '4' + 'A'.repeat(94);
// JSON number texts that parse to non-finite or negative numbers, and texts
// that name them.
const ODD_NUMBERS = ['1e999', '-1e999', '-5', '"NaN"', '"Infinity"', '"-Infinity"'];

// The nine operations: path, method and a typical answer, whose fields are
// numbers or texts. A list answer is a list of such records. Onboarding
// answers start from a real wallet's, so that the typical answer signs in.
const OPS = {
  create: { method: 'POST', path: '/api/auth/create', real: true,
    record: { token: 't', wallet_id: 't', seed: 't' } },
  restore: { method: 'POST', path: '/api/auth/restore', real: true,
    record: { token: 't', wallet_id: 't' } },
  balance: { method: 'GET', path: '/api/wallet/balance',
    record: { balance: 12.5, unlocked: 10.25, pending: 2.25, price_usd: 152.37, balance_usd: 1904.63, estimated_fee: 0.00012 } },
  address: { method: 'GET', path: '/api/wallet/address', record: { address: ADDRESS } },
  transactions: { method: 'GET', path: '/api/wallet/transactions', list: true,
    record: { txid: 'ab12', type: 'swap', amount: 1.5, status: 'confirmed', created_at: '2026-03-05T12:00:00',
      swap_from_amount: 0.1, swap_from_currency: 'BTC' } },
  generateAddress: { method: 'POST', path: '/api/wallet/generate-address', record: { address: ADDRESS } },
  send: { method: 'POST', path: '/api/wallet/send', record: { amount: 1, fee: 0.00048, txid: 'cd34', status: 'pending' } },
  swapCoins: { method: 'GET', path: '/api/swap/coins', list: true, record: { sym: 'BTC', rate: 640.12 } },
  swapCreate: { method: 'POST', path: '/api/swap/create', record: { deposit_address: 'bc1qexample', to_amount: 63.75 } },
};

// How the answers reach the screens: the operations each walk answers
// hostilely, and the walk. Together they cover all nine.
const WALKS = [
  { name: 'wallet data (balance, address, transactions, swap coins)',
    ops: ['balance', 'address', 'transactions', 'swapCoins'], walk: walkWallet },
  { name: 'generated address, send and swap', ops: ['generateAddress', 'send', 'swapCreate'],
    before: [f.always('/api/wallet/address', { address: '' })], walk: walkActions },
  { name: 'create', ops: ['create'], walk: walkCreate },
  { name: 'restore', ops: ['restore'], walk: walkRestore },
];

/** Each field of a record replaced by `value(kind of field, index)`. */
function mapFields(record, value) {
  return Object.fromEntries(Object.entries(record).map(([k, v], i) => [k, value(typeof v === 'number' ? 'n' : 't', i, v)]));
}

// The hostile answers, each as a rule body ({json} or {raw}) for an operation
// whose typical record is `rec`.
const KINDS = [
  ['HTML', () => ({ raw: '<!DOCTYPE html><html><body><h1>Bad gateway</h1><script>window.__pwned=3</script></body></html>' })],
  ['empty', () => ({ raw: '' })],
  ['null', () => ({ json: null })],
  ['wrong shape', (op, rec) => ({ json: op.list ? rec : [rec, rec] })],
  ['numbers as text', (op, rec) => wrap(op, mapFields(rec, (k, i, v) => (k === 'n' ? String(v) : v)))],
  ['non-finite and negative amounts', (op, rec) => {
    const fields = Object.entries(rec).map(([k, v], i) =>
      `${JSON.stringify(k)}:${typeof v === 'number' ? ODD_NUMBERS[i % ODD_NUMBERS.length] : JSON.stringify(v)}`);
    const text = `{${fields.join(',')}}`;
    return { raw: op.list ? `[${text},${text}]` : text };
  }],
  // The token stays as it was: the page sends it back in a header, and the
  // browser itself takes seconds to fail a megabyte header.
  ['megabyte texts', (op, rec) => wrap(op, mapFields(rec, (k, i, v) => (v === rec.token ? v : HUGE)))],
  ['markup in every field', (op, rec) => wrap(op, mapFields(rec, () => MARKUP))],
  // Members that would decide how a value turns into text or a number.
  ['objects where texts and numbers are expected',
    (op, rec) => wrap(op, mapFields(rec, () => ({ toString: 'x', valueOf: 'x' })))],
];

function wrap(op, record) {
  return { json: op.list ? [record] : record };
}

// ---- Driving the screens ---------------------------------------------------

const TITLES = {
  Wallet: 'Wallet', Send: 'Send XMR', Receive: 'Receive XMR', Swap: 'Swap \u2192 XMR',
  History: 'Transaction History', Settings: 'Settings',
};

/** Visits every page of the wallet, using the controls that read service data. */
async function tour(page) {
  for (const [label, title] of Object.entries(TITLES)) {
    await f.goTo(page, label);
    assert.equal(await f.text(page, '#content .pg-title'), title, label);
    if (label === 'Send') {
      await f.press(page, 'MAX');
      await page.locator('.pri-btn', { hasText: 'Fast' }).click();
    } else if (label === 'Swap') {
      if (await page.locator('.coin-item').count()) await page.locator('.coin-item').first().click();
      await page.fill('#sw-amt', '0.1');
    } else if (label === 'Receive') {
      await page.locator('#recv-addr').click();
    }
  }
}

/** Waits until one of the selectors is on the page; gives its index. */
async function oneOf(page, selectors) {
  const any = selectors.map((s) => page.locator(s)).reduce((a, b) => a.or(b));
  await any.first().waitFor({ timeout: f.SETTLE_MS });
  for (const [i, s] of selectors.entries()) if (await page.locator(s).count()) return i;
  return -1;
}

const SHOWN_ERROR = (id) => `#${id}.error.show`;

async function walkWallet(rules) {
  await f.withWallet(env, { rules }, async ({ page }) => {
    await tour(page);
    await page.evaluate(() => refresh());
    await f.goTo(page, 'Wallet');
  });
}

async function walkActions(rules) {
  await f.withWallet(env, { rules }, async ({ page }) => {
    await tour(page);
    await f.goTo(page, 'Send');
    await page.fill('#s-addr', ADDRESS);
    await page.fill('#s-amt', '1');
    await f.press(page, 'Send');
    await oneOf(page, ['.pg-title:text-is("Sent!")', SHOWN_ERROR('s-err')]);
    await f.goTo(page, 'Swap');
    await page.fill('#sw-amt', '0.1');
    await f.press(page, 'Get Deposit Address');
    if (await oneOf(page, ['#swap-addr', SHOWN_ERROR('sw-err')]) === 0) await page.locator('#swap-addr').click();
    await f.goTo(page, 'Wallet');
  });
}

/** After create or restore: whichever screen came, it must work. */
async function afterOnboarding(page, errorId) {
  const screen = await oneOf(page, ['.seed-grid', '#nav .nav-item.active', SHOWN_ERROR(errorId), '.welcome-box']);
  if (screen === 0) {
    await f.press(page, 'I Saved My Seed \u2192');
    await page.locator('.verify-inputs').waitFor({ timeout: f.SETTLE_MS });
    await f.press(page, '\u2190 Show Seed');
    await page.locator('.seed-grid').waitFor({ timeout: f.SETTLE_MS });
  } else if (screen === 1) {
    // Entered with whatever token came: the wallet works or the session ends.
    const inWallet = await oneOf(page, ['#content .bal-total', '.welcome-box']);
    if (inWallet === 0 && await page.locator('#sidebar').isVisible()) await tour(page).catch(async (e) => {
      // The session may end while touring (the token was refused): then welcome.
      if (!(await page.locator('.welcome-box').count())) throw e;
    });
  } else if (screen === 2) {
    assert.notEqual(await f.text(page, `#${errorId}`), '');
  }
}

async function walkCreate(rules) {
  await f.withWelcome(env, async ({ page }) => {
    await env.svc.rules(rules);
    await f.press(page, 'Create New Wallet');
    await page.fill('#c-pw1', 'password123');
    await page.fill('#c-pw2', 'password123');
    await f.press(page, 'Generate Wallet');
    await afterOnboarding(page, 'c-err');
  });
}

async function walkRestore(rules) {
  const w = await env.svc.createWallet('password123');
  await f.withWelcome(env, async ({ page }) => {
    await env.svc.rules(rules);
    await f.press(page, 'Restore from Seed');
    await page.fill('#r-seed', w.seed);
    await page.fill('#r-pw', 'password123');
    await f.press(page, 'Restore');
    await afterOnboarding(page, 'r-err');
  });
}

// ---- The matrix ---------------------------------------------------------------

/** Every page opened in this file reports its uncaught errors and script runs here. */
const problems = [];
{
  const open = env.withPage;
  env.withPage = (options, fn) => open(options, async (p) => {
    p.page.on('pageerror', (e) => problems.push(`uncaught: ${String(e.message).slice(0, 200)}`));
    p.page.on('dialog', (d) => {
      problems.push(`dialog: ${d.message().slice(0, 200)}`);
      d.dismiss().catch(() => {});
    });
    try {
      return await fn(p);
    } finally {
      const pwned = await p.page.evaluate(() => window.__pwned).catch(() => undefined);
      if (pwned !== undefined) problems.push(`service script ran: ${pwned}`);
      const injected = await p.page.evaluate(() =>
        document.querySelectorAll('script').length - 1 + document.querySelectorAll('img[src="x"], .pwned').length)
        .catch(() => 0);
      if (injected > 0) problems.push(`service markup became ${injected} element(s)`);
    }
  });
}

for (const [kind, make] of KINDS) {
  describe(`answers ${kind}`, () => {
    for (const w of WALKS) {
      test(w.name, async () => {
        problems.length = 0;
        const rules = [...(w.before || [])];
        for (const name of w.ops) {
          const op = OPS[name];
          let rec = op.record;
          if (op.real) {
            const real = await env.svc.createWallet('password123');
            rec = Object.fromEntries(Object.keys(op.record).map((k) => [k, String(real[k])]));
          }
          rules.push({ method: op.method, path: op.path, times: null, ...make(op, rec) });
        }
        await w.walk(rules);
        assert.deepEqual(problems, []);
      });
    }
  });
}
