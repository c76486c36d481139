// @ts-check
'use strict';
// Payments through kestran-service on a copy of the shared local chain, when
// things go wrong: a daemon that stalls mid-payment (one payment per key,
// whatever is pressed meanwhile), two requests with one key at once, MAX
// (everything unlocked) from wallets of one and of several inputs at each
// priority, the fee shown against the fee charged, Monero's refusals in
// words, a wallet RPC killed, and the service stopped (SIGHUP, SIGKILL) just
// after a payment with its proof kept. One service serves every case, in
// order; each wait is bounded.
//
// Run: node --test tests/service/payments.test.js

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const crypto = require('node:crypto');

const chain = require('./local_chain');
const { client, waitFor, REQUEST_MS, FUNDED_MS } = require('./service_client');

const START_MS = 5 * 60 * 1000;
const SETTLED_MS = 5 * 60 * 1000;   // a payment mined and its change unlocked
const SEND_WAIT_S = 5;              // how long a send waits before "unknown"
const STALL_MS = 30 * 1000;         // the daemon stopped: longer than that

/** @type {import('./local_chain').Service | null} */
let service = null;
/** @type {{ state: string, remove: () => void } | null} */
let copy = null;
const { api, createWallet, balanceOf, waitUnlocked, transactions } =
  client(() => (service ? service.base : ''));

async function start() {
  if (!copy) throw new Error('no chain');
  service = await chain.startService(copy.state,
    { flags: ['--send-wait', String(SEND_WAIT_S)], timeoutMs: START_MS });
}

before(async () => {
  copy = await chain.copyChain();
  await start();
}, { timeout: 20 * 60 * 1000 });

after(async () => {
  if (service) await service.stop();
  const daemon = service && findProcess((p) => p.ppid === service?.child.pid && p.comm === 'monerod');
  if (daemon) signal(daemon, 'SIGCONT');
  if (copy) copy.remove();
}, { timeout: 3 * 60 * 1000 });

/**
 * The first process (pid) whose /proc entry satisfies `match`, or 0.
 * @param {(p: {pid: number, ppid: number, comm: string, cmdline: string}) => boolean} match
 */
function findProcess(match) {
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').replace(/\0/g, ' ');
      const p = { pid: Number(name), ppid, comm, cmdline };
      if (match(p)) return p.pid;
    } catch {
      // gone meanwhile
    }
  }
  return 0;
}

/** @param {number} pid @param {NodeJS.Signals} name */
function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

function daemonPid() {
  const pid = findProcess((p) => p.ppid === service?.child.pid && p.comm === 'monerod');
  assert.ok(pid > 0, 'the local chain\'s daemon runs');
  return pid;
}

/** @param {string} walletId */
function walletRpcPid(walletId) {
  return findProcess((p) => p.ppid === service?.child.pid && p.cmdline.includes(`wallet-${walletId}.log`));
}

const newKey = () => crypto.randomBytes(16).toString('hex');
const atomic = (/** @type {string} */ xmr) => {
  const [whole, fraction = ''] = xmr.split('.');
  return BigInt(whole) * 10n ** 12n + BigInt((fraction + '0'.repeat(12)).slice(0, 12));
};
const PRIORITIES = ['low', 'medium', 'high'];

/**
 * A send as the page makes it, with its payment key.
 * @param {any} from @param {object} body @param {string} [key]
 */
function send(from, body, key) {
  return api('POST', '/api/wallet/send', body, from.token, key ? { 'Idempotency-Key': key } : {});
}

/** Waits until the wallet's send `txid` is in a block. */
async function waitMined(/** @type {any} */ wallet, /** @type {string} */ txid) {
  return waitFor(`${txid} mined`, SETTLED_MS, async () => {
    const row = (await transactions(wallet.token)).find((t) => t.txid === txid && t.type === 'send');
    return row && row.status === 'confirmed' ? row : undefined;
  });
}

/** @type {Record<string, any>} */
const w = {};

test('wallets for the cases, funded', { timeout: FUNDED_MS + 10 * REQUEST_MS }, async () => {
  // Senders at each priority, three receivers that will hold several inputs,
  // three of one input each, and one for the stalled daemon.
  for (const name of ['low', 'medium', 'high', 'many1', 'many2', 'many3', 'one1', 'one2', 'one3', 'stall'])
    w[name] = await createWallet();
  await Promise.all(Object.values(w).map((x) => waitUnlocked(x.token, '10')));
});

