'use strict';
// Tests of the development wallet service over loopback HTTP, the way the page
// and the browser tests reach it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const net = require('node:net');
const path = require('node:path');
const { startDevService } = require('./server');
const { SWAP_KEEP } = require('./wallets');

const ORIGINS = ['kestran://localhost', 'http://kestran.localhost'];
const GOOD_ADDRESS = '4' + 'A'.repeat(94);
const PASSWORD = 'password123';

let svc;
test.before(async () => {
  svc = await startDevService({ port: 0, devControls: true });
});
test.after(() => svc.close());
test.beforeEach(() => call('POST', '/__dev/reset'));

/**
 * One request; `body` objects go as JSON, text goes as it is.
 * @param {string} method
 * @param {string} p
 * @param {{ body?: any, token?: string, headers?: Record<string, string> }} [options]
 */
async function call(method, p, { body, token, headers = {} } = {}) {
  /** @type {Record<string, string>} */
  const h = { 'Content-Type': 'application/json', ...headers };
  if (token) h.Authorization = `Bearer ${token}`;
  const res = await fetch(svc.url + p, {
    method,
    headers: h,
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: res.status, headers: res.headers, text, json };
}

const create = async () => (await call('POST', '/api/auth/create', { body: { password: PASSWORD } })).json;

test('every answer, preflights and errors included, allows the page origins and no other', async () => {
  await call('POST', '/__dev/rules', {
    body: { rules: [{ path: '/api/swap/coins', status: 502, raw: '<html>', times: null }] },
  });
  const { token } = await create();
  const preflight = (method) => ['OPTIONS', '/api/wallet/balance', {
    headers: { 'Access-Control-Request-Method': method, 'Access-Control-Request-Headers': 'authorization,content-type' },
  }, 204, method];
  const requests = [
    // [method, path, options, status, the method a preflight asks for]
    preflight('GET'),
    preflight('POST'),
    ['GET', '/api/wallet/balance', { token }, 200],
    ['GET', '/api/wallet/balance', {}, 401],
    ['POST', '/api/wallet/send', { token, body: '{oops' }, 400],
    ['GET', '/api/nothing', {}, 404],
    ['GET', '/api/swap/coins', { token }, 502],
  ];
  for (const origin of [...ORIGINS, 'https://evil.example']) {
    const allowed = ORIGINS.includes(origin);
    for (const [method, p, opts, status, asked] of requests) {
      const what = `${origin} ${method} ${asked ?? ''} ${p}`;
      const r = await call(method, p, { ...opts, headers: { ...opts.headers, Origin: origin } });
      assert.equal(r.status, status, what);
      assert.equal(r.headers.get('access-control-allow-origin'), allowed ? origin : null, what);
      if (!asked) continue;
      if (!allowed) {
        assert.equal(r.headers.get('access-control-allow-methods'), null, what);
        continue;
      }
      assert.match(r.headers.get('access-control-allow-methods'), new RegExp(`\\b${asked}\\b`), what);
      const headers = r.headers.get('access-control-allow-headers').toLowerCase();
      for (const name of ['content-type', 'authorization', 'idempotency-key']) {
        assert.ok(headers.includes(name), `${what}: ${headers}`);
      }
    }
  }
});

test('wallet and swap operations refuse a missing or unknown token with 401', async () => {
  /** @type {Array<[string, string, any?]>} */
  const ops = [
    ['GET', '/api/wallet/balance'],
    ['GET', '/api/wallet/address'],
    ['GET', '/api/wallet/transactions?limit=20'],
    ['POST', '/api/wallet/generate-address', { label: 'primary' }],
    ['POST', '/api/wallet/send', { address: GOOD_ADDRESS, amount: '1', priority: 'low' }],
    ['GET', '/api/swap/coins'],
    ['POST', '/api/swap/create', { coin: 'BTC', amount: '1' }],
  ];
  for (const token of [undefined, 'f'.repeat(64)]) {
    for (const [method, p, body] of ops) {
      const r = await call(method, p, { token, body });
      assert.equal(r.status, 401, `${method} ${p} token=${token}`);
      assert.equal(typeof r.json.error, 'string');
    }
  }
});

test('refused input answers 400 with its error text', async () => {
  const { token } = await create();
  const words = (n) => Array(n).fill('able').join(' ');
  const cases = [
    ['/api/auth/create', { password: 'short12' }, null, /8 characters/],
    ['/api/auth/create', {}, null, /8 characters/],
    ['/api/auth/restore', { seed: words(23), password: PASSWORD }, null, /24 or 25 words/],
    ['/api/auth/restore', { seed: words(26), password: PASSWORD }, null, /24 or 25 words/],
    ['/api/auth/restore', { seed: words(25), password: '1234567' }, null, /8 characters/],
    ...[-1, 1.5, '100', null].map((h) => [
      '/api/auth/restore', { seed: words(25), password: PASSWORD, restore_height: h }, null, /restore_height/]),
    ...['2024-13', '2024-5', '2024-05-01', 202405].map((d) => [
      '/api/auth/restore', { seed: words(24), password: PASSWORD, restore_date: d }, null, /restore_date/]),
    ['/api/wallet/send', { address: GOOD_ADDRESS.slice(1), amount: '1', priority: 'low' }, token, /^Invalid address$/],
    ...['abc', '0', '-1', '1.5 XMR', ''].map((amount) => [
      '/api/wallet/send', { address: GOOD_ADDRESS, amount, priority: 'low' }, token, /^Invalid amount$/]),
    ['/api/wallet/send', { address: GOOD_ADDRESS, amount: '1', priority: 'urgent' }, token, /priority/i],
    ['/api/swap/create', { coin: 'DOGE', amount: '1' }, token, /^Unsupported coin$/],
    ['/api/swap/create', { coin: 'BTC', amount: '0' }, token, /^Invalid amount$/],
    ['/api/swap/create', { coin: 'BTC', amount: 'x' }, token, /^Invalid amount$/],
  ];
  for (const [p, body, tok, message] of cases) {
    const r = await call('POST', p, { body, token: tok });
    assert.equal(r.status, 400, `${p} ${JSON.stringify(body)}`);
    assert.match(r.json.error, message, `${p} ${JSON.stringify(body)}`);
    // A refused payment says that nothing left the wallet.
    if (p === '/api/wallet/send') assert.equal(r.json.outcome, 'not_sent');
  }
});

test('a new wallet has a 25-word seed, an address and demo data of every kind', async () => {
  const w = await create();
  assert.equal(w.token.length, 64);
  assert.match(w.seed, /^[a-z]+( [a-z]+){24}$/);
  const addr = (await call('GET', '/api/wallet/address', { token: w.token })).json.address;
  assert.match(addr, /^4[1-9A-HJ-NP-Za-km-z]{94}$/);
  const bal = (await call('GET', '/api/wallet/balance', { token: w.token })).json;
  assert.deepEqual(
    [bal.balance, bal.unlocked, bal.pending, bal.price_usd, bal.estimated_fee],
    ['12.5', 10.25, '2.25', 152.37, 0.00012],
  );
  assert.deepEqual(bal.fees, { low: '0.00012', medium: '0.00048', high: '0.0024' });
  const txs = (await call('GET', '/api/wallet/transactions?limit=20', { token: w.token })).json;
  assert.deepEqual(new Set(txs.map((t) => t.type)), new Set(['receive', 'send', 'swap']));
  assert.deepEqual(new Set(txs.map((t) => t.status)), new Set(['confirmed', 'pending', 'failed']));
  assert.ok(txs.filter((t) => t.type === 'swap').every((t) => t.swap_from_currency && t.swap_from_amount));
  const times = txs.map((t) => Date.parse(t.created_at));
  assert.deepEqual(times, [...times].sort((a, b) => b - a), 'newest first');
  // What is in the pool comes first, then the mined rows by height, newest first.
  const heights = txs.map((t) => t.height);
  assert.equal(heights[0], 0);
  assert.deepEqual(heights.slice(1), [...heights.slice(1)].sort((a, b) => b - a));
  assert.ok(txs.slice(1).every((t) => t.height > 0 && t.confirmations > 10));
  assert.ok(txs.filter((t) => t.type === 'send').every((t) => t.fee === '0.00048'));
  assert.deepEqual([bal.height, bal.daemon_height, bal.other_accounts], [3280000, 3280000, undefined]);
  // Two unlocked outputs: sending everything costs what an ordinary payment does.
  assert.deepEqual(bal.send_all_fees, bal.fees);
  assert.equal((await call('GET', '/api/wallet/transactions?limit=3', { token: w.token })).json.length, 3);
  const coins = (await call('GET', '/api/swap/coins', { token: w.token })).json;
  assert.deepEqual(coins.map((c) => c.sym), ['BTC', 'ETH', 'USDT', 'SOL', 'LTC']);
});

test('restoring a seed gives the same wallet, also after a restart, with odd spacing and case, without its checksum word', async () => {
  const w = await create();
  const view = async (token) => ({
    address: (await call('GET', '/api/wallet/address', { token })).json.address,
    txs: (await call('GET', '/api/wallet/transactions?limit=20', { token })).json,
  });
  const original = await view(w.token);
  const words = w.seed.split(' ');
  const messy = '  ' + w.seed.toUpperCase().split(' ').join(' \t\n ') + ' ';
  const ideographic = words.join('\u3000');
  const short = words.slice(0, 24).join(' ');
  const other = await startDevService({ port: 0 });
  try {
    const restores = [
      [svc.url, w.seed], [svc.url, messy], [other.url, messy], [svc.url, ideographic], [svc.url, short],
      [other.url, short, { restore_height: 3100000 }], [svc.url, w.seed, { restore_date: '2025-01' }],
    ];
    for (const [url, seed, from = {}] of restores) {
      const r = await fetch(url + '/api/auth/restore', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ seed, password: 'another-password', ...from }),
      });
      const restored = await r.json();
      assert.equal(restored.wallet_id, w.wallet_id);
      assert.notEqual(restored.token, w.token);
      if (url === svc.url) assert.deepEqual(await view(restored.token), original);
    }
  } finally {
    await other.close();
  }
});

