'use strict';
// The development service's wallets. Everything about a wallet (its id, address,
// transaction ids and demo history) is derived from its seed phrase, so that
// restoring a seed gives back the same wallet a test created earlier, even after
// the service was restarted. Amounts are kept in atomic units (1e-12 XMR) so
// that sends subtract exactly.

const crypto = require('node:crypto');
const { WORDS } = require('./words');

const SEED_WORDS = 25;
const MIN_PASSWORD = 8;
const ADDRESS_LENGTH = 95;
// The first byte of a main-network standard address.
const MAINNET_PREFIX = 18;
const ATOMIC_PER_XMR = 1e12;
const BASE58 = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz';
const PRICE_USD = 152.37;
// Fee per priority unit: the balance answers it as `estimated_fee` (older
// pages scale it by the same units) and the fee of each priority as `fees`.
const FEE_PER_UNIT = 0.00012;
const PRIORITY_UNITS = { low: 1, medium: 4, high: 20 };
// The swap counterparty keeps 0.4 %.
const SWAP_KEEP = 0.996;
// Rates in XMR per coin; some as decimal text, because a real service sends both.
const SWAP_COINS = [
  { sym: 'BTC', name: 'Bitcoin', rate: 640.12 },
  { sym: 'ETH', name: 'Ethereum', rate: '23.4187' },
  { sym: 'USDT', name: 'Tether', rate: 0.006563 },
  { sym: 'SOL', name: 'Solana', rate: '1.2893' },
  { sym: 'LTC', name: 'Litecoin', rate: 0.6714 },
];
// Demo history dates hang off a fixed moment so that a restored wallet shows
// exactly the history it showed before.
const DEMO_ANCHOR = Date.UTC(2026, 10, 28, 14, 32, 0);
const DAY = 24 * 3600 * 1000;
// A new wallet's history: every kind and every status, amounts as numbers and
// as text. The pending receive is the balance's pending part.
const DEMO_TXS = [
  { type: 'receive', amount: '2.25', status: 'pending', ago: 0 },
  { type: 'send', amount: 0.75, status: 'confirmed', ago: 1.1 },
  { type: 'swap', amount: '1.9214', status: 'confirmed', ago: 2.3,
    swap_from_currency: 'ETH', swap_from_amount: '0.082' },
  { type: 'send', amount: '3.1', status: 'failed', ago: 4.2 },
  { type: 'swap', amount: 0.6403, status: 'pending', ago: 6.5,
    swap_from_currency: 'BTC', swap_from_amount: 0.001 },
  { type: 'receive', amount: 5.5, status: 'confirmed', ago: 9.4 },
  { type: 'receive', amount: '4.0', status: 'confirmed', ago: 14.7 },
];
const DEMO_BALANCE = { total: '12.5', unlocked: '10.25', pending: '2.25' };

/** A refusal that the service answers with `status` and `{error}`. */
class RequestError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/** Deterministic bytes from a key: SHA-256 in counter mode, per label. */
function derivedBytes(key, label, count) {
  const chunks = [];
  for (let i = 0; chunks.length * 32 < count; i++) {
    chunks.push(crypto.createHash('sha256').update(`${key}\0${label}\0${i}`).digest());
  }
  return Buffer.concat(chunks).subarray(0, count);
}

function base58From(bytes) {
  return Array.from(bytes, (b) => BASE58[b % 58]).join('');
}

/** Characters of a Monero base58 block by the bytes it holds (0 to 8). */
const BLOCK_CHARS = [0, 2, 3, 5, 6, 7, 9, 10, 11];

/** Monero's base58: every 8 bytes as 11 characters, the last block shorter. */
function moneroBase58(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += 8) {
    const block = bytes.subarray(at, at + 8);
    let value = 0n;
    for (const b of block) value = (value << 8n) | BigInt(b);
    let chars = '';
    for (let i = 0; i < BLOCK_CHARS[block.length]; i++) {
      chars = BASE58[Number(value % 58n)] + chars;
      value /= 58n;
    }
    text += chars;
  }
  return text;
}

/**
 * Keccak-256 of @noble/hashes, which is an ES module: loaded once, and the
 * service listens only once it is in (startDevService waits for hashReady).
 * @type {((bytes: Uint8Array) => Uint8Array) | null}
 */
let keccak256 = null;
const hashReady = import('@noble/hashes/sha3.js').then((m) => {
  keccak256 = m.keccak_256;
});

/**
 * A main-network Monero address of 64 key bytes (spend and view key): prefix
 * 18, the keys and the checksum, so that the page's full check passes it.
 * The keys are no real curve points: the service never spends.
 */
