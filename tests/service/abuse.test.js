// @ts-check
'use strict';
// kestran-service under the attacks its users' adversaries would try, on a
// copy of the shared local chain: bodies that are meant to fill its memory
// (chunked, compressed, a huge or an endless length), slow clients meant to
// hold every worker, a stalled wallet meant to hold everyone's balance, the
// new-wallet limit behind and without a trusted proxy, and Lock ending the
// session on the service. Each case prints its figures (memory above rest,
// the honest client's answer time) for the notes.
//
// Clients come from their own loopback addresses (127.0.0.x), so that the
// per-address bounds of one case do not touch another's. Every wait is
// bounded.
//
// Run: node --test tests/service/abuse.test.js (KESTRAN_SERVICE names the
// program; default build/kestran-service).

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const zlib = require('node:zlib');

const chain = require('./local_chain');
const { PASSWORD, ORIGIN } = require('./service_client');

const REQUEST_MS = 120 * 1000;
const MEMORY_MB = 64;       // at most this much above the service's rest
const HONEST_MS = 1000;     // an honest answer beside an attack
const TRUSTED_PROXY = '127.0.0.9';

/** @type {import('./local_chain').Service | null} */
let service = null;
/** @type {{ state: string, remove: () => void } | null} */
let copy = null;
let port = 0;

before(async () => {
  copy = await chain.copyChain();
  service = await chain.startService(copy.state, {
    flags: ['--create-limit', '1', '--trusted-proxy', TRUSTED_PROXY],
  });
  port = Number(new URL(service.base).port);
}, { timeout: 20 * 60 * 1000 });

after(async () => {
  for (const pid of stopped) signal(pid, 'SIGCONT');
  if (service) await service.stop();
  if (copy) copy.remove();
}, { timeout: 3 * 60 * 1000 });

/** @type {number[]} */
const stopped = [];

/** @param {number} pid @param {NodeJS.Signals} name */
function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

/** The service's resident memory in MB. */
function rssMb() {
  const status = fs.readFileSync(`/proc/${service?.child.pid}/status`, 'utf8');
  const m = /VmRSS:\s+(\d+) kB/.exec(status);
  assert.ok(m, 'VmRSS');
  return Number(m[1]) / 1024;
}

/**
 * One request from loopback address `from`; resolves with status, JSON body,
 * headers and the time it took.
 * @param {{ method: string, route: string, body?: string, token?: string,
 *   from?: string, headers?: Record<string, string>, timeoutMs?: number }} r
 * @returns {Promise<{ status: number, body: any, headers: import('node:http').IncomingHttpHeaders, ms: number }>}
 */
function request({ method, route, body, token, from = '127.0.0.1', headers = {}, timeoutMs = REQUEST_MS }) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    /** @type {Record<string, string>} */
    const all = { 'Content-Type': 'application/json', Origin: ORIGIN, ...headers };
    if (token) all.Authorization = `Bearer ${token}`;
    if (body !== undefined) all['Content-Length'] = String(Buffer.byteLength(body));
    const req = http.request({
      host: '127.0.0.1', port, method, path: route, headers: all, localAddress: from, agent: false,
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => {
        const ms = performance.now() - started;
        let json;
        try {
          json = JSON.parse(text);
        } catch {
          reject(new Error(`${method} ${route}: answer ${res.statusCode} is not JSON: ${text}`));
          return;
        }
        resolve({ status: res.statusCode ?? 0, body: json, headers: res.headers, ms });
      });
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error(`${method} ${route}: no answer in ${timeoutMs} ms`)));
    req.on('error', reject);
    req.end(body);
  });
}

/** An honest client's request beside an attack: answered, and how fast. */
async function honest(from = '127.0.0.1') {
  const answer = await request({ method: 'OPTIONS', route: '/api/wallet/balance', from, timeoutMs: 30000 });
  assert.equal(answer.status, 200);
  return answer.ms;
}

/**
 * Sends `head` on a raw connection, then `feed(socket)` keeps writing until
 * the service answers or closes; resolves with the answer's status line and
 * the service's highest memory meanwhile.
 * @param {string} head
 * @param {(socket: net.Socket) => void} feed
 */