test('fees shown hold at each priority; receivers get several inputs', { timeout: 3 * SETTLED_MS + 10 * REQUEST_MS }, async () => {
  const rows = [];
  for (let round = 0; round < 3; ++round) {
    const to = w[`many${round + 1}`];
    await Promise.all(PRIORITIES.map(async (priority) => {
      const from = w[priority];
      const shown = (await waitUnlocked(from.token, (b) => atomic(b.unlocked) > 0n && b.fees, SETTLED_MS)).fees[priority];
      const sent = await send(from, { address: to.address, amount: '0.5', priority }, newKey());
      assert.equal(sent.status, 200, JSON.stringify(sent.body));
      const charged = atomic(sent.body.fee);
      rows.push({ priority, shown, charged: sent.body.fee, ratio: Number(atomic(shown)) / Number(charged) });
      assert.ok(atomic(shown) >= charged, `${priority}: shown ${shown} < charged ${sent.body.fee}`);
      assert.ok(Number(atomic(shown)) <= 1.5 * Number(charged), `${priority}: shown ${shown} > 1.5 x ${sent.body.fee}`);
      await waitMined(from, sent.body.txid);
      // The change unlocks ten blocks later.
      await waitUnlocked(from.token, (b) => b.pending === '0', SETTLED_MS);
    }));
  }
  console.table(rows);
});

test('MAX sends everything from one input and from several, at each priority', { timeout: 2 * SETTLED_MS + 10 * REQUEST_MS }, async () => {
  const cases = [
    ['one1', 'low'], ['one2', 'medium'], ['one3', 'high'],
    ['many1', 'low'], ['many2', 'medium'], ['many3', 'high'],
  ];
  const rows = [];
  await Promise.all(cases.map(async ([name, priority]) => {
    const from = w[name];
    const before = await waitUnlocked(from.token, (b) => b.pending === '0', SETTLED_MS);
    const estimate = atomic(before.unlocked) - atomic(before.send_all_fees[priority]);
    const sent = await send(from, { address: w.stall.address, amount: '0', priority, all: true }, newKey());
    assert.equal(sent.status, 200, `${name} ${priority}: ${JSON.stringify(sent.body)}`);
    // Everything unlocked went: the amount and its fee.
    assert.equal(atomic(sent.body.amount) + atomic(sent.body.fee), atomic(before.unlocked), name);
    assert.ok(atomic(sent.body.amount) >= estimate, `${name}: the MAX figure ${estimate} is not above what went`);
    const after = await balanceOf(from.token);
    assert.equal(after.unlocked, '0', name);
    rows.push({ name, priority, unlocked: before.unlocked, shownFee: before.send_all_fees[priority], sent: sent.body.amount, fee: sent.body.fee });
  }));
  console.table(rows);
});

test('a stalled daemon: the outcome is unknown, and one key pays once', { timeout: SETTLED_MS + STALL_MS + 5 * REQUEST_MS }, async () => {
  const from = w.stall;
  await waitUnlocked(from.token, (b) => b.pending === '0' && atomic(b.unlocked) > 0n, SETTLED_MS);
  const body = { address: w.one1.address, amount: '0.3', priority: 'medium' };
  const key = newKey();
  const daemon = daemonPid();
  signal(daemon, 'SIGSTOP');
  const stalled = Date.now();
  let answers;
  try {
    // The first press, a second press of the same form, and the same request
    // from elsewhere with the same key: each unknown, none pays again.
    const first = await send(from, body, key);
    answers = [first, ...await Promise.all([send(from, body, key), send(from, body, key)])];
    const left = STALL_MS - (Date.now() - stalled);
    if (left > 0) await new Promise((r) => setTimeout(r, left));
  } finally {
    signal(daemon, 'SIGCONT');
  }
  for (const a of answers) {
    assert.equal(a.status, 409, JSON.stringify(a.body));
    assert.equal(a.body.outcome, 'unknown');
    assert.doesNotMatch(a.body.error, /try again/i);
  }
  const resumed = Date.now();
  const sent = await waitFor('the payment settled', SETTLED_MS, async () => {
    const a = await send(from, body, key);
    return a.status === 200 ? a : undefined;
  });
  console.log(`stalled ${((resumed - stalled) / 1000).toFixed(1)} s; settled ${((Date.now() - resumed) / 1000).toFixed(1)} s after the daemon came back`);
  assert.match(sent.body.txid, /^[0-9a-f]{64}$/);
  assert.equal(sent.body.amount, '0.3');
  await waitMined(from, sent.body.txid);
  const sends = (await transactions(from.token)).filter((t) => t.type === 'send');
  assert.deepEqual(sends.map((t) => t.txid), [sent.body.txid]);
  // Asked again, the same answer, never a second payment.
  const again = await send(from, body, key);
  assert.equal(again.headers.get('idempotency-replayed'), 'true');
  assert.equal(again.body.txid, sent.body.txid);
});

