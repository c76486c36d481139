#!/usr/bin/env node
'use strict';
// Wallet service benchmark on a fresh local chain: prints figures, asserts
// nothing, not run by CTest.
//
//   first start     the service's first start: the chain's first blocks and the
//                   funding wallet, until it listens;
//   create          POST /api/auth/create and the wallet page's first loads
//                   (balance, address, transactions), as the page makes them;
//   restore         POST /api/auth/restore of that seed and the same loads;
//   send→confirmed  a send until the sender's history shows it confirmed;
//   memory          resident size of monerod and of each open wallet RPC;
//   capacity        N wallets with sessions, each refreshing its balance every
//                   10 s for a while; the service's and its children's CPU
//                   time over that span and their memory, extrapolated to
//                   this machine's cores and available memory.
//
// Usage: node bench/service_bench.js [--wallets N] [--seconds S]
//   (KESTRAN_SERVICE names the program; default build/kestran-service)

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const chain = require('../tests/service/local_chain');

const args = process.argv.slice(2);
const flag = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const WALLETS = flag('--wallets', 8);
const SECONDS = flag('--seconds', 120);
const REFRESH_MS = 10000;
const PASSWORD = 'a password of the bench';
const TICK = 100;  // clock ticks per second in /proc (USER_HZ), 100 on Linux

let base = '';
const secs = (ms) => `${(ms / 1000).toFixed(1)} s`;
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;

async function api(method, route, body, token) {
  const res = await fetch(base + route, {
    method,
    headers: {
      'Content-Type': 'application/json',
      Origin: 'kestran://localhost',
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(300000),
  });
  const json = await res.json();
  if (res.status !== 200) throw new Error(`${method} ${route}: ${res.status} ${JSON.stringify(json)}`);
  return json;
}

async function until(what, ms, check) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`no ${what} within ${ms} ms`);
    await new Promise((r) => setTimeout(r, 500));
  }
}

const pageLoads = (token) => Promise.all([
  api('GET', '/api/wallet/balance', undefined, token),
  api('GET', '/api/wallet/address', undefined, token),
  api('GET', '/api/wallet/transactions?limit=5', undefined, token),
]);

/** Every process under `pid` (itself included), from /proc. */
function tree(pid) {
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number);
  const parent = new Map();
  for (const p of all) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      parent.set(p, Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* ended meanwhile */ }
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++) for (const [p, pp] of parent) if (pp === out[i]) out.push(p);
  return out;
}

function info(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return {
      name: /Name:\s+(\S+)/.exec(status)[1],
      rssKib: Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] || 0),
      cpuS: (Number(f[11]) + Number(f[12])) / TICK,  // utime + stime
    };
  } catch {
    return null;
  }
}