function attack(head, feed) {
  return new Promise((resolve, reject) => {
    let peak = rssMb();
    const sampler = setInterval(() => { peak = Math.max(peak, rssMb()); }, 50);
    const socket = net.connect({ host: '127.0.0.1', port });
    let answer = '';
    const timer = setTimeout(() => finish(new Error('the service neither answered nor closed in 30 s')), 30000);
    const finish = (/** @type {Error | null} */ error) => {
      clearTimeout(timer);
      clearInterval(sampler);
      peak = Math.max(peak, rssMb());
      socket.destroy();
      if (error) reject(error);
      else resolve({ status: Number(/^HTTP\/1\.1 (\d+)/.exec(answer)?.[1] ?? 0), answer, peak });
    };
    socket.on('connect', () => {
      socket.write(head);
      feed(socket);
    });
    socket.on('data', (d) => { answer += d.toString('latin1'); });
    socket.on('error', () => {});  // a reset after the answer is the point
    socket.on('close', () => finish(null));
  });
}

/** Writes `chunk` as fast as the socket takes it, `count` times or until an answer comes. */
function pump(/** @type {net.Socket} */ socket, /** @type {Buffer} */ chunk, count) {
  let sent = 0;
  let answered = false;
  socket.once('data', () => { answered = true; });
  const more = () => {
    while (sent < count && !socket.destroyed && !answered) {
      sent += 1;
      if (!socket.write(chunk)) {
        socket.once('drain', more);
        return;
      }
    }
  };
  more();
}

const MB = 1024 * 1024;
const post = (/** @type {string} */ headers) =>
  `POST /api/wallet/send HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nOrigin: ${ORIGIN}\r\n${headers}\r\n`;

test('bodies meant to fill memory are refused before they are read', { timeout: 10 * 60 * 1000 }, async () => {
  const bomb = (/** @type {(b: Buffer) => Buffer} */ pack) => pack(Buffer.alloc(60 * MB, ' '));
  const gzip = bomb(zlib.gzipSync);
  const deflate = bomb(zlib.deflateSync);
  const chunk = Buffer.from(`${(MB).toString(16)}\r\n${' '.repeat(MB)}\r\n`);
  const rows = [
    { name: 'chunked 200 MB', status: 411, head: post('Transfer-Encoding: chunked\r\n'),
      feed: (/** @type {net.Socket} */ s) => pump(s, chunk, 200) },
    { name: `gzip bomb (${gzip.length} bytes to 60 MB)`, status: 415,
      head: post(`Content-Encoding: gzip\r\nContent-Length: ${gzip.length}\r\n`),
      feed: (/** @type {net.Socket} */ s) => s.write(gzip) },
    { name: `deflate bomb (${deflate.length} bytes to 60 MB)`, status: 415,
      head: post(`Content-Encoding: deflate\r\nContent-Length: ${deflate.length}\r\n`),
      feed: (/** @type {net.Socket} */ s) => s.write(deflate) },
    { name: 'Content-Length of 1 TB', status: 413, head: post('Content-Length: 1000000000000\r\n'),
      feed: (/** @type {net.Socket} */ s) => pump(s, Buffer.alloc(MB, 32), 200) },
    { name: 'endless body without a length', status: 411, head: post(''),
      feed: (/** @type {net.Socket} */ s) => pump(s, Buffer.alloc(MB, 32), 200) },
    { name: 'chunked and compressed', status: 411,
      head: post('Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n'),
      feed: (/** @type {net.Socket} */ s) => pump(s, chunk, 200) },
  ];
  const rest = rssMb();
  console.log(`service at rest: ${rest.toFixed(1)} MB`);
  for (const row of rows) {
    const { status, peak } = /** @type {{ status: number, peak: number }} */ (await attack(row.head, row.feed));
    const ms = await honest();
    console.log(`${row.name}: ${status}; memory +${(peak - rest).toFixed(1)} MB; next honest answer ${ms.toFixed(0)} ms`);
    assert.equal(status, row.status, row.name);
    assert.ok(peak - rest < MEMORY_MB, `${row.name}: +${peak - rest} MB`);
    assert.ok(ms < HONEST_MS, `${row.name}: honest answer took ${ms} ms`);
  }
});