test('send answers pending, lowers unlocked and records the transaction; swap applies the rate', async () => {
  const { token } = await create();
  const sent = await call('POST', '/api/wallet/send', {
    token, body: { address: ` ${GOOD_ADDRESS} `, amount: ' 1.5 ', priority: 'medium' },
  });
  assert.equal(sent.status, 200);
  assert.deepEqual([sent.json.amount, sent.json.fee, sent.json.status], ['1.5', '0.00048', 'pending']);
  assert.match(sent.json.txid, /^[0-9a-f]{64}$/);
  assert.deepEqual(sent.json.txids, [sent.json.txid]);
  const bal = (await call('GET', '/api/wallet/balance', { token })).json;
  assert.ok(Math.abs(bal.unlocked - (10.25 - 1.5 - 0.00048)) < 1e-12, String(bal.unlocked));
  const [newest] = (await call('GET', '/api/wallet/transactions?limit=1', { token })).json;
  assert.deepEqual([newest.type, newest.status, newest.txid], ['send', 'pending', sent.json.txid]);

  const swap = await call('POST', '/api/swap/create', { token, body: { coin: 'BTC', amount: ' 0.01 ' } });
  assert.equal(swap.status, 200);
  assert.ok(swap.json.deposit_address.length > 20);
  assert.ok(Math.abs(Number(swap.json.to_amount) - 0.01 * 640.12 * SWAP_KEEP) < 1e-9);
});