const snapshot = (pid) => tree(pid).map((p) => ({ pid: p, ...info(p) })).filter((p) => p.name);
const cpuOf = (procs) => procs.reduce((s, p) => s + p.cpuS, 0);

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestran-bench-'));
  let service = null;
  try {
    let t = Date.now();
    service = await chain.startService(path.join(dir, 'state'), {
      timeoutMs: 30 * 60 * 1000,
      testFlags: false,  // the default block interval, as a user runs it
      flags: ['--max-wallets', String(WALLETS + 4), '--wallet-idle', '3600', '--create-limit', '1000'],
    });
    base = service.base;
    console.log(`first start of the local chain: ${secs(Date.now() - t)}`);

    t = Date.now();
    const a = await api('POST', '/api/auth/create', { password: PASSWORD });
    await pageLoads(a.token);
    console.log(`create to the wallet page's data: ${secs(Date.now() - t)}`);

    t = Date.now();
    const r = await api('POST', '/api/auth/restore', { seed: a.seed, password: PASSWORD });
    await pageLoads(r.token);
    console.log(`restore to the wallet page's data: ${secs(Date.now() - t)}`);

    t = Date.now();
    await until('start coins', 15 * 60 * 1000,
      async () => (await api('GET', '/api/wallet/balance', undefined, a.token)).unlocked === '10');
    console.log(`create to start coins unlocked: ${secs(Date.now() - t)}`);
    const b = await api('POST', '/api/auth/create', { password: PASSWORD });
    const to = (await api('GET', '/api/wallet/address', undefined, b.token)).address;
    t = Date.now();
    const sent = await api('POST', '/api/wallet/send', { address: to, amount: '1', priority: 'medium' }, a.token);
    await until('the confirmation', 10 * 60 * 1000, async () => {
      const list = await api('GET', '/api/wallet/transactions?limit=20', undefined, a.token);
      return list.some((x) => x.txid === sent.txid && x.status === 'confirmed');
    });
    console.log(`send to confirmed: ${secs(Date.now() - t)} (fee ${sent.fee} XMR)`);

    const procs = snapshot(service.child.pid);
    const daemon = procs.find((p) => p.name === 'monerod');
    const wallets = procs.filter((p) => p.name.startsWith('monero-wallet'));
    const self = procs.find((p) => p.pid === service.child.pid);
    console.log(`memory: monerod ${mib(daemon ? daemon.rssKib : 0)}, service ${mib(self.rssKib)}, ` +
      `wallet RPCs ${wallets.map((w) => mib(w.rssKib)).join(', ')}`);

    // Capacity: WALLETS sessions refreshing every 10 s.
    const tokens = [a.token, b.token];
    while (tokens.length < WALLETS) {
      tokens.push((await api('POST', '/api/auth/create', { password: PASSWORD })).token);
    }
    for (const token of tokens) await pageLoads(token);
    const before = snapshot(service.child.pid);
    const started = Date.now();
    let refreshes = 0;
    let slowest = 0;
    await Promise.all(tokens.map(async (token, i) => {
      await new Promise((res) => setTimeout(res, (i * REFRESH_MS) / tokens.length));
      while (Date.now() - started < SECONDS * 1000) {
        const t0 = Date.now();
        await api('GET', '/api/wallet/balance', undefined, token);
        slowest = Math.max(slowest, Date.now() - t0);
        refreshes++;
        await new Promise((res) => setTimeout(res, Math.max(0, REFRESH_MS - (Date.now() - t0))));
      }
    }));
    const span = (Date.now() - started) / 1000;
    const after = snapshot(service.child.pid);
    const walletProcs = after.filter((p) => p.name.startsWith('monero-wallet'));
    const daemonNow = after.find((p) => p.name === 'monerod');
    const cpu = cpuOf(after) - cpuOf(before.filter((p) => after.some((q) => q.pid === p.pid)));
    const perWalletKib = walletProcs.reduce((s, p) => s + p.rssKib, 0) / Math.max(1, walletProcs.length);
    const cpuShare = cpu / span;                          // cores busy, all wallets
    const cpuPerWallet = cpuShare / tokens.length;
    const memAvailableKib = Number(/MemAvailable:\s+(\d+)/.exec(fs.readFileSync('/proc/meminfo', 'utf8'))[1]);
    const byMemory = Math.floor(memAvailableKib / perWalletKib);
    const byCpu = Math.floor((os.cpus().length * 0.8) / cpuPerWallet);
    console.log(`capacity run: ${tokens.length} wallets, a balance every 10 s each, ${span.toFixed(0)} s: ` +
      `${refreshes} refreshes, slowest ${slowest} ms, ${walletProcs.length} wallet RPCs open`);
    console.log(`  CPU: ${(cpuShare * 100).toFixed(1)}% of one core in all (service, daemon, wallets; ` +
      `blocks made meanwhile included), ${(cpuPerWallet * 100).toFixed(2)}% per wallet`);
    console.log(`  memory: ${mib(perWalletKib)} per open wallet RPC, daemon ${mib(daemonNow ? daemonNow.rssKib : 0)}, ` +
      `${mib(memAvailableKib)} still available`);
    console.log(`  extrapolated on this machine (${os.cpus().length} cores, 80% usable): ` +
      `about ${Math.min(byMemory, byCpu)} open wallets ` +
      `(memory allows ${byMemory} more, CPU ${byCpu}); the wallet cap (--max-wallets) closes the oldest beyond it`);
  } finally {
    if (service) await service.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exitCode = 1;
});
