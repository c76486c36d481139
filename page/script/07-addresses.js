// ---- Monero addresses ----------------------------------------------------------------------
// An address is base58 in Monero's block form (every 8 bytes as 11
// characters, the last block shorter) of: its network and kind in one prefix
// byte, the public spend and view keys, a payment ID for an integrated
// address, and the first 4 bytes of the Keccak-256 hash of all before them.
// The hash (`keccak256`) is packed into this script at build time.

/** Characters of a base58 block by the bytes it holds (0 to 8). */
const BASE58_BLOCK_CHARS = [0, 2, 3, 5, 6, 7, 9, 10, 11];

/**
 * The bytes of Monero base58 text, or null when the text is not base58 of
 * that form: a character outside the alphabet, a last block of a length no
 * block has, or a block whose value does not fit its bytes.
 * @param {string} text
 * @returns {Uint8Array | null}
 */
function base58Decode(text) {
  const full = Math.floor(text.length / 11);
  const lastBytes = BASE58_BLOCK_CHARS.indexOf(text.length % 11);
  if (lastBytes < 0) return null;
  const out = new Uint8Array(full * 8 + lastBytes);
  for (let b = 0; b * 11 < text.length; b++) {
    const chars = text.slice(b * 11, b * 11 + 11);
    const bytes = b < full ? 8 : lastBytes;
    let value = 0n;
    for (const c of chars) {
      const digit = BASE58_ALPHABET.indexOf(c);
      if (digit < 0) return null;
      value = value * 58n + BigInt(digit);
    }
    if (value >= 1n << BigInt(8 * bytes)) return null;
    for (let i = bytes - 1; i >= 0; i--) {
      out[b * 8 + i] = Number(value & 0xffn);
      value >>= 8n;
    }
  }
  return out;
}

/**
 * Checks a Monero address in full. Gives {ok: true, network, kind} with the
 * network's name and the kind ('standard', 'subaddress', 'integrated'), or
 * {ok: false, message} with a message for the user.
 * @param {unknown} address
 * @returns {{ok: boolean, network?: string, kind?: string, message?: string}}
 */
function checkAddress(address) {
  const a = typeof address === 'string' ? address : '';
  if (!ADDRESS_CHARS.test(a)) {
    return { ok: false, message: 'This is not a Monero address: it has characters that no address has' };
  }
  if (!ADDRESS_LENGTHS.includes(a.length)) {
    return { ok: false, message: 'This is not a Monero address: an address has 95 characters, or 106 with a payment ID' };
  }
  const bytes = base58Decode(a);
  if (!bytes) return { ok: false, message: 'This is not a Monero address: it does not decode' };
  let found = null;
  for (const net of NETWORKS) {
    for (const kind of Object.keys(ADDRESS_BYTES)) if (net[kind] === bytes[0]) found = { network: net.name, kind };
  }
  if (!found) return { ok: false, message: 'This is not a Monero address: its network prefix is unknown' };
  if (bytes.length !== ADDRESS_BYTES[found.kind]) {
    return { ok: false, message: 'This is not a Monero address: its length does not fit its kind' };
  }
  const body = bytes.subarray(0, bytes.length - 4);
  const sum = keccak256(body);
  for (let i = 0; i < 4; i++) if (sum[i] !== bytes[body.length + i]) return { ok: false, message: ADDRESS_TYPO };
  return { ok: true, ...found };
}

/**
 * The network of session `s`'s wallet, from its own receive address; the program's own when that is not known.
 * @param {Session} s
 */
function walletNetwork(s) {
  const own = checkAddress(s.addr);
  return own.ok ? own.network : NETWORKS[0].name;
}

/**
 * Why the send form refuses a recipient address, or '' when it takes it: the
 * length rule first, then the full check, then the wallet's network.
 * @param {Session} s
 * @param {string} address
 */
function recipientProblem(s, address) {
  if (address.length < ADDRESS_MIN) return 'Invalid address';
  const c = checkAddress(address);
  if (!c.ok) return c.message;
  const own = walletNetwork(s);
  if (c.network !== own) return `This is a ${c.network} address; this wallet is on ${own}`;
  return '';
}