const SEND_PATH = '/api/wallet/send';
const KEY = '0123456789abcdef0123456789abcdef';
const PAYMENT = { address: GOOD_ADDRESS, amount: '1', priority: 'low' };

/** One send of a wallet, with an Idempotency-Key when `key` is given. */
function pay(token, body, key) {
  return call('POST', SEND_PATH, { token, body, headers: key === undefined ? {} : { 'Idempotency-Key': key } });
}

/** The wallet's sends (its demo history has two). */
async function sendCount(token) {
  const txs = (await call('GET', '/api/wallet/transactions?limit=100', { token })).json;
  return txs.filter((t) => t.type === 'send').length;
}

test('a key pays once: a repeat replays the first answer, another body under it is refused', async () => {
  const { token } = await create();
  const first = await pay(token, PAYMENT, KEY);
  assert.equal(first.status, 200);
  assert.equal(first.headers.get('idempotency-replayed'), null);
  // [what, body, key, status, replayed, outcome]
  /** @type {Array<[string, object, string | undefined, number, boolean, string | undefined]>} */
  const repeats = [
    ['the same request', PAYMENT, KEY, 200, true, undefined],
    ['another amount', { ...PAYMENT, amount: '2' }, KEY, 422, false, 'not_sent'],
    ['another address', { ...PAYMENT, address: 'B' + GOOD_ADDRESS.slice(1) }, KEY, 422, false, 'not_sent'],
    ['another priority', { ...PAYMENT, priority: 'high' }, KEY, 422, false, 'not_sent'],
    ['all added', { ...PAYMENT, all: true }, KEY, 422, false, 'not_sent'],
    ['a key too short', PAYMENT, 'abc', 400, false, 'not_sent'],
    ['a key with other characters', PAYMENT, 'k'.repeat(20) + '!', 400, false, 'not_sent'],
  ];
  for (const [what, body, key, status, replayed, outcome] of repeats) {
    const r = await pay(token, body, key);
    assert.equal(r.status, status, what);
    assert.equal(r.headers.get('idempotency-replayed'), replayed ? 'true' : null, what);
    if (replayed) assert.deepEqual(r.json, first.json, what);
    else assert.equal(r.json.outcome, outcome, what);
  }
  assert.equal(await sendCount(token), 3, 'one payment for the key');
  // Without a key every request is a new payment; a refusal under a key is replayed too.
  await pay(token, PAYMENT);
  await pay(token, PAYMENT);
  assert.equal(await sendCount(token), 5);
  const tooMuch = { ...PAYMENT, amount: '100' };
  const refused = await pay(token, tooMuch, 'refused-key-0000');
  const again = await pay(token, tooMuch, 'refused-key-0000');
  assert.deepEqual([again.status, again.json, again.headers.get('idempotency-replayed')], [422, refused.json, 'true']);
});

