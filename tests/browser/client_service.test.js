'use strict';
// The service client as the served page runs it: what goes on the wire, the
// one user-facing message for each kind of failure in each form that sends a
// request, the end of a session on 401, and how a balance answer becomes the
// balance the pages show.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const f = require('./page_helpers');

const env = f.useEnvironment();

test('requests carry the JSON type, the token only when held, and bodies only on POST', async () => {
  const w = await env.svc.createWallet('password123');
  await env.svc.clearRequests();
  await f.withPage(env, {}, async (p) => {
    const { page } = p;
    await page.getByRole('button', { name: 'Restore from Seed' }).click();
    await page.fill('#r-seed', w.seed);
    await page.fill('#r-pw', 'new password');
    await page.getByRole('button', { name: 'Restore', exact: true }).click();
    await page.locator('#content .bal-total').waitFor();

    const token = p.store.token;
    assert.ok(token, 'the restored session is saved');
    const log = await f.apiLog(env.svc);
    const expected = [
      ['POST', '/api/auth/restore', null, { seed: w.seed, password: 'new password' }],
      ['GET', '/api/wallet/balance', `Bearer ${token}`, null],
      ['GET', '/api/wallet/address', `Bearer ${token}`, null],
      ['GET', '/api/wallet/transactions?limit=20', `Bearer ${token}`, null],
      ['GET', '/api/swap/coins', `Bearer ${token}`, null],
    ];
    assert.equal(log.length, expected.length, JSON.stringify(log.map((r) => r.path)));
    for (const [method, path, auth, body] of expected) {
      const r = log.find((x) => x.method === method && x.path === path);
      assert.ok(r, `${method} ${path} was sent`);
      assert.equal(r.headers['content-type'], 'application/json', path);
      assert.equal(r.headers.authorization, auth === null ? undefined : auth, path);
      assert.deepEqual(r.body === null ? null : JSON.parse(r.body), body, path);
      assert.equal(r.headers.cookie, undefined, path);
    }
  });
});

test('create goes out without a token and with the password exactly as typed', async () => {
  await f.withPage(env, {}, async ({ page }) => {
    await page.getByRole('button', { name: 'Create New Wallet' }).click();
    await page.fill('#c-pw1', ' pass word ');
    await page.fill('#c-pw2', ' pass word ');
    await page.getByRole('button', { name: 'Generate Wallet' }).click();
    await page.locator('.seed-grid').waitFor();
    const [r] = await f.apiLog(env.svc);
    assert.equal(r.path, '/api/auth/create');
    assert.equal(r.headers.authorization, undefined);
    assert.equal(r.headers['content-type'], 'application/json');
    assert.deepEqual(JSON.parse(r.body), { password: ' pass word ' });
  });
});

// Each failure of the service client and the one message it gives. A failure
// after which the service may have acted (no answer, or 5xx) adds the form's
// warning where the request moves money.
const FAILURES = [
  ['500 with an error text', { status: 500, json: { error: 'Wallet <b>busy</b> & "down"' } }, 'Wallet <b>busy</b> & "down"'],
  ['500 without an error', { status: 500, json: { reason: 'x' } }, 'Request failed'],
  ['500 with an empty error', { status: 500, json: { error: '' } }, 'Request failed'],
  ['400 with an error text', { status: 400, json: { error: 'Destination <refused> & "weak"' } }, 'Destination <refused> & "weak"'],
  ['422 with an error text', { status: 422, json: { error: 'Amount below minimum' } }, 'Amount below minimum'],
  ['200 with an empty body', { status: 200, raw: '' }, 'Server error (200)'],
  ['201 with a body that is not JSON', { status: 201, raw: 'created' }, 'Server error (201)'],
  ['502 with an HTML page', { status: 502, raw: '<html><body>Bad Gateway</body></html>' }, 'Server error (502)'],
  ['500 with a body that is not JSON', { status: 500, raw: 'oops' }, 'Server error (500)'],
  ['no connection', 'abort', 'Connection failed. Check internet.'],
];

