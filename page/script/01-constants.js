// @ts-check
'use strict';
// Kestran wallet client: the page script. It is a thin client of the wallet
// service: every wallet operation happens there, and this script only keeps
// the session, asks the service and draws the screens into the skeleton.
// Its source is kept in parts, one per section; the build joins them in the
// order of their numbered names into the one script that is served, so this
// 'use strict' covers every part.

// ---- Constants ---------------------------------------------------------------

/** Base URL of the wallet service (scheme, host, port; no trailing slash). */
const API_BASE = '%%API_BASE%%';
/**
 * Base address of the QR-code image service that draws the receive address.
 * Empty in a private build: the page draws the code itself (drawQr).
 */
const QR_BASE = '%%QR_BASE%%';
/** Base address of the icon CDN that serves the coin pictures (empty: this origin). */
const ICON_CDN = '%%ICON_CDN%%';
/** Base address of the web-font service (empty: the build has the font inside). */
const FONT_CSS_BASE = '%%FONT_CSS_BASE%%';
/** The web-font style sheet (Inter); the one place that names it. */
const FONT_SHEET = FONT_CSS_BASE
  ? FONT_CSS_BASE + '/css2?family=Inter:wght@400;500;600;700&display=swap'
  : '/fonts/inter.css';
/** Path of the colour SVG icon set on the CDN; the lower-case ticker follows. */
const ICON_PATH = '%%ICON_PATH%%';
/** Side of the receive QR code in pixels, and its module and background colours. */
const QR_SIZE = 180;
const QR_FG = '#d4d4d4';
const QR_BG = '#111111';
/** The QR service's query for that size and those colours (its colours are hex without '#'). */
const QR_QUERY = `size=${QR_SIZE}x${QR_SIZE}&color=${QR_FG.slice(1)}&bgcolor=${QR_BG.slice(1)}`;
/** The most transactions the page asks for, and so the most it ever draws. */
const TX_LIMIT = 20;
/**
 * Longest service text drawn whole. Laying out one unbroken megabyte text
 * takes the web view seconds; no address, seed, identifier or message comes
 * near this length, so only a broken or hostile answer is cut.
 */
const TEXT_MAX = 1000;
/** Balance and transactions are read again this often while the wallet is open. */
const REFRESH_MS = 10000;
/** How long Lock waits for the service to end the session; it locks the page either way. */
const LOGOUT_WAIT_MS = 5000;
/** How long Lock shows that the service could not be told, before the page reloads. */
const LOCK_NOTICE_MS = 2500;
/** How long a clicked address box keeps its copied mark. */
const COPY_MARK_MS = 1200;
/** Fee estimate used when the service gives none (XMR per priority unit). */
const DEFAULT_FEE = 0.0001;
/** Local-storage key of the wallet identifier. */
const WID_KEY = 'k_wid';
/** Local-storage key where older versions kept the token; read once to take it over. */
const OLD_TOKEN_KEY = 'k_token';
/** The most swap coins the page draws; a longer list is cut. */
const COINS_MAX = 100;
/** Words in a seed phrase as the service makes it. */
const SEED_WORDS = 25;
/** Word counts a restore takes: a seed with its checksum word, or without it (Monero then computes it). */
const RESTORE_WORDS = [24, 25];
/** Shown when a seed to restore has another number of words. */
const SEED_COUNT = 'The seed must be 24 or 25 words';
/** Month of Monero's first block: no wallet was made before it. */
const FIRST_MONTH = '2014-04';
/** Blocks a wallet may lag behind the chain before its figures count as not final. */
const BEHIND_BLOCKS = 3;
/** Confirmations after which Monero lets received money be spent; a row counts them up to here. */
const CONFIRMATIONS_NEEDED = 10;
/** Monero reads an unlock time below this as a block height, from it on as a Unix time. */
const UNLOCK_TIME_HEIGHTS = 500000000;
/** Monero's base58 alphabet: the digits and letters less 0, O, I and l. */
const BASE58_ALPHABET = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz';
/** Characters a Monero address may hold (base58), and the lengths it may have. */
const ADDRESS_CHARS = /^[1-9A-HJ-NP-Za-km-z]+$/;
const ADDRESS_LENGTHS = [95, 106];
/**
 * The networks' address prefixes (the first byte of the decoded address) by
 * kind. The network the program is made for comes first: a wallet whose own
 * address is not known is taken to be on it.
 */