test('keys belong to their wallet', async () => {
  const a = await create();
  const b = await create();
  const first = await pay(a.token, PAYMENT, KEY);
  const other = await pay(b.token, PAYMENT, KEY);
  assert.equal(other.status, 200);
  assert.equal(other.headers.get('idempotency-replayed'), null);
  assert.notEqual(other.json.txid, first.json.txid);
});

test('all sends everything unlocked less the priority\'s fee', async () => {
  // 10.25 XMR unlocked; the fee of each priority comes off it.
  const rows = [
    ['low', '10.24988', '0.00012'],
    ['medium', '10.24952', '0.00048'],
    ['high', '10.2476', '0.0024'],
  ];
  for (const [priority, amount, fee] of rows) {
    const { token } = await create();
    const r = await pay(token, { address: GOOD_ADDRESS, amount: '10.2495', priority, all: true });
    assert.deepEqual([r.status, r.json.amount, r.json.fee], [200, amount, fee], priority);
    assert.equal((await call('GET', '/api/wallet/balance', { token })).json.unlocked, 0, priority);
    const empty = await pay(token, { address: GOOD_ADDRESS, priority, all: true });
    assert.deepEqual([empty.status, empty.json.outcome], [422, 'not_sent'], `${priority}: nothing left`);
  }
});

test('send faults: a stalled payment is still on its way for a repeat; an unknown or lost answer replays once asked again', async () => {
  const faults = (list) => call('POST', '/__dev/send-faults', { body: { faults: list } });
  // [what, fault, the first answer's status (0: none)]
  /** @type {Array<[string, object, number]>} */
  const rows = [
    ['answered 409', { end: 'unknown' }, 409],
    ['connection closed', { end: 'drop' }, 0],
  ];
  for (const [what, fault, status] of rows) {
    const { token } = await create();
    assert.equal((await faults([fault])).status, 200, what);
    const first = await pay(token, PAYMENT, KEY).then((r) => r, () => ({ status: 0, json: undefined }));
    assert.equal(first.status, status, what);
    if (status) assert.equal(first.json.outcome, 'unknown', what);
    const again = await pay(token, PAYMENT, KEY);
    assert.deepEqual([again.status, again.headers.get('idempotency-replayed')], [200, 'true'], what);
    assert.equal(await sendCount(token), 3, `${what}: paid once`);
  }

  const { token } = await create();
  await faults([{ delayMs: 400 }]);
  const slow = pay(token, PAYMENT, KEY);
  await new Promise((r) => setTimeout(r, 100));
  const meanwhile = await pay(token, PAYMENT, KEY);
  assert.deepEqual([meanwhile.status, meanwhile.json.outcome], [409, 'unknown']);
  assert.equal((await slow).status, 200);
  assert.equal(await sendCount(token), 3);

  for (const bad of [{ end: 'later' }, { delayMs: -1 }, null]) {
    assert.equal((await faults([bad])).status, 400, JSON.stringify(bad));
  }
});

