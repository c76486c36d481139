'use strict';
// The development service's wallets. Everything about a wallet (its id, address,
// transaction ids and demo history) is derived from its seed phrase, so that
// restoring a seed gives back the same wallet a test created earlier, even after
// the service was restarted. Amounts are kept in atomic units (1e-12 XMR) so
// that sends subtract exactly.

const crypto = require('node:crypto');
const zlib = require('node:zlib');
const { WORDS } = require('./words');

const SEED_WORDS = 25;
// A restore takes the seed with or without its last word, the checksum, which
// Monero computes from the other 24: the wallet is made from those 24.
const KEY_WORDS = 24;
// Monero's checksum word is picked by the CRC-32 of the first letters of the
// other words (three for the English list).
const CHECKSUM_PREFIX = 3;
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
// The demo chain: its height when the demo history was made, and blocks per day
// (one every two minutes). A new wallet has scanned all of it.
const DEMO_HEIGHT = 3280000;
const BLOCKS_PER_DAY = 720;
// Outputs a new wallet would spend to send everything: two, the same as an
// ordinary payment, so that its send-all fee is the ordinary fee until a test
// gives it more.
const DEMO_OUTPUTS = 2;
// Fee of a receipt's row: the wallet paid nothing.
const NO_FEE = '0';
// The wallet's own change is locked for 10 blocks (about 20 minutes).
const CHANGE_LOCK_BLOCKS = 10;
const BLOCK_MINUTES = 2;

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

/**
 * The seed's words lower-cased and joined by single spaces, or null unless 24
 * or 25. Words are split at any white space, the ideographic space (U+3000) included.
 */
function normaliseSeed(text) {
  if (typeof text !== 'string') return null;
  const words = text.toLowerCase().split(/\s+/u).filter(Boolean);
  return words.length === KEY_WORDS || words.length === SEED_WORDS ? words.join(' ') : null;
}

/** What a wallet is made from: the seed's first 24 words (its checksum word is not needed). */
function seedKey(seed) {
  return seed.split(' ').slice(0, KEY_WORDS).join(' ');
}

/** Monero's checksum word of 24 words. */
function checksumWord(words) {
  const prefixes = words.map((w) => w.slice(0, CHECKSUM_PREFIX)).join('');
  return words[zlib.crc32(prefixes) % words.length];
}

