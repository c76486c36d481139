// @ts-check
'use strict';
// kestran-service against the real Monero daemon and wallet RPC on a copy of
// the shared local chain (local_chain.js; its first start is checked where it
// is made): every operation and error answer, two wallets at once without
// crossing, a restore that finds the same wallet, and a restart that keeps
// the chain and the sessions. One service (one chain) serves every case, in
// order; each wait is bounded.
//
// Run: node --test tests/service/service.test.js (KESTRAN_SERVICE names the
// program; default build/kestran-service).

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');

const chain = require('./local_chain');

const { client, waitFor, REQUEST_MS, FUNDED_MS, PASSWORD } = require('./service_client');

const RESTART_MS = 5 * 60 * 1000;
const CONFIRMED_MS = 5 * 60 * 1000;

/** @type {import('./local_chain').Service | null} */
let service = null;
let base = '';
/** @type {{ state: string, remove: () => void } | null} */
let copy = null;
const { api, createWallet, balanceOf, waitUnlocked } = client(() => base);

/** Starts the service on the test's copy of the chain, on a free port. */
async function startService(timeoutMs) {
  if (!copy) throw new Error('no chain');
  service = await chain.startService(copy.state, { flags: ['--price-usd', '150.25'], timeoutMs });
  return service.base;
}

async function stopService() {
  const s = service;
  service = null;
  if (s) await s.stop();
}

before(async () => {
  copy = await chain.copyChain();
  base = await startService(RESTART_MS);
}, { timeout: 20 * 60 * 1000 });

after(async () => {
  await stopService();
  if (copy) copy.remove();
}, { timeout: 2 * 60 * 1000 });

/** @type {Record<string, any>} */
const wallets = {};