test('a malformed JSON body is refused and the service keeps answering', async () => {
  for (const p of ['/api/auth/create', '/api/auth/restore']) {
    const r = await call('POST', p, { body: '{"password": ' });
    assert.deepEqual([r.status, r.json], [400, { error: 'Malformed JSON' }]);
  }
  assert.equal((await call('POST', '/api/auth/create', { body: { password: PASSWORD } })).status, 200);
  assert.equal((await call('GET', '/api/no/such/path')).status, 404);
});

/** Writes raw bytes to the service and gives the status line of its answer. */
function rawStatusLine(url, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(new URL(url).port), '127.0.0.1', () => socket.write(bytes));
    let text = '';
    socket.on('data', (d) => {
      text += d;
      if (text.includes('\r\n')) {
        socket.destroy();
        resolve(text.split('\r\n')[0]);
      }
    });
    socket.on('error', reject);
    socket.on('close', () => resolve(text.split('\r\n')[0]));
  });
}

test('a request target that is no URL path answers 400 and the service keeps serving', async () => {
  for (const target of ['//x:99999/', '//[::1/', 'http://a:99999/']) {
    const line = await rawStatusLine(svc.url, `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`);
    assert.equal(line, 'HTTP/1.1 400 Bad Request', target);
  }
  assert.equal((await call('POST', '/api/auth/create', { body: { password: PASSWORD } })).status, 200);
});

test('a body over the limit answers 413 and the service keeps serving', async () => {
  const r = await call('POST', '/api/auth/create', { body: JSON.stringify({ password: 'x'.repeat(1 << 20) }) });
  assert.deepEqual([r.status, r.json], [413, { error: 'Request body too large' }]);
  assert.equal((await call('POST', '/api/auth/create', { body: { password: PASSWORD } })).status, 200);
});

test('only the three priorities are accepted, and a refused one leaves the wallet as it was', async () => {
  const { token } = await create();
  const before = (await call('GET', '/api/wallet/balance', { token })).json;
  for (const priority of ['constructor', '__proto__', 'toString', 'hasOwnProperty', 'valueOf', 'Low', '', null, 1, ['low']]) {
    const r = await call('POST', '/api/wallet/send', { token, body: { address: GOOD_ADDRESS, amount: '1', priority } });
    assert.deepEqual([r.status, r.json], [400, { error: 'Invalid priority', outcome: 'not_sent' }], JSON.stringify(priority));
  }
  assert.deepEqual((await call('GET', '/api/wallet/balance', { token })).json, before);
  // Amount and fee together must be unlocked: 10.25 unlocked, a Low fee of 0.00012.
  for (const amount of ['11', '10.25', '10.24989']) {
    const r = await call('POST', '/api/wallet/send', { token, body: { address: GOOD_ADDRESS, amount, priority: 'low' } });
    assert.deepEqual([r.status, r.json], [422, {
      error: 'Not enough unlocked money for this amount and its fee (about 0.00012 XMR).', outcome: 'not_sent',
    }], amount);
  }
  assert.deepEqual((await call('GET', '/api/wallet/balance', { token })).json, before);
});

