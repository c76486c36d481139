// @ts-check
'use strict';
// What the wallet shows against what the chain holds, through kestran-service
// on a copy of the shared local chain: pending is what is on its way (not
// one's own change), a payment to oneself is one row with its fee, the rows
// add up to the balance, funds in another account are counted, and a restore
// from a height above, at and below the first receipt, from a month, or from
// 24 words or ideographic spaces finds what can be found and never shows a
// wrapped amount; a failed restore leaves no file; a seed used in two
// sessions that spend the same coins is told in words. One service serves
// every case, in order; each wait is bounded.
//
// Run: node --test tests/service/history.test.js

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const chain = require('./local_chain');
const { client, waitFor, REQUEST_MS, FUNDED_MS, PASSWORD } = require('./service_client');

const START_MS = 5 * 60 * 1000;
const SETTLED_MS = 5 * 60 * 1000;
const POOL_MS = 90 * 1000;  // a wallet looks at the pool every 20 s or so

/** @type {import('./local_chain').Service | null} */
let service = null;
/** @type {{ state: string, dir: string, remove: () => void } | null} */
let copy = null;
const { api, createWallet, balanceOf, waitUnlocked, transactions } =
  client(() => (service ? service.base : ''));

before(async () => {
  copy = await chain.copyChain();
  service = await chain.startService(copy.state, { timeoutMs: START_MS });
}, { timeout: 20 * 60 * 1000 });

after(async () => {
  if (service) await service.stop();
  if (copy) copy.remove();
}, { timeout: 3 * 60 * 1000 });

const atomic = (/** @type {string} */ xmr) => {
  const negative = xmr.startsWith('-');
  const [whole, fraction = ''] = xmr.replace('-', '').split('.');
  const v = BigInt(whole) * 10n ** 12n + BigInt((fraction + '0'.repeat(12)).slice(0, 12));
  return negative ? -v : v;
};

/** @param {any} from @param {string} address @param {string} amount */
async function pay(from, address, amount, priority = 'low') {
  const sent = await api('POST', '/api/wallet/send', { address, amount, priority }, from.token,
    { 'Idempotency-Key': require('node:crypto').randomBytes(16).toString('hex') });
  assert.equal(sent.status, 200, JSON.stringify(sent.body));
  return sent.body;
}

/** Waits until the wallet has scanned up to the chain and gives its balance. */
async function caughtUp(/** @type {string} */ token) {
  return waitFor('the wallet caught up', SETTLED_MS, async () => {
    const b = await balanceOf(token);
    return b.height !== undefined && b.daemon_height !== undefined && b.height + 1 >= b.daemon_height
      ? b : undefined;
  });
}

/** Every row's amount is a plain, non-negative figure below all the Monero there is. */
function assertNoWrappedAmount(/** @type {any[]} */ rows, /** @type {string} */ what) {
  for (const row of rows) {
    assert.match(row.amount, /^\d+(\.\d+)?$/, `${what}: ${JSON.stringify(row)}`);
    assert.ok(atomic(row.amount) < atomic('18400000'), `${what}: ${JSON.stringify(row)}`);
  }
}

/** A free loopback port. */
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => resolve(typeof address === 'object' && address ? address.port : 0));
    });
    server.on('error', reject);
  });
}

/**
 * The address of account 1 of the wallet of `seed`, made by Monero's own
 * wallet RPC offline (no daemon: an account's address comes from the keys).
 * @param {string} seed
 */