function randomSeed() {
  const words = Array.from({ length: KEY_WORDS }, () => WORDS[crypto.randomInt(WORDS.length)]);
  return [...words, checksumWord(words)].join(' ');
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

/**
 * The fee of sending everything at a priority, in atomic units: an ordinary
 * payment's with two inputs, a quarter more for each further input.
 */
function sendAllFee(priority, inputs) {
  return Math.round((priorityFee(priority) * (Math.max(inputs, 2) + 2)) / 4);
}

/** Fees of every priority as decimal text, from a fee function of the priority. */
function feesBy(feeOf) {
  return Object.fromEntries(Object.keys(PRIORITY_UNITS).map((p) => [p, xmrText(feeOf(p))]));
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

/**
 * A demo row as the protocol gives it: a pending payment is still in the pool
 * (height 0; a pending swap waits for its counterparty, and the payment it
 * made is mined); a send paid the fee of a Normal payment.
 */
function demoRow(seed, { ago, ...tx }, i) {
  const mined = tx.status !== 'pending' || tx.type === 'swap';
  return {
    txid: derivedBytes(seed, `demo-tx-${i}`, 32).toString('hex'),
    ...tx,
    fee: tx.type === 'send' ? xmrText(priorityFee('medium')) : NO_FEE,
    created_at: new Date(DEMO_ANCHOR - Math.round(ago * DAY)).toISOString(),
    height: mined ? DEMO_HEIGHT - Math.round(ago * BLOCKS_PER_DAY) : 0,
  };
}

/** Builds the wallet that a seed's key (seedKey) stands for, with its demo data. */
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
    // What the wallet's other accounts hold, in atomic units; the page shows account 0.
    otherAccounts: 0,
    // The block the wallet has scanned to and the chain's height.
    height: DEMO_HEIGHT,
    daemonHeight: DEMO_HEIGHT,
    // Unlocked outputs that sending everything would spend (its fee grows with them).
    unlockedOutputs: DEMO_OUTPUTS,
    // Change of the wallet's own payments, still locked: in the total, not unlocked, not pending.
    lockedChange: 0,
    // Idempotency-Key -> the payment recorded under it (payments.js).
    payments: new Map(),
    txs: DEMO_TXS.map((tx, i) => demoRow(seed, tx, i)),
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
    return { ...this.signIn(seedKey(seed)), seed };
  }

  /**
   * A seed of 24 or 25 words gives the wallet of its first 24 (the stand-in
   * does not check the checksum word). `restore_height` and `restore_date` are
   * checked as the service checks them; the stand-in's wallets hold their
   * whole demo history, so where the scan would start changes nothing here.
   */
  restore(body) {
    const seed = normaliseSeed(body.seed);
    if (!seed) throw new RequestError(400, 'The seed must be 24 or 25 words');
    requirePassword(body.password);
    const height = body.restore_height;
    if (height !== undefined && !(Number.isSafeInteger(height) && height >= 0)) {
      throw new RequestError(400, 'restore_height must be a block height (a whole number of 0 or more)');
    }
    const date = body.restore_date;
    if (date !== undefined && !(typeof date === 'string' && /^\d{4}-(0[1-9]|1[0-2])$/.test(date))) {
      throw new RequestError(400, 'restore_date must be a month, as "2024-05"');
    }
    return this.signIn(seedKey(seed));
  }

  balance(w) {
    const answer = {
      balance: xmrText(w.total),
      unlocked: Number(xmrText(w.unlocked)),
      pending: xmrText(w.pending),
      price_usd: PRICE_USD,
      balance_usd: Math.round((w.total / ATOMIC_PER_XMR) * PRICE_USD * 100) / 100,
      estimated_fee: FEE_PER_UNIT,
      fees: feesBy(priorityFee),
      height: w.height,
      daemon_height: w.daemonHeight,
    };
    if (w.unlocked > 0) answer.send_all_fees = feesBy((p) => sendAllFee(p, w.unlockedOutputs));
    if (w.otherAccounts > 0) answer.other_accounts = xmrText(w.otherAccounts);
    return answer;
  }

  /**
   * Test control: sets a wallet's heights, other accounts, unlocked outputs
   * and locked change, and adds history rows (dev_controls.js checks them). A row's height comes
   * from its confirmations: none is a row still in the pool.
   */
  setWalletState(w, { height, daemonHeight, otherAccounts, unlockedOutputs, lockedChange, rows = [] }) {
    if (lockedChange !== undefined) {
      const atomic = toAtomic(lockedChange);
      w.total += atomic - w.lockedChange;
      w.lockedChange = atomic;
    }
    if (height !== undefined) w.height = height;
    if (daemonHeight !== undefined) w.daemonHeight = daemonHeight;
    if (otherAccounts !== undefined) w.otherAccounts = toAtomic(otherAccounts);
    if (unlockedOutputs !== undefined) w.unlockedOutputs = unlockedOutputs;
    for (const row of rows) {
      const confirmations = row.confirmations ?? 0;
      w.txs.push({
        txid: crypto.randomBytes(32).toString('hex'),
        status: confirmations > 0 ? 'confirmed' : 'pending',
        ...row,
        created_at: new Date().toISOString(),
        height: confirmations > 0 ? Math.max(w.height - confirmations + 1, 1) : 0,
        confirmations,
      });
    }
  }

  address(w) {
    return { address: w.address };
  }

  generateAddress(w, body) {
    w.subaddresses += 1;
    const bytes = derivedBytes(w.seed, `address-${w.subaddresses}`, ADDRESS_LENGTH);
    return { address: addressFrom(bytes), label: typeof body.label === 'string' ? body.label : '' };
  }

  /**
   * What is in the pool first (newest first), then by height, newest first;
   * rows of one block in the order they were recorded. A wallet that is
   * catching up knows nothing of the blocks it has not scanned yet. `limit`
   * caps the count when it is a positive integer.
   */
  transactions(w, limitText) {
    const order = (a, b) => {
      if ((a.height === 0) !== (b.height === 0)) return a.height === 0 ? -1 : 1;
      if (a.height === 0) return b.created_at.localeCompare(a.created_at);
      return b.height - a.height;
    };
    const scanned = w.txs.filter((tx) => tx.height <= w.height);
    const sorted = scanned.sort(order).map((tx) => ({
      ...tx,
      confirmations: tx.height > 0 ? Math.max(w.height - tx.height + 1, 0) : 0,
    }));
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
    const fee = body.all ? sendAllFee(body.priority, w.unlockedOutputs) : priorityFee(body.priority);
    const atomic = body.all ? w.unlocked - fee : toAtomic(positiveNumber(body.amount) ?? 0);
    if (!body.all && atomic <= 0) throw new RequestError(400, 'Invalid amount');
    if (atomic <= 0 || atomic + fee > w.unlocked) {
      const short = `Not enough unlocked money for this amount and its fee (about ${xmrText(fee)} XMR).`;
      if (w.lockedChange === 0) throw new RequestError(422, short);
      const wait = `can be spent in about ${CHANGE_LOCK_BLOCKS * BLOCK_MINUTES} minutes (${CHANGE_LOCK_BLOCKS} blocks)`;
      throw new RequestError(422, `${short} ${xmrText(w.lockedChange)} XMR is still locked and ${wait}.`);
    }
    w.unlocked -= atomic + fee;
    w.total -= atomic + fee;
    if (body.all) w.unlockedOutputs = 0;
    const tx = {
      txid: crypto.randomBytes(32).toString('hex'),
      type: 'send',
      amount: xmrText(atomic),
      fee: xmrText(fee),
      status: 'pending',
      created_at: new Date().toISOString(),
      height: 0,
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