test('the test controls refuse web pages and requests that are not JSON', async () => {
  const rule = { rules: [{ path: '/api/swap/coins', json: [], times: null }] };
  /** @type {Array<[Record<string, string>, number]>} */
  const cases = [
    [{ Origin: 'https://evil.example', 'Content-Type': 'text/plain' }, 403],
    [{ Origin: 'https://evil.example' }, 403],
    [{ Origin: 'kestran://localhost' }, 403],
    [{ Origin: 'null' }, 403],
    [{ 'Content-Type': 'text/plain' }, 415],
    [{ 'Content-Type': 'application/x-www-form-urlencoded' }, 415],
    [{ 'Content-Type': 'multipart/form-data; boundary=x' }, 415],
  ];
  for (const [headers, status] of cases) {
    for (const [method, p, body] of /** @type {Array<[string, string, any?]>} */ ([['POST', '/__dev/rules', rule], ['GET', '/__dev/requests'], ['POST', '/__dev/reset']])) {
      const r = await call(method, p, { headers, body });
      assert.equal(r.status, status, `${method} ${p} ${JSON.stringify(headers)}`);
      assert.equal(typeof r.json.error, 'string');
      assert.ok(!r.text.includes('Bearer'), 'no log leaks out');
    }
  }
  // No header at all, as a cross-site form without a type would send.
  const bare = await fetch(svc.url + '/__dev/rules', { method: 'POST', body: new Blob([JSON.stringify(rule)]) });
  assert.equal(bare.status, 415);
  const { token } = await create();
  assert.notDeepEqual((await call('GET', '/api/swap/coins', { token })).json, [], 'no rule was installed');
});

test('a service started without test controls has none', async () => {
  const plain = await startDevService({ port: 0 });
  try {
    for (const [method, p] of [['POST', '/__dev/reset'], ['GET', '/__dev/requests'], ['POST', '/__dev/rules']]) {
      const r = await fetch(plain.url + p, {
        method, headers: { 'Content-Type': 'application/json' }, body: method === 'POST' ? '{"rules":[]}' : undefined,
      });
      assert.deepEqual([r.status, await r.json()], [404, { error: 'Not found' }], `${method} ${p}`);
    }
    const r = await fetch(plain.url + '/api/auth/create', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ password: PASSWORD }),
    });
    assert.equal(r.status, 200);
  } finally {
    await plain.close();
  }
});

test('rules answer the next matching requests instead of the wallet', async () => {
  const { token } = await create();
  const rules = (list) => call('POST', '/__dev/rules', { body: { rules: list } });
  const balance = () => call('GET', '/api/wallet/balance', { token });
  /** @type {Array<[string, object[], Array<[number, string | null]>]>} */
  const cases = [
    ['json with status', [{ path: '/api/wallet/balance', status: 500, json: { error: 'boom' } }],
      [[500, '{"error":"boom"}']]],
    ['raw text', [{ path: '/api/wallet/balance', status: 502, raw: '<html>bad gateway</html>' }],
      [[502, '<html>bad gateway</html>']]],
    ['empty body', [{ path: '/api/wallet/balance', raw: '' }], [[200, '']]],
    ['times 2, then normal', [{ path: '/api/wallet/balance', json: {}, times: 2 }],
      [[200, '{}'], [200, '{}'], [200, null]]],
    ['method must match', [{ method: 'POST', path: '/api/wallet/balance', json: {} }], [[200, null]]],
    ['first matching rule wins, in order',
      [{ path: '/api/wallet/balance', json: { n: 1 } }, { method: 'GET', path: '/api/wallet/balance', json: { n: 2 } }],
      [[200, '{"n":1}'], [200, '{"n":2}'], [200, null]]],
  ];
  for (const [name, list, expected] of cases) {
    await call('DELETE', '/__dev/rules');
    assert.equal((await rules(list)).status, 200, name);
    for (const [status, text] of expected) {
      const r = await balance();
      assert.equal(r.status, status, name);
      if (text === null) assert.equal(r.json.balance, '12.5', name);
      else assert.equal(r.text, text, name);
    }
  }

  // A path matches with or without its query; null times means every time.
  await rules([{ path: '/api/wallet/transactions', json: { not: 'a list' }, times: null }]);
  for (let i = 0; i < 3; i++) {
    const r = await call('GET', '/api/wallet/transactions?limit=20', { token });
    assert.deepEqual(r.json, { not: 'a list' });
  }
  await call('DELETE', '/__dev/rules');
  await rules([{ path: '/api/wallet/transactions?limit=20', status: 503, json: {} }]);
  assert.equal((await call('GET', '/api/wallet/transactions?limit=5', { token })).status, 200);
  assert.equal((await call('GET', '/api/wallet/transactions?limit=20', { token })).status, 503);

  // A delay without a body stalls the normal answer.
  await rules([{ path: '/api/wallet/balance', delayMs: 300 }]);
  const started = Date.now();
  const slow = await balance();
  assert.ok(Date.now() - started >= 280, 'answer came after the delay');
  assert.equal(slow.json.balance, '12.5');

  assert.equal((await rules([{ path: 'no-slash' }])).status, 400);
});

