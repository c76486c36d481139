'use strict';
// Monero addresses checked in full by the page: real addresses of every kind
// on every network (made by Monero's own wallet RPC, fixtures/), the same
// addresses broken (one character changed, cut, another network's prefix),
// on the send page (its message before any request, another network than the
// wallet's refused) and on the receive page (a QR code only for an address
// that passes); and the packed Keccak-256 against its published vectors.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const f = require('./page_helpers');
// The stand-in service's encoder; the decoder below reads what it writes.
const { moneroBase58: encode } = require('../../devservice/wallets');

const env = f.useEnvironment();

const A = f.ADDRESSES;
const SEND = '/api/wallet/send';
const ADDRESS = '/api/wallet/address';
const TYPO = 'This address has a typo: its checksum does not match';
const BASE58 = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz';
const BLOCK_CHARS = [0, 2, 3, 5, 6, 7, 9, 10, 11];

// Monero's base58, both ways, for making broken forms here.
function decode(text) {
  const out = [];
  for (let at = 0; at < text.length; at += 11) {
    const chars = text.slice(at, at + 11);
    let v = 0n;
    for (const c of chars) v = v * 58n + BigInt(BASE58.indexOf(c));
    const n = BLOCK_CHARS.indexOf(chars.length);
    const block = [];
    for (let i = 0; i < n; i++) {
      block.unshift(Number(v & 0xffn));
      v >>= 8n;
    }
    out.push(...block);
  }
  return Uint8Array.from(out);
}
/** The address with another prefix byte; its checksum made anew when `keccak` is given. */
function withPrefix(address, prefix, keccak) {
  const bytes = decode(address);
  bytes[0] = prefix;
  if (keccak) bytes.set(keccak(bytes.subarray(0, bytes.length - 4)).subarray(0, 4), bytes.length - 4);
  return encode(bytes);
}

/** The address with the character at `at` replaced by the next one of the alphabet. */
function oneChanged(address, at) {
  const next = BASE58[(BASE58.indexOf(address[at]) + 1) % 58];
  return address.slice(0, at) + next + address.slice(at + 1);
}

/** Every address of the fixture: [name, address, network]. */
function realAddresses() {
  const rows = [];
  for (const [network, kinds] of Object.entries(A)) {
    for (const [kind, address] of Object.entries(kinds)) rows.push([`${network} ${kind}`, address, network]);
  }
  return rows;
}

/** Broken forms of real addresses, each with the message the send page gives. */
async function brokenAddresses() {
  const { keccak_256: keccak } = await import('@noble/hashes/sha3.js');
  const LENGTH = 'This is not a Monero address: an address has 95 characters, or 106 with a payment ID';
  const rows = [];
  for (const [name, address] of realAddresses().filter(([n]) => n.startsWith('mainnet'))) {
    rows.push([`${name}, one character changed`, oneChanged(address, 50), TYPO]);
    rows.push([`${name}, last character changed`, oneChanged(address, address.length - 1), TYPO]);
    rows.push([`${name}, cut by one`, address.slice(0, -1), LENGTH]);
    rows.push([`${name}, one character more`, address + '1', LENGTH]);
  }
  const std = A.mainnet.standard;
  rows.push(['a stagenet prefix, checksum left', withPrefix(std, 24, null), TYPO]);
  rows.push(['a testnet subaddress prefix, checksum made anew', withPrefix(std, 63, keccak),
    'This is a testnet address; this wallet is on mainnet']);
  rows.push(['an unknown prefix, checksum made anew', withPrefix(std, 17, keccak),
    'This is not a Monero address: its network prefix is unknown']);
  rows.push(['an integrated prefix on a standard length', withPrefix(std, 19, keccak),
    'This is not a Monero address: its length does not fit its kind']);
  rows.push(['a character outside base58', std.slice(0, 40) + '0' + std.slice(41),
    'This is not a Monero address: it has characters that no address has']);
  return rows;
}

test('the packed Keccak-256 gives the published vectors', async () => {
  await f.withWelcome(env, async ({ page }) => {
    const hex = await page.evaluate(() =>
      ['', 'abc'].map((t) => Array.from(keccak256(new TextEncoder().encode(t)), (b) => b.toString(16).padStart(2, '0')).join('')));
    assert.deepEqual(hex, [
      'c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470',
      '4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45',
    ]);
  });
});

test('send: every real address of the wallet\'s network goes; other networks and broken forms are refused before any request', async () => {
  const rows = [
    ...realAddresses().map(([name, address, network]) =>
      [name, address, network === 'mainnet' ? null : `This is a ${network} address; this wallet is on mainnet`]),
    ...(await brokenAddresses()),
  ];
  const rules = [f.always('/api/wallet/balance', { balance: 10, unlocked: 10 }), f.always(SEND, {}, { method: 'POST' })];
  await f.withWallet(env, { rules }, async ({ page }) => {
    let sent = 0;
    for (const [name, address, message] of rows) {
      await f.goTo(page, 'Send');
      await page.fill('#s-addr', address);
      await page.fill('#s-amt', '0.1');
      await f.press(page, 'Send');
      if (message === null) {
        sent += 1;
        await page.locator('.pg-title', { hasText: 'Sent!' }).waitFor({ timeout: f.SETTLE_MS });
        assert.equal((await f.sentBody(env.svc, 'POST', SEND, sent)).address, address, name);
      } else {
        await f.expectError(page, 's-err', message);
      }
      assert.equal((await f.requestsTo(env.svc, 'POST', SEND)).length, sent, name);
    }
  });
});

test('send: a wallet on stagenet takes stagenet addresses and refuses main-network ones', async () => {
  const rules = [f.always('/api/wallet/balance', { balance: 10, unlocked: 10 }), f.always(SEND, {}, { method: 'POST' }),
    f.always(ADDRESS, { address: A.stagenet.standard })];
  await f.withWallet(env, { rules }, async ({ page }) => {
    await f.goTo(page, 'Send');
    await page.fill('#s-addr', A.mainnet.standard);
    await page.fill('#s-amt', '0.1');
    await f.press(page, 'Send');
    await f.expectError(page, 's-err', 'This is a mainnet address; this wallet is on stagenet');
    await page.fill('#s-addr', A.stagenet.subaddress);
    await f.press(page, 'Send');
    await page.locator('.pg-title', { hasText: 'Sent!' }).waitFor({ timeout: f.SETTLE_MS });
    assert.equal((await f.requestsTo(env.svc, 'POST', SEND)).length, 1);
  });
});

test('receive: a QR code only for an address that passes the full check', async () => {
  const rows = [
    ...realAddresses().map(([name, address]) => [name, address, true]),
    // A well-formed address of another network is still an address: only the send form refuses it.
    ...(await brokenAddresses()).map(([name, address, message]) => [name, address, message.startsWith('This is a ')]),
  ];
  for (const [name, address, passes] of rows) {
    await f.withWallet(env, { rules: [f.always(ADDRESS, { address })] }, async ({ page }) => {
      await f.goTo(page, 'Receive');
      assert.equal(await page.locator('.qr-center img').count(), passes ? 1 : 0, name);
      assert.equal(await page.locator('#recv-wrong').count(), passes ? 0 : 1, name);
      assert.equal(await f.text(page, '#recv-addr'), address, name);
    });
  }
});