test('create gives a seed, a token and start coins', { timeout: FUNDED_MS + 60000 }, async () => {
  const started = Date.now();
  wallets.a = await createWallet();
  console.log(`create: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  assert.match(wallets.a.token, /^[0-9a-f]{64}$/);
  assert.ok(String(wallets.a.wallet_id).length > 0);
  const words = wallets.a.seed.split(' ');
  assert.equal(words.length, 25);
  for (const w of words) assert.match(w, /^[a-z]+$/);
  assert.equal(wallets.a.address.length, 95);
  const funded = await waitUnlocked(wallets.a.token, '10');
  assert.equal(funded.balance, '10');
  assert.equal(funded.pending, '0');
  assert.ok(Number(funded.estimated_fee) > 0);
  assert.equal(funded.price_usd, 150.25);
  assert.equal(funded.balance_usd, '1502.50');
  const history = await api('GET', '/api/wallet/transactions?limit=20', null, wallets.a.token);
  assert.equal(history.status, 200);
  assert.equal(history.body[0].type, 'receive');
  assert.equal(history.body[0].amount, '10');
  assert.equal(history.body[0].status, 'confirmed');
  assert.ok(!Number.isNaN(Date.parse(history.body[0].created_at)));
});

test('the error answers', { timeout: 5 * REQUEST_MS }, async () => {
  const token = wallets.a.token;
  const a = wallets.a.address;
  // One changed character breaks the address's checksum.
  const typo = a.slice(0, 40) + (a[40] === 'A' ? 'B' : 'A') + a.slice(41);
  /** @type {Array<[object, number, string | RegExp]>} */
  const cases = [
    [{ address: typo, amount: '1', priority: 'low' }, 400, 'Invalid address'],
    [{ address: a, amount: '10.000000000001', priority: 'low' }, 422,
      /^Not enough unlocked money for this amount and its fee \(about 0\.\d+ XMR\)\.$/],
    [{ address: a, amount: '1', priority: 'urgent' }, 400, 'The priority must be low, medium or high'],
    [{ address: a, amount: '1e3', priority: 'low' }, 400,
      'The amount must be a plain decimal number, such as 0.25'],
    [{ address: a, amount: 1, priority: 'low' }, 400, 'The request needs "amount" as text'],
  ];
  for (const [body, status, error] of cases) {
    const answer = await api('POST', '/api/wallet/send', body, token);
    assert.equal(answer.status, status, JSON.stringify(body));
    if (error instanceof RegExp) assert.match(answer.body.error, error);
    else assert.equal(answer.body.error, error);
  }
  assert.equal((await api('GET', '/api/wallet/balance', null, 'f'.repeat(64))).status, 401);
  assert.equal((await api('GET', '/api/wallet/balance')).status, 401);
  const coins = await api('GET', '/api/swap/coins', null, token);
  assert.deepEqual(coins.body, []);
  const swap = await api('POST', '/api/swap/create', { coin: 'BTC', amount: '0.1' }, token);
  assert.equal(swap.status, 422);
  assert.equal(swap.body.error, 'This wallet service offers no swaps');
  const generated = await api('POST', '/api/wallet/generate-address', { label: 'primary' }, token);
  assert.equal(generated.status, 200);
  assert.equal(generated.body.address.length, 95);
  assert.notEqual(generated.body.address, a);
});

test('sends at each priority reach another wallet, without crossing', { timeout: FUNDED_MS + CONFIRMED_MS + 5 * REQUEST_MS }, async () => {
  wallets.b = await createWallet();
  wallets.c = await createWallet();
  wallets.d = await createWallet();
  assert.equal(new Set([wallets.a, wallets.b, wallets.c, wallets.d].map((w) => w.address)).size, 4);
  await Promise.all([wallets.c, wallets.d].map((w) => waitUnlocked(w.token, '10')));
  const senders = [[wallets.a, 'low', '1.5'], [wallets.c, 'medium', '0.25'], [wallets.d, 'high', '2']];
  const fees = [];
  for (const [from, priority, amount] of senders) {
    const started = Date.now();
    const sent = await api('POST', '/api/wallet/send',
      { address: wallets.b.address, amount, priority }, from.token);
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    assert.equal(sent.body.amount, amount);
    assert.equal(sent.body.status, 'pending');
    assert.match(sent.body.txid, /^[0-9a-f]{64}$/);
    assert.ok(Number(sent.body.fee) > 0);
    fees.push(Number(sent.body.fee));
    from.sent = { ...sent.body, started };
  }
  assert.ok(fees[0] < fees[1] && fees[1] < fees[2], `fees rise with priority: ${fees}`);
  // Each sender sees its own send, confirmed in time; the receiver sees all three.
  for (const [from] of senders) {
    await waitFor(`confirmation of ${from.sent.txid}`, CONFIRMED_MS, async () => {
      const list = (await api('GET', '/api/wallet/transactions?limit=20', null, from.token)).body;
      const mine = list.find((t) => t.txid === from.sent.txid);
      return mine && mine.type === 'send' && mine.status === 'confirmed';
    });
    console.log(`send to confirmed: ${((Date.now() - from.sent.started) / 1000).toFixed(1)} s`);
  }
  const received = await waitFor('three receipts', CONFIRMED_MS, async () => {
    const list = (await api('GET', '/api/wallet/transactions?limit=20', null, wallets.b.token)).body;
    const ins = list.filter((t) => t.type === 'receive' && t.status === 'confirmed' &&
      senders.some(([from]) => from.sent.txid === t.txid));
    return ins.length === 3 ? list : undefined;
  });
  // Newest first, and nothing of the senders' other transfers.
  const times = received.map((t) => Date.parse(t.created_at));
  assert.deepEqual(times, [...times].sort((x, y) => y - x));
  assert.equal(received.filter((t) => t.type === 'send').length, 0);
  const limited = await api('GET', '/api/wallet/transactions?limit=2', null, wallets.b.token);
  assert.equal(limited.body.length, 2);
});

test('restore finds the same wallet in a new session', { timeout: CONFIRMED_MS + 2 * REQUEST_MS }, async () => {
  const started = Date.now();
  const restored = await api('POST', '/api/auth/restore',
    { seed: `  ${wallets.a.seed.toUpperCase().replace(/ /g, '   ')}  `.trim(), password: PASSWORD });
  assert.equal(restored.status, 200, JSON.stringify(restored.body));
  assert.notEqual(restored.body.token, wallets.a.token);
  const address = await api('GET', '/api/wallet/address', null, restored.body.token);
  assert.equal(address.body.address, wallets.a.address);
  const original = await balanceOf(wallets.a.token);
  await waitFor('the restored balance', CONFIRMED_MS, async () => {
    const b = await balanceOf(restored.body.token);
    return b.balance === original.balance ? b : undefined;
  });
  console.log(`restore to balance: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  const bad = await api('POST', '/api/auth/restore',
    { seed: wallets.a.seed.split(' ').slice(0, 24).concat('zzzz').join(' '), password: PASSWORD });
  assert.equal(bad.status, 400);
});

test('a restart keeps the chain and the sessions', { timeout: RESTART_MS + 2 * 60 * 1000 + 2 * REQUEST_MS }, async () => {
  const before = await balanceOf(wallets.b.token);
  await stopService();
  base = await startService(RESTART_MS);
  const after = await balanceOf(wallets.b.token);
  assert.equal(after.balance, before.balance);
  const address = await api('GET', '/api/wallet/address', null, wallets.b.token);
  assert.equal(address.body.address, wallets.b.address);
});