// The forms that send a request, each with a field that must keep what was
// typed and the warning added when the service may have acted.
const forms = f.filledForms(env);
const FORMS = [
  { ...forms.create, kept: ['#c-pw1', 'password123'] },
  { ...forms.send, kept: ['#s-addr', f.address(95)],
    unsure: 'We don\u2019t know yet whether this payment went through. It may still arrive. ' +
      'Press Send again to check \u2014 it will not pay twice.' },
  { ...forms.swap, kept: ['#sw-amt', '0.1'],
    unsure: 'The swap may have been created: check your transactions before trying again.' },
];

for (const form of FORMS) {
  test(`each failed ${form.name} request shows its one message in the form, as plain text`, () =>
    form.open(async ({ page }) => {
      const api = f.h.settings.apiBase + '/**';
      const errLine = `#${form.err}`;
      for (const [name, rule, message] of FAILURES) {
        if (rule === 'abort') await page.route(api, (r) => r.abort('connectionrefused'));
        else await env.svc.rules([{ method: 'POST', path: form.path, ...rule }]);
        const mayHaveActed = rule === 'abort' || rule.status >= 500;
        const want = form.unsure && mayHaveActed ? `${message} ${form.unsure}` : message;
        // Blank the line so that a repeated message cannot pass unseen.
        await page.$eval(errLine, (e) => { e.textContent = ''; });
        await f.press(page, form.button);
        await page.waitForFunction((sel) => document.querySelector(sel).textContent !== '', errLine);
        const line = await page.$eval(errLine, (e) => ({ cls: e.className, text: e.textContent, tags: e.children.length }));
        assert.deepEqual(line, { cls: 'error show', text: want, tags: 0 }, name);
        const [field, typed] = form.kept;
        assert.equal(await page.locator(field).inputValue(), typed, `${name}: the form stays`);
        if (rule === 'abort') await page.unroute(api);
      }
      if (form.name === 'create') {
        assert.equal(await page.evaluate(() => ClientState.session), null, 'a failed create saves nothing');
      }
    }));
}

test('a 401 ends the session whatever its body, keeping only the wallet id', async () => {
  await f.withWallet(env, {}, async (p) => {
    const { page } = p;
    // A token left over under k_token must go as well.
    await page.evaluate(() => localStorage.setItem('k_token', 'old'));
    await env.svc.rules([{ path: '/api/wallet/balance', status: 401, json: { error: 'Token expired' }, times: null }]);
    const message = await page.evaluate(() => api('GET', '/api/wallet/balance').then(() => 'ok', (e) => e.message));
    assert.equal(message, 'Session expired');
    const state = await page.evaluate(() => ({
      session: ClientState.session,
      sidebar: document.getElementById('sidebar').style.display,
      welcome: !!document.querySelector('#content .welcome'),
      kToken: localStorage.getItem('k_token'),
      kWid: localStorage.getItem('k_wid'),
    }));
    assert.deepEqual(state, { session: null, sidebar: 'none', welcome: true, kToken: null, kWid: state.kWid });
    assert.ok(state.kWid, 'k_wid is kept');
    await f.waitUntil(() => p.store.token === null, 'the token removed');
    assert.deepEqual(p.store.calls.at(-1), { op: 'remove' });

    // The periodic refresh has stopped; a refresh by hand sends nothing now.
    await env.svc.clearRequests();
    await page.evaluate(() => refresh());
    assert.deepEqual(await f.apiLog(env.svc), []);
  });
});