function addressFrom(keys) {
  const body = Buffer.concat([Buffer.from([MAINNET_PREFIX]), keys.subarray(0, 64)]);
  const sum = Buffer.from(keccak256(body)).subarray(0, 4);
  return moneroBase58(Buffer.concat([body, sum]));
}

/** The seed's words lower-cased and joined by single spaces, or null unless 25. */
function normaliseSeed(text) {
  if (typeof text !== 'string') return null;
  const words = text.trim().toLowerCase().split(/\s+/).filter(Boolean);
  return words.length === SEED_WORDS ? words.join(' ') : null;
}

function randomSeed() {
  return Array.from({ length: SEED_WORDS }, () => WORDS[crypto.randomInt(WORDS.length)]).join(' ');
}

/** Decimal text of an atomic amount, without trailing zeros. */
function xmrText(atomic) {
  const sign = atomic < 0 ? '-' : '';
  const abs = Math.abs(atomic);
  const whole = Math.floor(abs / ATOMIC_PER_XMR);
  const frac = String(abs % ATOMIC_PER_XMR).padStart(12, '0').replace(/0+$/, '');
  return sign + whole + (frac ? '.' + frac : '');
}

function toAtomic(xmr) {
  return Math.round(Number(xmr) * ATOMIC_PER_XMR);
}

/** The fee of a payment at a priority, in atomic units. */
function priorityFee(priority) {
  return toAtomic(FEE_PER_UNIT * PRIORITY_UNITS[priority]);
}

/** A positive decimal number from text or a JSON number, else null. */
function positiveNumber(value) {
  let n;
  if (typeof value === 'number') n = value;
  else if (typeof value === 'string' && /^\s*(\d+\.?\d*|\.\d+)\s*$/.test(value)) n = Number(value);
  else return null;
  return Number.isFinite(n) && n > 0 ? n : null;
}

function requirePassword(password) {
  if (typeof password !== 'string' || password.length < MIN_PASSWORD) {
    throw new RequestError(400, 'Password must be at least 8 characters');
  }
}

/** Builds the wallet that a normalised seed stands for, with its demo data. */
function walletFromSeed(seed) {
  const idBytes = derivedBytes(seed, 'wallet-id', 4);
  const wallet = {
    id: 100000 + (idBytes.readUInt32BE(0) % 900000),
    seed,
    address: addressFrom(derivedBytes(seed, 'address-0', ADDRESS_LENGTH)),
    subaddresses: 0,
    total: toAtomic(DEMO_BALANCE.total),
    unlocked: toAtomic(DEMO_BALANCE.unlocked),
    pending: toAtomic(DEMO_BALANCE.pending),
    // Idempotency-Key -> the payment recorded under it (payments.js).
    payments: new Map(),
    txs: DEMO_TXS.map(({ ago, ...tx }, i) => ({
      txid: derivedBytes(seed, `demo-tx-${i}`, 32).toString('hex'),
      ...tx,
      created_at: new Date(DEMO_ANCHOR - Math.round(ago * DAY)).toISOString(),
    })),
  };
  return wallet;
}

/** The wallets and sessions of one running service; all in memory. */
class WalletBook {
  constructor() {
    this.reset();
  }

  reset() {
    this.wallets = new Map(); // wallet id -> wallet
    this.sessions = new Map(); // bearer token -> wallet id
  }

  /** The wallet of an "Authorization: Bearer ..." header value, or null. */
  walletFor(authorization) {
    const m = /^Bearer\s+(\S+)\s*$/i.exec(authorization || '');
    const id = m ? this.sessions.get(m[1]) : undefined;
    return id === undefined ? null : this.wallets.get(id) || null;
  }

  /** Ends the session of an "Authorization: Bearer ..." header value (Lock). */
  logout(authorization) {
    const m = /^Bearer\s+(\S+)\s*$/i.exec(authorization || '');
    if (m) this.sessions.delete(m[1]);
    return {};
  }

  signIn(seed) {
    const fresh = walletFromSeed(seed);
    // A seed restored while its wallet is still held keeps that wallet's sends.
    if (!this.wallets.has(fresh.id)) this.wallets.set(fresh.id, fresh);
    const token = crypto.randomBytes(32).toString('hex');
    this.sessions.set(token, fresh.id);
    return { token, wallet_id: fresh.id };
  }

  create(body) {
    requirePassword(body.password);
    const seed = randomSeed();
    return { ...this.signIn(seed), seed };
  }