test('a body that stops coming is cut off at the request deadline', { timeout: 60 * 1000 }, async () => {
  const started = performance.now();
  const { status } = /** @type {{ status: number }} */ (await attack(post('Content-Length: 100\r\n'), (s) => s.write('{"a":')));
  const s = (performance.now() - started) / 1000;
  console.log(`stalled body: cut off after ${s.toFixed(1)} s (status ${status || 'none'})`);
  assert.ok(s >= 9 && s < 12, `${s} s`);
});

/**
 * `count` connections, the i-th from address `from(i)`, each sending one
 * byte of a request every 2 s; resolves the sockets (to end later) and
 * records when each was closed by the service.
 * @param {number} count @param {(i: number) => string} from
 */
function slowClients(count, from) {
  const text = 'GET /api/wallet/balance HTTP/1.1\r\nHost: x\r\nX-Pad: ' + 'a'.repeat(100);
  return Array.from({ length: count }, (_, i) => {
    const socket = net.connect({ host: '127.0.0.1', port, localAddress: from(i) });
    const client = { socket, opened: performance.now(), closedAfter: -1 };
    let at = 0;
    const timer = setInterval(() => { if (at < text.length) socket.write(text[at++]); }, 2000);
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      client.closedAfter = performance.now() - client.opened;
    });
    return client;
  });
}

test('40 slow clients never stop an honest client\'s answer', { timeout: 2 * 60 * 1000 }, async () => {
  const rows = [
    { name: '40 slow clients from 40 addresses', from: (/** @type {number} */ i) => `127.0.1.${i + 1}`, held: 40 },
    { name: '40 slow clients from one address', from: () => '127.0.2.1', held: 8 },
  ];
  for (const row of rows) {
    const clients = slowClients(40, row.from);
    await new Promise((r) => setTimeout(r, 3000));
    const times = [];
    for (let i = 0; i < 5; i += 1) times.push(await honest());
    const worst = Math.max(...times);
    const open = clients.filter((c) => c.closedAfter < 0).length;
    // Every slow one is cut off at the deadline (10 s) at the latest.
    const { waitFor } = require('./service_client');
    await waitFor('the slow clients cut off', 20000, async () => clients.every((c) => c.closedAfter >= 0));
    const longest = Math.max(...clients.map((c) => c.closedAfter)) / 1000;
    console.log(`${row.name}: ${open} held after 3 s; honest answers within ${worst.toFixed(0)} ms; ` +
      `the last slow one cut off after ${longest.toFixed(1)} s`);
    assert.equal(open, row.held, row.name);
    assert.ok(worst < HONEST_MS, `${row.name}: ${worst} ms`);
    assert.ok(longest < 13, `${row.name}: ${longest} s`);
    for (const c of clients) c.socket.destroy();
  }
});

/** A new wallet made from `from`. */
async function createWallet(from) {
  const made = await request({ method: 'POST', route: '/api/auth/create', body: JSON.stringify({ password: PASSWORD }), from });
  assert.equal(made.status, 200, JSON.stringify(made.body));
  return made.body;
}

/** @param {string} walletId */
function walletRpcPid(walletId) {
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8');
      if (cmdline.includes(`wallet-${walletId}.log`)) return Number(name);
    } catch {
      // gone meanwhile
    }
  }
  return 0;
}