/** @type {{name: string, [kind: string]: number | string}[]} */
const NETWORKS = [
  { name: 'mainnet', standard: 18, subaddress: 42, integrated: 19 },
  { name: 'stagenet', standard: 24, subaddress: 36, integrated: 25 },
  { name: 'testnet', standard: 53, subaddress: 63, integrated: 54 },
];
/** Bytes of a decoded address: prefix, spend and view keys, payment ID (integrated only), checksum. */
/** @type {Record<string, number>} */
const ADDRESS_BYTES = { standard: 69, subaddress: 69, integrated: 77 };
/** Scheme of Monero payment requests and links (compared without regard to case). */
const URI_SCHEME = 'monero:';
/** A payment request's amount: a plain decimal number of XMR, at most 12 decimals. */
const URI_AMOUNT = /^(\d+(\.\d{0,12})?|\.\d{1,12})$/;
/** Shown when an address's checksum does not match: one character is wrong, or a few. */
const ADDRESS_TYPO = 'This address has a typo: its checksum does not match';
/** Shown when a create or restore answer holds no token the page can keep. */
const NO_SESSION = 'The service sent no usable session. Try again.';
/** Added to a failed send or swap that the service may have carried out all the same. */
const SEND_UNSURE =
  'We don\u2019t know yet whether this payment went through. It may still arrive. ' +
  'Press Send again to check \u2014 it will not pay twice.';
const SWAP_UNSURE = 'The swap may have been created: check your transactions before trying again.';
/** The send form's priority buttons, in order, with their labels. */
const PRIORITY_LABELS = /** @type {[Priority, string][]} */ ([
  ['low', 'Low'],
  ['medium', 'Normal'],
  ['high', 'Fast'],
]);
/**
 * Fee multiplier of each send priority, applied to the service's one fee
 * estimate when it sends no fee per priority (older services).
 * @type {Record<Priority, number>}
 */
const PRIORITY_MULT = { low: 1, medium: 4, high: 20 };
/** Piconero in the smallest step of the figure that MAX writes (4 decimals of XMR). */
const MAX_STEP = 10n ** 8n;
/** Random bytes of a payment's Idempotency-Key (sent as 32 hex digits). */
const PAYMENT_KEY_BYTES = 16;
/** MAX refused: nothing, or too little to pay the fee, is unlocked. */
const NOTHING_UNLOCKED = 'Nothing unlocked to send yet';
const FEE_NOT_COVERED = 'Your unlocked balance does not cover the fee';
/** Shortest recipient address the send form passes on to the service. */
const ADDRESS_MIN = 90;
/** Fee shown on the sent screen when the service's answer names none. */
const FEE_GUESS = '~0.0001';
/** Share of a swap's value that reaches the wallet: the swap counterparty keeps 0.4 %. */
const SWAP_KEEP = 0.996;
/** Shortest password that create accepts. */
const PASSWORD_MIN = 8;
/** Coins offered on the swap page when the service lists none (no rate known). */
const FALLBACK_COINS = ['BTC', 'ETH', 'USDT', 'SOL', 'LTC', 'BNB', 'XRP', 'DOGE'];
/** Local-storage key naming the wallet (its id as text) whose seed test has not passed. */
const UNCONFIRMED_KEY = 'k_seed_unconfirmed';
/** Shown in place of a value the page does not have: a figure not yet arrived, no wallet id or address. */
const UNKNOWN = '\u2014';
/** What Send and MAX say while no balance answer has arrived. */
const BALANCE_UNKNOWN = 'Balance not known yet. Wait until it has loaded.';
/** The mark beside a figure that may still change while the wallet catches up. */
const NOT_FINAL_TAG = '<span class="not-final-tag">not final</span>';
/**
 * Direction class, icon and sign of each kind of row; any other kind is outgoing.
 * @type {Record<'receive' | 'swap' | 'self' | 'out', [string, string, string]>}
 */
const TX_DIRECTIONS = {
  receive: ['in', '\u2193', '+'],
  swap: ['sw', '\u21C4', '+'],
  self: ['out', '\u21BB', '\u2212'],
  out: ['out', '\u2191', '\u2212'],
};
/** The sidebar footer's word for each state of the link to the wallet service. */
const LINK_WORDS = { wait: 'Connecting\u2026', ok: 'Connected', off: 'Offline', bad: 'Service error' };

/** The navigation entries, in the order the sidebar shows them. */
const navItems = [
  { id: 'wallet', icon: '\u2B21', label: 'Wallet' },
  { id: 'send', icon: '\u2197', label: 'Send' },
  { id: 'receive', icon: '\u2199', label: 'Receive' },
  { id: 'swap', icon: '\u21C4', label: 'Swap' },
  { id: 'history', icon: '\u25F7', label: 'History' },
  { id: 'settings', icon: '\u2699', label: 'Settings' },
];