// Balance answers in the order given; each row says the balance that must
// result. A member missing from an answer takes its default, never the
// earlier value, which the fee rows after a non-default fee check.
const BALANCES = [
  [{ balance: '12.5', unlocked: ' 3 ', pending: '0', price_usd: 150.5, balance_usd: '1881.25', estimated_fee: 0.0002 },
    { total: 12.5, unlocked: 3, pending: 0, price: 150.5, usd: 1881.25, fee: 0.0002, fees: null }],
  [{ balance: '0', unlocked: null, pending: -1.5, price_usd: 0, balance_usd: false },
    { total: 0, unlocked: 0, pending: -1.5, price: 0, usd: 0, fee: 0.0001, fees: null }],
  // Decimal text is read as its number; without a price, price and dollar value are unknown (null), not 0.
  [{ balance: -2, estimated_fee: '0.0003' }, { total: -2, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0003, fees: null }],
  [{ balance: 1, estimated_fee: 0 }, { total: 1, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0001, fees: null }],
  [{ balance: 0 }, { total: 0, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0001, fees: null }],
  [{ balance: 1, price_usd: '0x10', estimated_fee: '0x10' }, { total: 1, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0001, fees: null }],
  // Fees per priority, as text or numbers; one missing, not above 0 or not a
  // figure leaves none, and the pages scale the estimate.
  [{ balance: 1, fees: { low: '0.00003', medium: 0.00012, high: '0.0009' } },
    { total: 1, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0001, fees: { low: 0.00003, medium: 0.00012, high: 0.0009 } }],
  ...[{ low: 1, medium: 2 }, { low: 0, medium: 2, high: 3 }, { low: '0x10', medium: 2, high: 3 }, 'cheap', null].map((fees) =>
    [{ balance: 1, fees }, { total: 1, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0001, fees: null }]),
  // The send-all fees are read as the fees are; other accounts as a figure
  // (none below 0); heights only as whole numbers of 0 or more.
  [{ balance: 1, send_all_fees: { low: '0.0002', medium: 0.0008, high: '0.004' }, other_accounts: '2.5', height: 3000000, daemon_height: 3280000 },
    { total: 1, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0001, fees: null,
      sendAllFees: { low: 0.0002, medium: 0.0008, high: 0.004 }, otherAccounts: 2.5, height: 3000000, daemonHeight: 3280000 }],
  [{ balance: 1, send_all_fees: { low: '0.0002', medium: 0.0008 }, other_accounts: -1, height: '3000000', daemon_height: 1.5 },
    { total: 1, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0001, fees: null }],
  [{ balance: 1, other_accounts: 'much', height: -1, daemon_height: 0 },
    { total: 1, unlocked: 0, pending: 0, price: null, usd: null, fee: 0.0001, fees: null, daemonHeight: 0 }],
].map(([answer, bal]) => [answer, { sendAllFees: null, otherAccounts: 0, height: null, daemonHeight: null, ...bal }]);

test('balance answers map to the balance, and a failed one keeps the whole earlier balance', async () => {
  await f.withWallet(env, {}, async ({ page }) => {
    const refreshWith = async (rule) => {
      await env.svc.rules([{ method: 'GET', path: '/api/wallet/balance', ...rule }]);
      await page.evaluate(() => refresh());
      return page.evaluate(() => ClientState.session.bal);
    };
    for (const [answer, bal] of BALANCES) {
      assert.deepEqual(await refreshWith({ json: answer }), bal, JSON.stringify(answer));
    }
    const held = await refreshWith({ json: BALANCES[0][0] });
    for (const rule of [{ status: 500, json: { error: 'x' } }, { status: 200, raw: '' }]) {
      assert.deepEqual(await refreshWith(rule), held, JSON.stringify(rule));
    }
    assert.equal(await page.locator('#sidebar-bal').innerText(), '12.5000 XMR\n$1881.25');
  });
});

test('amounts round as the exact stored number does, ties away from zero', async () => {
  await f.withWallet(env, {}, async ({ page }) => {
    // 2.00045 is stored just below the tie, 0.125 exactly on it.
    await env.svc.rules([{ path: '/api/wallet/balance', json: { balance: 2.00045, balance_usd: 0.125, price_usd: 2.675 } }]);
    await page.evaluate(() => refresh());
    assert.equal(await page.locator('#sidebar-bal .amt').innerText(), '2.0004 XMR');
    assert.equal(await page.locator('#sidebar-bal .usd').innerText(), '$0.13');
    assert.equal(await page.locator('.bal-mini .v').nth(1).innerText(), '$2.67');
  });
});