async function accountOneAddress(seed) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestran-account-'));
  const port = await freePort();
  const rpc = spawn('monero-wallet-rpc', ['--offline', '--wallet-dir', dir, '--rpc-bind-ip', '127.0.0.1',
    '--rpc-bind-port', String(port), '--disable-rpc-login', '--non-interactive', '--no-dns',
    '--log-file', path.join(dir, 'rpc.log')], { stdio: 'ignore' });
  const call = async (/** @type {string} */ method, /** @type {object} */ params) => {
    const r = await fetch(`http://127.0.0.1:${port}/json_rpc`, {
      method: 'POST', body: JSON.stringify({ jsonrpc: '2.0', id: '0', method, params }),
      signal: AbortSignal.timeout(60000),
    });
    const json = await r.json();
    if (json.error) throw new Error(`${method}: ${json.error.message}`);
    return json.result;
  };
  try {
    await waitFor('Monero\'s wallet RPC', 60000, async () => {
      try {
        return await call('get_version', {});
      } catch {
        return undefined;
      }
    });
    await call('restore_deterministic_wallet',
      { filename: 'w', seed, password: '', restore_height: 0, language: 'English' });
    const account = await call('create_account', { label: 'savings' });
    assert.equal(account.account_index, 1);
    return account.address;
  } finally {
    rpc.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** @type {Record<string, any>} */
const w = {};

test('wallets, funded', { timeout: FUNDED_MS + 4 * REQUEST_MS }, async () => {
  w.a = await createWallet();
  w.b = await createWallet();
  await Promise.all([w.a, w.b].map((x) => waitUnlocked(x.token, '10')));
});

test('pending is what is on its way, never one\'s own change', { timeout: 2 * SETTLED_MS + POOL_MS + 4 * REQUEST_MS }, async () => {
  // A payment to a: pending at once (in the pool), then locked, then spendable.
  const incoming = await pay(w.b, w.a.address, '1.25');
  const inPool = await waitFor('the incoming payment as pending', POOL_MS, async () => {
    const b = await balanceOf(w.a.token);
    return b.pending === '1.25' ? b : undefined;
  });
  assert.equal(inPool.unlocked, '10');
  const locked = await waitFor('the receipt mined and locked', SETTLED_MS, async () => {
    const row = (await transactions(w.a.token)).find((t) => t.txid === incoming.txid);
    return row && row.status === 'confirmed' ? row : undefined;
  });
  assert.equal(locked.type, 'receive');
  // Mined, it stays pending (locked) until ten blocks have passed; a slow
  // look may come after that.
  if (locked.confirmations < 10) assert.equal(locked.locked, true, JSON.stringify(locked));
  const mined = await balanceOf(w.a.token);
  assert.equal(mined.pending, mined.unlocked === '10' ? '1.25' : '0', JSON.stringify(mined));
  await waitUnlocked(w.a.token, '11.25', SETTLED_MS);
  assert.equal((await balanceOf(w.a.token)).pending, '0');
  const spendable = (await transactions(w.a.token)).find((t) => t.txid === incoming.txid);
  assert.equal(spendable.locked, undefined);

  // a pays: its change is locked, and not pending.
  const out = await pay(w.a, w.b.address, '0.5');
  const afterPaying = await balanceOf(w.a.token);
  assert.equal(afterPaying.pending, '0');
  assert.ok(atomic(afterPaying.balance) > atomic(afterPaying.unlocked));
  await waitFor('a\'s payment mined', SETTLED_MS, async () => {
    const row = (await transactions(w.a.token)).find((t) => t.txid === out.txid);
    return row && row.status === 'confirmed' ? row : undefined;
  });
  assert.equal((await balanceOf(w.a.token)).pending, '0');
});

test('a payment to oneself is one row with its fee, and the rows add up', { timeout: 2 * SETTLED_MS + 4 * REQUEST_MS }, async () => {
  await waitUnlocked(w.a.token, (b) => b.pending === '0' && b.balance === b.unlocked, SETTLED_MS);
  const self = await pay(w.a, w.a.address, '2');
  const row = await waitFor('the payment to oneself mined', SETTLED_MS, async () => {
    const r = (await transactions(w.a.token)).filter((t) => t.txid === self.txid);
    assert.ok(r.length <= 1, 'one row per transaction');
    return r.length === 1 && r[0].status === 'confirmed' ? r[0] : undefined;
  });
  assert.equal(row.type, 'self');
  assert.equal(row.fee, self.fee);
  const balance = await waitUnlocked(w.a.token, (b) => b.pending === '0' && b.balance === b.unlocked, SETTLED_MS);
  const rows = await transactions(w.a.token);
  assertNoWrappedAmount(rows, 'a');
  let sum = 0n;
  for (const t of rows) {
    if (t.status === 'failed') continue;
    if (t.type === 'receive') sum += atomic(t.amount);
    else if (t.type === 'self') sum -= atomic(t.fee);
    else sum -= atomic(t.amount) + atomic(t.fee);
  }
  assert.equal(sum, atomic(balance.balance), JSON.stringify(rows));
});

test('funds in another account are counted', { timeout: 2 * SETTLED_MS + 4 * REQUEST_MS }, async () => {
  const address = await accountOneAddress(w.a.seed);
  assert.notEqual(address, w.a.address);
  await waitUnlocked(w.b.token, (b) => b.pending === '0' && atomic(b.unlocked) > atomic('2'), SETTLED_MS);
  await pay(w.b, address, '1.5');
  const b = await waitFor('the other account\'s funds', SETTLED_MS, async () => {
    const x = await balanceOf(w.a.token);
    return x.other_accounts === '1.5' ? x : undefined;
  });
  // Account 0's figures are unchanged by it.
  assert.equal(b.balance, (await balanceOf(w.a.token)).balance);
});

test('a restore from any start never shows a wrapped amount', { timeout: 6 * SETTLED_MS + 12 * REQUEST_MS }, async () => {
  const rows = await transactions(w.a.token);
  const first = rows.filter((t) => t.type === 'receive' && t.height > 0).map((t) => t.height)
    .reduce((x, y) => Math.min(x, y));
  const original = await balanceOf(w.a.token);
  const seed24 = w.a.seed.split(' ').slice(0, 24).join(' ');
  /** @type {Array<[string, object, boolean]>} name, request members, whether the balance can be right */
  const cases = [
    ['above the first receipt', { seed: w.a.seed, restore_height: first + 1 }, false],
    ['at the first receipt', { seed: w.a.seed, restore_height: first }, true],
    ['below the first receipt', { seed: w.a.seed, restore_height: first - 1 }, true],
    ['from this month', { seed: w.a.seed, restore_date: new Date().toISOString().slice(0, 7) }, true],
    ['from the first block, 24 words', { seed: seed24 }, true],
    ['ideographic spaces', { seed: w.a.seed.split(' ').join('\u3000') }, true],
  ];
  const figures = [];
  for (const [name, members, right] of cases) {
    const started = Date.now();
    const restored = await api('POST', '/api/auth/restore', { ...members, password: PASSWORD });
    assert.equal(restored.status, 200, `${name}: ${JSON.stringify(restored.body)}`);
    assert.equal(restored.body.address, w.a.address, name);
    const b = await caughtUp(restored.body.token);
    const list = await transactions(restored.body.token);
    assertNoWrappedAmount(list, name);
    for (const figure of [b.balance, b.unlocked, b.pending]) assert.match(figure, /^\d+(\.\d+)?$/, name);
    if (right) assert.equal(b.balance, original.balance, name);
    figures.push({ name, balance: b.balance, rows: list.length, seconds: (Date.now() - started) / 1000 });
  }
  console.table(figures);
});

test('a restore that fails leaves no file behind', { timeout: 2 * REQUEST_MS }, async () => {
  if (!copy) throw new Error('no chain');
  const wallets = path.join(copy.state, 'wallets');
  const before = fs.readdirSync(wallets).sort();
  const words = w.a.seed.split(' ');
  // A wrong checksum word: Monero refuses the seed.
  words[24] = words[24] === words[0] ? words[1] : words[0];
  const refused = await api('POST', '/api/auth/restore', { seed: words.join(' '), password: PASSWORD });
  assert.equal(refused.status, 400, JSON.stringify(refused.body));
  assert.deepEqual(fs.readdirSync(wallets).sort(), before);
});

test('the same seed in two sessions spending the same coins is told in words', { timeout: 2 * SETTLED_MS + 4 * REQUEST_MS }, async () => {
  // b's only spendable output, spent by b and by a second copy of b at once.
  const copyOfB = await api('POST', '/api/auth/restore', { seed: w.b.seed, password: PASSWORD });
  assert.equal(copyOfB.status, 200);
  const twin = { token: copyOfB.body.token };
  const before = await waitUnlocked(w.b.token, (x) => x.pending === '0' && x.balance === x.unlocked, SETTLED_MS);
  await caughtUp(twin.token);
  const amount = (Number(before.unlocked) / 2 + 0.1).toFixed(4);  // needs the largest output
  const [first, second] = await Promise.all([
    api('POST', '/api/wallet/send', { address: w.a.address, amount, priority: 'low' }, w.b.token),
    new Promise((r) => setTimeout(r, 300)).then(() =>
      api('POST', '/api/wallet/send', { address: w.a.address, amount, priority: 'low' }, twin.token)),
  ]);
  const answers = [first, second];
  const paid = answers.filter((x) => x.status === 200);
  const refused = answers.filter((x) => x.status !== 200);
  console.log(answers.map((x) => `${x.status} ${x.body.error || x.body.txid}`).join('\n'));
  console.log((service ? service.output() : '').split('\n').filter((l) => /Monero/.test(l)).join('\n'));
  assert.equal(paid.length, 1, 'one of the two copies pays');
  assert.equal(refused[0].status, 422);
  assert.equal(refused[0].body.outcome, 'not_sent');
  assert.match(refused[0].body.error,
    /^(Some of this money was already spent by another copy of this wallet|Not enough unlocked money)/);
});