test('two requests with one key 50 ms apart pay once', { timeout: SETTLED_MS + 3 * REQUEST_MS }, async () => {
  const from = w.low;
  await waitUnlocked(from.token, (b) => b.pending === '0', SETTLED_MS);
  const body = { address: w.one2.address, amount: '0.2', priority: 'low' };
  const key = newKey();
  const first = send(from, body, key);
  await new Promise((r) => setTimeout(r, 50));
  const [a, b] = await Promise.all([first, send(from, body, key)]);
  assert.equal(a.status, 200, JSON.stringify(a.body));
  assert.equal(b.status, 200, JSON.stringify(b.body));
  assert.equal(a.body.txid, b.body.txid);
  await waitMined(from, a.body.txid);
  const mine = (await transactions(from.token)).filter((t) => t.type === 'send' && t.amount === '0.2');
  assert.equal(mine.length, 1);
});

test('refusals in words', { timeout: SETTLED_MS + 5 * REQUEST_MS }, async () => {
  const from = w.medium;
  const b = await waitUnlocked(from.token, (x) => x.pending === '0', SETTLED_MS);
  const a = w.one3.address;
  const typo = a.slice(0, 40) + (a[40] === 'A' ? 'B' : 'A') + a.slice(41);
  /** @type {Array<[string, object, number, RegExp]>} */
  const cases = [
    ['above unlocked', { address: a, amount: '1000', priority: 'low' }, 422,
      /^Not enough unlocked money for this amount and its fee \(about 0\.\d+ XMR\)\.$/],
    // All of it with no room for the fee: Monero's "not enough money".
    ['no room for the fee', { address: a, amount: b.unlocked, priority: 'high' }, 422,
      /^Not enough unlocked money for this amount and its fee \(about 0\.\d+ XMR\)\.$/],
    ['address refused', { address: typo, amount: '0.1', priority: 'low' }, 400, /^Invalid address$/],
  ];
  for (const [name, body, status, error] of cases) {
    const answer = await send(from, body, newKey());
    assert.equal(answer.status, status, `${name}: ${JSON.stringify(answer.body)}`);
    assert.match(answer.body.error, error, name);
    assert.equal(answer.body.outcome, 'not_sent', name);
  }
  // Just after a payment its change is locked: the refusal says for how long.
  const paid = await send(from, { address: a, amount: '0.1', priority: 'low' }, newKey());
  assert.equal(paid.status, 200, JSON.stringify(paid.body));
  const locked = await send(from, { address: a, amount: '1', priority: 'low' }, newKey());
  assert.equal(locked.status, 422, JSON.stringify(locked.body));
  assert.match(locked.body.error,
    /^Not enough unlocked money for this amount and its fee \(about 0\.\d+ XMR\)\. [\d.]+ XMR is still locked; it can be spent in about \d+ minutes \(\d+ blocks?\)\.$/);
});

test('a killed wallet RPC is replaced by the next request', { timeout: 3 * REQUEST_MS }, async () => {
  const wallet = w.high;
  await balanceOf(wallet.token);
  const pid = walletRpcPid(wallet.wallet_id);
  assert.ok(pid > 0, 'the wallet\'s RPC runs');
  signal(pid, 'SIGKILL');
  const state = () => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      return stat[stat.lastIndexOf(')') + 2];
    } catch {
      return 'gone';
    }
  };
  await waitFor('the RPC ended', 10000, async () => state() === 'Z' || state() === 'gone');
  const started = Date.now();
  const answer = await api('GET', '/api/wallet/balance', null, wallet.token);
  const took = Date.now() - started;
  console.log(`balance after the kill: ${answer.status} in ${(took / 1000).toFixed(1)} s`);
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  assert.ok(took < 15000, `took ${took} ms`);
  // The dead one was reaped: no zombie is left of it.
  assert.equal(state(), 'gone', 'the dead RPC was reaped');
});

test('the service stopped just after a payment keeps its proof', { timeout: 2 * START_MS + SETTLED_MS + 5 * REQUEST_MS }, async () => {
  for (const [stop, from] of /** @type {Array<[NodeJS.Signals, any]>} */ ([['SIGHUP', w.low], ['SIGKILL', w.medium]])) {
    await waitUnlocked(from.token, (b) => b.pending === '0' && atomic(b.unlocked) > atomic('0.2'), SETTLED_MS);
    const sent = await send(from, { address: w.one3.address, amount: '0.1', priority: 'low' }, newKey());
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    const s = service;
    if (!s) throw new Error('no service');
    const exited = new Promise((r) => s.child.once('exit', (code, sig) => r(code ?? sig)));
    s.child.kill(stop);
    const how = await exited;
    if (stop === 'SIGHUP') assert.equal(how, 0, 'SIGHUP stops the service cleanly');
    // Its children end with it (SIGKILL: by the kernel).
    await waitFor('the children gone', 30000, async () =>
      !findProcess((p) => p.ppid === s.child.pid));
    await start();
    const details = await api('GET', `/api/wallet/transaction?txid=${sent.body.txid}`, null, from.token);
    assert.equal(details.status, 200, `${stop}: ${JSON.stringify(details.body)}`);
    assert.match(details.body.tx_key, /^[0-9a-f]{64}$/, stop);
    assert.equal(details.body.type, 'send');
  }
});