test('the request log holds API requests without preflights; reset forgets everything', async () => {
  const { token } = await create();
  await call('OPTIONS', '/api/wallet/balance', {
    headers: { Origin: 'http://kestran.localhost', 'Access-Control-Request-Method': 'GET' },
  });
  await call('GET', '/api/wallet/balance', { token, headers: { 'X-Probe': 'yes' } });
  await call('POST', '/api/wallet/send', { token, body: '{"amount":"1"}' });
  const log = (await call('GET', '/__dev/requests')).json;
  assert.deepEqual(log.map((r) => `${r.method} ${r.path}`), [
    'POST /api/auth/create', 'GET /api/wallet/balance', 'POST /api/wallet/send',
  ]);
  assert.equal(log[1].body, null);
  assert.equal(log[1].headers.authorization, `Bearer ${token}`);
  assert.equal(log[1].headers['content-type'], 'application/json');
  assert.equal(log[1].headers['x-probe'], 'yes');
  assert.equal(log[2].body, '{"amount":"1"}');

  await call('DELETE', '/__dev/requests');
  assert.deepEqual((await call('GET', '/__dev/requests')).json, []);

  await call('POST', '/__dev/rules', { body: { rules: [{ path: '/api/wallet/address', json: {}, times: null }] } });
  await call('GET', '/api/wallet/address', { token });
  await call('POST', '/__dev/reset');
  assert.deepEqual((await call('GET', '/__dev/requests')).json, []);
  assert.equal((await call('GET', '/api/wallet/balance', { token })).status, 401, 'sessions forgotten');
  const fresh = await create();
  assert.ok((await call('GET', '/api/wallet/address', { token: fresh.token })).json.address, 'rules forgotten');
});