  restore(body) {
    const seed = normaliseSeed(body.seed);
    if (!seed) throw new RequestError(400, 'Seed phrase must be exactly 25 words');
    requirePassword(body.password);
    return this.signIn(seed);
  }

  balance(w) {
    return {
      balance: xmrText(w.total),
      unlocked: Number(xmrText(w.unlocked)),
      pending: xmrText(w.pending),
      price_usd: PRICE_USD,
      balance_usd: Math.round((w.total / ATOMIC_PER_XMR) * PRICE_USD * 100) / 100,
      estimated_fee: FEE_PER_UNIT,
      fees: Object.fromEntries(Object.keys(PRIORITY_UNITS).map((p) => [p, xmrText(priorityFee(p))])),
    };
  }

  address(w) {
    return { address: w.address };
  }

  generateAddress(w, body) {
    w.subaddresses += 1;
    const bytes = derivedBytes(w.seed, `address-${w.subaddresses}`, ADDRESS_LENGTH);
    return { address: addressFrom(bytes), label: typeof body.label === 'string' ? body.label : '' };
  }

  /** Newest first; `limit` caps the count when it is a positive integer. */
  transactions(w, limitText) {
    const sorted = [...w.txs].sort((a, b) => b.created_at.localeCompare(a.created_at));
    const limit = /^\d+$/.test(limitText || '') ? Number(limitText) : sorted.length;
    return sorted.slice(0, limit);
  }

  swapCoins() {
    return SWAP_COINS.map((c) => ({ ...c }));
  }

  /**
   * Pays at once (the stand-in has no network to wait for): `amount`, or with
   * `all` everything unlocked less the fee. Refusals are RequestErrors after
   * which nothing was paid. Keys and repeats are payments.js's part.
   */
  send(w, body) {
    if (typeof body.address !== 'string' || body.address.trim().length < ADDRESS_LENGTH) {
      throw new RequestError(400, 'Invalid address');
    }
    // Own members only: a name such as "constructor" must not reach the prototype.
    const known = typeof body.priority === 'string' && Object.hasOwn(PRIORITY_UNITS, body.priority);
    if (!known) throw new RequestError(400, 'Invalid priority');
    if (body.all !== undefined && typeof body.all !== 'boolean') throw new RequestError(400, 'Invalid all');
    const fee = priorityFee(body.priority);
    const atomic = body.all ? w.unlocked - fee : toAtomic(positiveNumber(body.amount) ?? 0);
    if (!body.all && atomic <= 0) throw new RequestError(400, 'Invalid amount');
    if (atomic <= 0 || atomic + fee > w.unlocked) {
      throw new RequestError(422, `Not enough unlocked money for this amount and its fee (about ${xmrText(fee)} XMR).`);
    }
    w.unlocked -= atomic + fee;
    w.total -= atomic + fee;
    const tx = {
      txid: crypto.randomBytes(32).toString('hex'),
      type: 'send',
      amount: xmrText(atomic),
      fee: xmrText(fee),
      status: 'pending',
      created_at: new Date().toISOString(),
      address: body.address.trim(),
    };
    w.txs.push(tx);
    return { amount: tx.amount, fee: tx.fee, txid: tx.txid, txids: [tx.txid], status: 'pending' };
  }

  swap(w, body) {
    const coin = SWAP_COINS.find((c) => c.sym === body.coin);
    if (!coin) throw new RequestError(400, 'Unsupported coin');
    const amount = positiveNumber(body.amount);
    if (amount === null) throw new RequestError(400, 'Invalid amount');
    const toAmount = amount * Number(coin.rate) * SWAP_KEEP;
    return {
      swap_id: crypto.randomBytes(8).toString('hex'),
      coin: coin.sym,
      amount: String(amount),
      deposit_address: depositAddress(coin.sym),
      to_amount: String(Number(toAmount.toFixed(12))),
    };
  }
}

/** A plausible-looking deposit address in the coin's own format. */
function depositAddress(sym) {
  const hex = (n) => crypto.randomBytes(n).toString('hex');
  const bech = (n) => Array.from(crypto.randomBytes(n), (b) => 'qpzry9x8gf2tvdw0s3jn54khce6mua7l'[b % 32]).join('');
  switch (sym) {
    case 'BTC': return 'bc1q' + bech(38);
    case 'LTC': return 'ltc1q' + bech(38);
    case 'SOL': return base58From(crypto.randomBytes(44));
    default: return '0x' + hex(20);
  }
}

module.exports = { WalletBook, RequestError, normaliseSeed, moneroBase58, SWAP_COINS, SWAP_KEEP, hashReady };