test('a stalled wallet with 20 queued requests does not slow another wallet', { timeout: 10 * 60 * 1000 }, async () => {
  const stalled = await createWallet('127.0.3.1');
  const other = await createWallet('127.0.3.2');
  const balance = (/** @type {string} */ token, timeoutMs = REQUEST_MS, from = '127.0.0.1') =>
    request({ method: 'GET', route: '/api/wallet/balance', token, timeoutMs, from });
  assert.equal((await balance(stalled.token)).status, 200);
  assert.equal((await balance(other.token)).status, 200);
  const pid = walletRpcPid(stalled.wallet_id);
  assert.ok(pid > 0, 'the wallet\'s RPC runs');
  signal(pid, 'SIGSTOP');
  stopped.push(pid);
  try {
    // From 20 addresses: the wallet's own bound is under test, not the address's.
    const queued = Array.from({ length: 20 }, (_, i) => balance(stalled.token, 120000, `127.0.3.${10 + i}`));
    await new Promise((r) => setTimeout(r, 500));
    const times = [];
    for (let i = 0; i < 3; i += 1) {
      const answer = await balance(other.token, 30000);
      assert.equal(answer.status, 200);
      times.push(answer.ms);
    }
    const worst = Math.max(...times);
    const answers = await Promise.all(queued);
    const busyAtOnce = answers.filter((a) => a.status === 503 && a.ms < 1000).length;
    console.log(`stalled wallet: the other wallet's balance within ${worst.toFixed(0)} ms; ` +
      `${busyAtOnce} of 20 queued refused as busy at once; ` +
      `the rest answered ${answers.filter((a) => a.ms >= 1000).map((a) => a.status).join(', ')}`);
    assert.ok(worst < HONEST_MS, `${worst} ms`);
    assert.ok(busyAtOnce >= 15, `${busyAtOnce} refused at once`);
    for (const a of answers.filter((x) => x.ms < 1000)) {
      assert.equal(a.status, 503);
      assert.equal(a.headers['retry-after'], '5');
    }
  } finally {
    signal(pid, 'SIGCONT');
  }
});

test('the new-wallet limit counts wallets made, per client', { timeout: 10 * 60 * 1000 }, async () => {
  const create = (/** @type {string} */ from, /** @type {Record<string, string>} */ headers = {}, body = { password: PASSWORD }) =>
    request({ method: 'POST', route: '/api/auth/create', body: JSON.stringify(body), from, headers });
  // Bad requests make nothing and count nothing (the limit is 1 here).
  for (let i = 0; i < 8; i += 1) assert.equal((await create('127.0.4.1', {}, /** @type {any} */ ({}))).status, 400);
  assert.equal((await create('127.0.4.1')).status, 200);
  assert.equal((await create('127.0.4.1')).status, 429);
  // Without a trusted proxy in front, X-Forwarded-For is the client's own word.
  const rows = [
    { from: '127.0.4.2', forwarded: '198.51.100.1', status: 200 },
    { from: '127.0.4.2', forwarded: '198.51.100.2', status: 429 },
    // Behind the trusted proxy, two clients are counted apart...
    { from: TRUSTED_PROXY, forwarded: '198.51.100.3', status: 200 },
    { from: TRUSTED_PROXY, forwarded: '198.51.100.4', status: 200 },
    // ...by the address the proxy saw, not one the client wrote before it.
    { from: TRUSTED_PROXY, forwarded: '203.0.113.7, 198.51.100.3', status: 429 },
  ];
  for (const row of rows) {
    const answer = await create(row.from, { 'X-Forwarded-For': row.forwarded });
    assert.equal(answer.status, row.status, JSON.stringify(row));
  }
});

test('Lock ends the session on the service and its wallet files go', { timeout: 10 * 60 * 1000 }, async () => {
  const wallet = await createWallet('127.0.5.1');
  const state = /** @type {{ state: string }} */ (copy).state;
  const files = () => [
    ...fs.readdirSync(path.join(state, 'wallets')).filter((f) => f.startsWith(wallet.wallet_id)),
    ...fs.readdirSync(path.join(state, 'logs')).filter((f) => f.includes(wallet.wallet_id)),
  ];
  const balance = () => request({ method: 'GET', route: '/api/wallet/balance', token: wallet.token });
  assert.equal((await balance()).status, 200);
  assert.ok(files().length >= 3, `wallet, keys and log: ${files()}`);
  const logout = () => request({ method: 'POST', route: '/api/auth/logout', body: '{}', token: wallet.token });
  assert.equal((await logout()).status, 200);
  assert.equal((await balance()).status, 401);
  assert.equal((await logout()).status, 401);
  assert.deepEqual(files(), []);
  assert.ok(fs.existsSync(path.join(state, 'wallets', 'funding.keys')), 'the funding wallet stays');
  const restored = await request({
    method: 'POST', route: '/api/auth/restore', from: '127.0.5.2',
    body: JSON.stringify({ seed: wallet.seed, password: PASSWORD }),
  });
  assert.equal(restored.status, 200, JSON.stringify(restored.body));
  assert.equal(restored.body.address, wallet.address);
  assert.notEqual(restored.body.wallet_id, wallet.wallet_id);
});