test('the command line service prints its address and nothing secret', async () => {
  const child = spawn(process.execPath, [path.join(__dirname, 'server.js'), '--port', '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (out += d));
  try {
    const url = await new Promise((resolve, reject) => {
      const t = setTimeout(() => reject(new Error(`no start line: ${out}`)), 5000);
      child.stdout.on('data', () => {
        const m = /Kestran development wallet service on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
        if (m) (clearTimeout(t), resolve(m[1]));
      });
    });
    const post = (p, body, token) =>
      fetch(url + p, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body: JSON.stringify(body),
      }).then((r) => r.json());
    const w = await post('/api/auth/create', { password: 'secret-pass-1' });
    const r = await post('/api/auth/restore', { seed: w.seed, password: 'secret-pass-2' });
    await post('/api/wallet/send', { address: GOOD_ADDRESS, amount: '1', priority: 'low' }, r.token);
    const controls = await fetch(url + '/__dev/requests', { headers: { 'Content-Type': 'application/json' } });
    assert.equal(controls.status, 404, 'the command line service has no test controls unless asked');
    await new Promise((done) => setTimeout(done, 100));
    for (const secret of [w.token, r.token, 'secret-pass', w.seed.split(' ').slice(0, 3).join(' ')]) {
      assert.ok(!out.includes(secret), `output holds a secret: ${out}`);
    }
  } finally {
    child.kill('SIGTERM');
  }
});

test('a new seed ends with Monero\'s checksum word', async () => {
  const zlib = require('node:zlib');
  for (let i = 0; i < 5; i++) {
    const words = (await create()).seed.split(' ');
    const prefixes = words.slice(0, 24).map((w) => w.slice(0, 3)).join('');
    assert.equal(words[24], words[zlib.crc32(prefixes) % 24]);
  }
});

test('the wallet control sets heights, other accounts, unlocked outputs and locked change, and adds rows of every kind', async () => {
  const w = await create();
  const state = (body) => call('POST', '/__dev/wallet', { body: { wallet_id: w.wallet_id, ...body } });
  const balance = async () => (await call('GET', '/api/wallet/balance', { token: w.token })).json;
  assert.equal((await state({ height: 3000000, daemon_height: 3280000, other_accounts: '2.5', unlocked_outputs: 6 })).status, 200);
  const bal = await balance();
  assert.deepEqual([bal.height, bal.daemon_height, bal.other_accounts], [3000000, 3280000, '2.5']);
  // Six outputs: twice an ordinary payment's fee.
  assert.deepEqual(bal.send_all_fees, { low: '0.00024', medium: '0.00096', high: '0.0048' });
  const rows = [
    { type: 'send', amount: '1.5', fee: '0.0071', confirmations: 3 },
    { type: 'self', amount: '0.4', fee: '0.0002', confirmations: 12 },
    { type: 'send', amount: '0', fee: '0.0003', amount_known: false, confirmations: 40 },
    { type: 'receive', amount: '2', locked: true, unlock_time: 3300000, confirmations: 20 },
    { type: 'receive', amount: '1', locked: true },
  ];
  assert.equal((await state({ rows })).status, 200);
  const txs = (await call('GET', '/api/wallet/transactions?limit=20', { token: w.token })).json;
  // The wallet has scanned to block 3,000,000: the demo rows above it are not known yet.
  assert.ok(txs.every((t) => t.height <= 3000000), 'nothing above the scanned height');
  assert.equal(txs.filter((t) => t.height > 0).length, 4);
  const added = txs.filter((t) => rows.some((r) => r.type === t.type && r.amount === t.amount && r.fee === t.fee));
  // The pool first, then by height: 3, 12, 20 and 40 confirmations.
  assert.deepEqual(added.map((t) => [t.type, t.amount, t.confirmations, t.height > 0]), [
    ['receive', '1', 0, false],
    ['send', '1.5', 3, true],
    ['self', '0.4', 12, true],
    ['receive', '2', 20, true],
    ['send', '0', 40, true],
  ]);
  assert.deepEqual([added[0].locked, added[0].status, added[3].unlock_time, added[4].amount_known], [true, 'pending', 3300000, false]);
  // Sending everything pays the send-all fee, and leaves no unlocked output.
  const r = await call('POST', '/api/wallet/send', {
    token: w.token, body: { address: GOOD_ADDRESS, priority: 'low', all: true },
    headers: { 'Idempotency-Key': 'k'.repeat(32) },
  });
  assert.deepEqual([r.status, r.json.fee, r.json.amount], [200, '0.00024', '10.24976']);
  assert.equal((await balance()).send_all_fees, undefined);
  // Locked change is in the total, not unlocked; a refusal says when it can be spent.
  assert.equal((await state({ locked_change: '0.75' })).status, 200);
  const withChange = await balance();
  assert.deepEqual([withChange.balance, withChange.unlocked, withChange.pending], ['3', 0, '2.25']);
  const locked = await call('POST', '/api/wallet/send', {
    token: w.token, body: { address: GOOD_ADDRESS, amount: '0.5', priority: 'low' },
  });
  assert.deepEqual([locked.status, locked.json.error], [422,
    'Not enough unlocked money for this amount and its fee (about 0.00012 XMR). ' +
    '0.75 XMR is still locked and can be spent in about 20 minutes (10 blocks).']);
  const refused = [
    [{ wallet_id: 1 }, 404],
    [{ wallet_id: w.wallet_id, height: -1 }, 400],
    [{ wallet_id: w.wallet_id, other_accounts: 2 }, 400],
    [{ wallet_id: w.wallet_id, locked_change: '-1' }, 400],
    [{ wallet_id: w.wallet_id, rows: [{ type: 'gift', amount: '1' }] }, 400],
    [{ wallet_id: w.wallet_id, rows: [{ type: 'receive', amount: '1', locked: false }] }, 400],
    [{ wallet_id: w.wallet_id, rows: [{ type: 'receive', amount: '1', unlock_time: 0 }] }, 400],
  ];
  for (const [body, status] of refused) {
    assert.equal((await call('POST', '/__dev/wallet', { body })).status, status, JSON.stringify(body));
  }
});
