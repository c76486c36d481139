// @ts-check
'use strict';
// Kestran wallet client: the page script. It is a thin client of the wallet
// service: every wallet operation happens there, and this script only keeps
// the session, asks the service and draws the screens into the skeleton.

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
/** Words in a seed phrase. */
const SEED_WORDS = 25;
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
const SEND_UNSURE = 'The payment may have gone through: check your transactions before sending again.';
const SWAP_UNSURE = 'The swap may have been created: check your transactions before trying again.';
/** Fee multiplier of each send priority; anything else counts as normal. */
/** The send form's priority buttons, in order, with their labels. */
const PRIORITY_LABELS = /** @type {[Priority, string][]} */ ([
  ['low', 'Low'],
  ['medium', 'Normal'],
  ['high', 'Fast'],
]);
/** @type {Record<Priority, number>} */
const PRIORITY_MULT = { low: 1, medium: 4, high: 20 };
/** Fee multiplier of the Normal priority: the fee hint's start, MAX and the settings page use it. */
const NORMAL_MULT = PRIORITY_MULT.medium;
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

// ---- Client state --------------------------------------------------------------

/**
 * The client's one set of state, held in memory for the life of the page; a
 * reload (lock) starts it afresh. Every screen is drawn from it. Everything
 * of a signed-in wallet lives in `session` (see newSession) and nowhere else.
 *
 * session         the current session (newSession), or null while signed out
 * view            id of the page shown (one of navItems)
 * verifyNums      the three word positions (1..25, ascending) that the seed test asks for
 * link            the link to the wallet service: 'wait' before any answer,
 *                 'ok' while the latest request got an answer (4xx included),
 *                 'off' after one that could not connect, 'bad' after a
 *                 server error or an answer that is not JSON
 * storeUnreadable true while the token store holds a session that it could not
 *                 read: creating or restoring would replace it, so both ask first
 * paymentLink     a monero: link from the desktop that waits for a wallet to be
 *                 open (text), or null; see openPaymentLink
 * paymentLinkNote what the wallet page says about a link that was dropped, or ''
 * onboardingForm  'create' or 'restore' while that form's request is out or its
 *                 wallet is being entered (the restore form stays on screen
 *                 meanwhile); a second press sends nothing until the request
 *                 has failed or the session it began has ended
 */
/**
 * @typedef {object} Balance
 * @property {number} total
 * @property {number} unlocked
 * @property {number} pending
 * @property {number | null} price
 * @property {number | null} usd
 * @property {number} fee
 */
/**
 * A transaction record as the service sent it; any member may be missing or
 * of another type, so every one is checked where it is drawn.
 * @typedef {{ type?: unknown, status?: unknown, amount?: unknown, created_at?: any,
 *   swap_from_amount?: unknown, swap_from_currency?: unknown, [key: string]: unknown } | null} Transaction
 */
/** @typedef {{ sym?: any, rate?: any } | null} SwapCoin */
/** @typedef {'send' | 'swap'} FormName */
/** @typedef {{ message: string, at: Date, seen: boolean }} UnsureNote */
/** @typedef {{ r: any, coin: string | null, amount: string }} SwapResult */
/** @typedef {'low' | 'medium' | 'high'} Priority A send priority as the service names it. */
/**
 * The coin chosen on the swap page: its symbol as drawn on its tile, and its
 * rate (XMR per coin, 0 when the service sent none).
 * @typedef {{ coin: string, rate: number }} SwapChoice
 */
/**
 * @typedef {object} Session
 * @property {string} token
 * @property {string | number | null} wid
 * @property {Balance} bal
 * @property {Date | null} balAt
 * @property {string | null | undefined} addr
 * @property {Transaction[]} txs
 * @property {Date | null} txsAt
 * @property {SwapCoin[]} coins
 * @property {boolean} stale
 * @property {string | null} seed
 * @property {boolean} unsaved
 * @property {boolean} unsavedSeen
 * @property {Set<FormName>} sending
 * @property {Map<FormName, UnsureNote>} unsure
 * @property {boolean} entered
 * @property {SwapResult | null} swapCreated
 * @property {Priority} sendPriority
 * @property {SwapChoice | null} swapChoice
 * @property {ReturnType<typeof setInterval> | null} refreshTimer
 */
/**
 * @typedef {object} ClientStateShape
 * @property {Session | null} session
 * @property {string} view
 * @property {number[]} verifyNums
 * @property {'wait' | 'ok' | 'off' | 'bad'} link
 * @property {boolean} storeUnreadable
 * @property {string | null} paymentLink
 * @property {string} paymentLinkNote
 * @property {'create' | 'restore' | null} onboardingForm
 */
/** @type {ClientStateShape} */
const ClientState = {
  session: null,
  view: 'wallet',
  verifyNums: [],
  link: 'wait',
  storeUnreadable: false,
  paymentLink: null,
  paymentLinkNote: '',
  onboardingForm: null,
};

/**
 * A new signed-in session. It is made when a session begins (a saved token at
 * start, or a create or restore answer) and dropped when it ends (a 401 answer,
 * lock). Every request of the session carries it, and its answer is written
 * into it; once it is no longer ClientState.session, its answers draw nothing,
 * so nothing of an ended wallet can show as the next one's.
 *
 * token        bearer token: non-empty, well-formed text
 * wid          wallet identifier as the service sent it (text after a restart), or null
 * bal          balance record: total, unlocked and pending (numbers), price and
 *              usd (numbers, or null when the service sent no price) and fee
 *              (XMR per priority unit, never 0);
 *              its figures mean nothing while balAt is null
 * balAt        when the latest balance answer arrived (Date), null before the first
 * addr         the wallet's receive address, or no value (null, undefined, '')
 * txs          transactions in the order the service sent them (newest first)
 * txsAt        when the latest transaction list arrived, null before the first
 * coins        coins the swap page offers, each {sym, rate}, at most COINS_MAX
 * stale        true while the latest load or refresh had a request fail
 * seed         seed phrase of a wallet just created, until the seed test passes
 * unsaved      true when the token store keeps the token for this run only, or not at all
 * unsavedSeen  true once the user has acknowledged the not-remembered notice
 * sending      forms ('send', 'swap') whose request is on its way; their
 *              button is inactive meanwhile, on whichever page the user is
 * unsure       forms whose last request may have been carried out although it
 *              failed (no answer, server failure): form to {message, at, seen},
 *              the message as the form showed it, `at` when it failed and
 *              `seen` once the wallet or history page has shown transactions
 *              read after that; kept until the user has seen them, or has
 *              acknowledged it, or sends that form again
 * entered      true once the wallet's pages are drawn (its first load is in)
 * swapCreated  a swap created while the user was on another page ({r, coin,
 *              amount}: the answer and what was asked), until the swap page shows it
 * refreshTimer handle of the periodic refresh, or null
 * sendPriority the priority chosen on the send form (Normal each time it is drawn)
 * swapChoice   the coin chosen on the swap form (BTC each time it is drawn, when
 *              offered), or null for none
 */
/**
 * @param {string} token
 * @param {string | number | null} [wid]
 * @returns {Session}
 */
function newSession(token, wid) {
  return {
    token,
    wid: wid ?? null,
    bal: /** @type {Balance} */ (toBalance({ balance: 0 })),
    balAt: null,
    addr: null,
    txs: [],
    txsAt: null,
    coins: [],
    stale: false,
    seed: null,
    unsaved: false,
    unsavedSeen: false,
    sending: new Set(),
    unsure: new Map(),
    entered: false,
    swapCreated: null,
    refreshTimer: null,
    sendPriority: 'medium',
    swapChoice: null,
  };
}

/**
 * True while `s` is the session shown; answers for any other session change nothing.
 * @param {Session | null} s
 */
function current(s) {
  return s !== null && s === ClientState.session;
}

/**
 * Makes `s` the current session, ending any other first.
 * @param {Session} s
 */
function beginSession(s) {
  if (ClientState.session) dropSession();
  ClientState.session = s;
}

/** Drops the current session: its timer stops and nothing of it is drawn again. */
function dropSession() {
  const s = ClientState.session;
  if (!s) return;
  if (s.refreshTimer) clearInterval(s.refreshTimer);
  s.refreshTimer = null;
  ClientState.session = null;
}

// ---- Small helpers ---------------------------------------------------------------

/**
 * The document's element with this id, or null.
 * @param {string} id
 */
function el(id) {
  return document.getElementById(id);
}

/**
 * Makes text safe in HTML text and in quoted attribute values.
 * @param {string} text
 */
function esc(text) {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

/**
 * The text of a value, with the empty text for values that count as false
 * (null, undefined, '', 0, NaN): a member the service left out shows nothing.
 * @param {unknown} v
 */
function orEmpty(v) {
  return v ? String(v) : '';
}

/**
 * A service value as the page draws it: its text (orEmpty), clipped.
 * @param {unknown} v
 */
function shown(v) {
  return clip(orEmpty(v));
}

/**
 * The text, cut to TEXT_MAX characters with an ellipsis when longer.
 * @param {string} text
 */
function clip(text) {
  return text.length > TEXT_MAX ? text.slice(0, TEXT_MAX) + '\u2026' : text;
}

/**
 * Fixed-decimal text of a number (the service may send decimal text).
 * @param {unknown} v
 * @param {number} decimals
 */
function fmt(v, decimals) {
  return Number(v).toFixed(decimals);
}

/**
 * The number at the start of a text, or NaN when it does not start with one.
 * @param {unknown} text
 * @returns {number}
 */
function leadingNumber(text) {
  return parseFloat(String(text));
}

/**
 * True when an address or similar value is present: not null, undefined or ''.
 * @param {unknown} v
 */
function hasValue(v) {
  return v !== null && v !== undefined && v !== '';
}

/**
 * The value of a form field, '' when the field is not on the page.
 * @param {string} id
 * @returns {string}
 */
function fieldValue(id) {
  const e = /** @type {HTMLInputElement | HTMLTextAreaElement | null} */ (el(id));
  return e ? e.value : '';
}

/**
 * Coin picture address; the symbol becomes one path segment, never more.
 * @param {unknown} sym
 */
function coinIcon(sym) {
  return ICON_CDN + ICON_PATH + encodeURIComponent(toWellFormed(sym).toLowerCase()) + '.svg';
}

/**
 * Hides a form's error line (its text stays) and returns it for later messages.
 * @param {string} id
 */
function hideErr(id) {
  const e = el(id);
  if (e) e.className = 'error';
  return e;
}

/**
 * Shows a message in an error line as plain text.
 * @param {HTMLElement | null} e
 * @param {unknown} message
 */
function showErr(e, message) {
  if (!e) return;
  e.textContent = clip(String(message));
  e.className = 'error show';
}

/**
 * Hands text to the clipboard without waiting; a refused write shows nothing.
 * @param {string} text
 */
function copyText(text) {
  try {
    navigator.clipboard.writeText(text).catch(() => {});
  } catch (e) {
    // No clipboard in this web view: nothing to tell the user.
  }
}

/**
 * Marks a clicked address box for a moment; the timer acts on that element only.
 * @param {HTMLElement | null} box
 */
function markCopied(box) {
  if (!box) return;
  box.classList.add('copied');
  setTimeout(() => box.classList.remove('copied'), COPY_MARK_MS);
}

/**
 * Adds the web-font style sheet without letting it hold the page up. A sheet
 * for another medium holds neither drawing nor scripts; once it has arrived it
 * is switched to every medium, and the text changes to the web font. Until
 * then, or for good when its host never answers, the fallback font shows.
 */
function loadFontSheet() {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.media = 'print';
  link.addEventListener('load', () => {
    link.media = 'all';
  });
  link.href = FONT_SHEET;
  document.head.appendChild(link);
}

// ---- Service client ------------------------------------------------------------------

/**
 * A failed service request; its message is written for the user. `status` is
 * the answer's HTTP status, 0 when no answer came (no connection, time-out).
 */
class ServiceError extends Error {
  /**
   * @param {string} message
   * @param {number} status
   */
  constructor(message, status) {
    super(message);
    this.name = 'ServiceError';
    this.status = status;
  }
}

/**
 * True when a failed request may still have been carried out by the service:
 * no answer came, or the service failed while answering it.
 * @param {unknown} e
 */
function mayHaveActed(e) {
  return e instanceof ServiceError && (e.status === 0 || e.status >= 500);
}

/**
 * Sends one request to the wallet service for session `s` (null: create and
 * restore, which have none) and returns the parsed JSON answer. Every failure
 * becomes a ServiceError; a 401 also ends `s` at once, because the service
 * uses it only for a missing or expired token.
 * @param {string} method
 * @param {string} path
 * @param {object | undefined} body
 * @param {Session | null} [s]
 */
async function api(method, path, body, s = ClientState.session) {
  /** @type {Record<string, string>} */
  const headers = { 'Content-Type': 'application/json' };
  if (s) headers.Authorization = 'Bearer ' + s.token;
  /** @type {RequestInit} */
  const init = { method, headers };
  if (body !== undefined) init.body = JSON.stringify(body);

  let res;
  try {
    res = await fetch(API_BASE + path, init);
  } catch (e) {
    setLink('off');
    throw new ServiceError('Connection failed. Check internet.', 0);
  }
  if (res.status === 401) {
    setLink('ok');
    // A late answer for an ended session leaves the current one alone; one
    // for create or restore leaves a session begun meanwhile alone.
    if (s ? current(s) : !ClientState.session) endSession();
    throw new ServiceError('Session expired', 401);
  }
  let data;
  try {
    data = JSON.parse(await res.text(), plainMember);
  } catch (e) {
    setLink('bad');
    throw new ServiceError('Server error (' + res.status + ')', res.status);
  }
  // A refusal (4xx) is still an answer from a working service.
  setLink(res.status >= 500 ? 'bad' : 'ok');
  if (res.status < 200 || res.status > 299) {
    const error = data === null ? null : data.error;
    throw new ServiceError(error ? String(error) : 'Request failed', res.status);
  }
  return data;
}

/**
 * Drops answer members named toString or valueOf: as data they would take over
 * how the record turns into text or a number, and the conversion would throw.
 * @param {string} key
 * @param {unknown} value
 */
function plainMember(key, value) {
  return key === 'toString' || key === 'valueOf' ? undefined : value;
}

/**
 * Ends the current session, which the service no longer accepts, and shows
 * the welcome screen. Without one (a 401 to create or restore) the store is
 * left alone: it may hold a session that it could not read.
 */
function endSession() {
  if (ClientState.session) {
    dropSession();
    tokenStoreRemove();
    localStorage.removeItem(OLD_TOKEN_KEY);
  }
  ClientState.onboardingForm = null;
  showWelcome();
}

/**
 * `api` for a session form's request; the form counts as sending until the
 * answer is in, and what an earlier request may have done is superseded.
 * @param {Session} s
 * @param {FormName} form
 * @param {string} method
 * @param {string} path
 * @param {object} body
 */
async function formRequest(s, form, method, path, body) {
  s.sending.add(form);
  s.unsure.delete(form);
  renderFormState(s);
  try {
    return await api(method, path, body, s);
  } finally {
    s.sending.delete(form);
    renderFormState(s);
  }
}

/**
 * The transactions of an answer, at most as many as the page asks for.
 * @param {unknown} answer
 */
function txsFrom(answer) {
  return Array.isArray(answer) ? answer.slice(0, TX_LIMIT) : [];
}

/**
 * The swap coins of an answer, at most COINS_MAX.
 * @param {unknown} answer
 */
function coinsFrom(answer) {
  return Array.isArray(answer) ? answer.slice(0, COINS_MAX) : [];
}

/**
 * A figure as the service may send it: a finite number, or text that spells a
 * decimal number (white space around it allowed). Only decimal text counts:
 * the script's own conversion would also read "0x10" as 16 and "Infinity".
 */
const DECIMAL_TEXT = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

/**
 * True for a figure the service may send: a finite number, or decimal text.
 * @param {unknown} v
 */
function isFigure(v) {
  if (typeof v === 'number') return Number.isFinite(v);
  return typeof v === 'string' && DECIMAL_TEXT.test(v) && Number.isFinite(+v);
}

/**
 * The number a figure stands for, or NaN for anything that is not a figure.
 * @param {unknown} v
 */
function figure(v) {
  return isFigure(v) ? +v : NaN;
}

/**
 * A figure with fixed decimals, or the unknown mark for anything that is not a figure.
 * @param {unknown} v
 * @param {number} decimals
 */
function figureFmt(v, decimals) {
  return isFigure(v) ? fmt(v, decimals) : UNKNOWN;
}

/**
 * The balance record built from a balance answer; missing members take
 * defaults. An answer without a `balance` figure is no balance answer: null,
 * so that the figures stay unknown instead of showing as a real zero.
 * @param {any} r
 */
function toBalance(r) {
  if (r === null || typeof r !== 'object' || !isFigure(r.balance)) return null;
  return {
    total: figure(r.balance),
    unlocked: figure(r.unlocked) || 0,
    pending: figure(r.pending) || 0,
    // Without a price the dollar value is unknown too, not zero.
    price: isFigure(r.price_usd) ? figure(r.price_usd) : null,
    usd: isFigure(r.price_usd) ? figure(r.balance_usd) || 0 : null,
    fee: figure(r.estimated_fee) || DEFAULT_FEE,
  };
}

/**
 * True when text has no lone surrogate, so that it turns into UTF-8 unchanged.
 * @param {unknown} text
 */
function wellFormed(text) {
  return typeof text === 'string' && !/\p{Cs}/u.test(text);
}

/**
 * The text with each lone surrogate replaced, so that it can be encoded.
 * @param {unknown} text
 */
function toWellFormed(text) {
  return String(text).replace(/\p{Cs}/gu, '\uFFFD');
}

/**
 * True for a session token that the page can keep: non-empty, well-formed text.
 * @param {unknown} t
 */
function usableToken(t) {
  return wellFormed(t) && t !== '';
}

// ---- Token store -----------------------------------------------------------------------
// The token is the key to the wallet, so it never goes to local storage: the
// desktop host keeps it in the system's protected per-user store. The page
// posts one message shape over whichever channel the host offers, WebKit's
// message handler with reply (its promise gives the reply) or WebView2's web
// messages (the reply comes as a message event):
//   {id, op: 'read'}, {id, op: 'save', token}, {id, op: 'remove'}, {id, op: 'link'}
// and every reply is {id, ok: true, ...} or {id, ok: false, error}; a read
// gives `token` (null: nothing saved), a link request gives the monero: link
// that waits in the host (`link`, null for none; taking it empties the slot),
// a save says whether the token is
// `persisted` beyond this run. A reply with id null answers a message the host
// could not read. WebKit's reply belongs to the call that posted it, so there
// only that call fails; a WebView2 message event with id null could answer any
// call, so every call still waiting fails. In a plain browser
// (neither channel) the token lives in memory only and ends with the page.

/** @type {string | null} */
let memoryToken = null;

/** Token store calls waiting for the host's reply: id to the function that settles them. */
const storeCalls = new Map();
let storeNextId = 1;
let storeListening = false;

/**
 * Settles the call with that id (if it is still waiting) with a reply object.
 * @param {number | null} id
 * @param {any} reply
 */
function settleStoreCall(id, reply) {
  const settle = storeCalls.get(id);
  if (!settle) return;
  storeCalls.delete(id);
  settle(reply);
}

/**
 * Handles one reply from the host; `own` is the id of the call it answers, when known.
 * @param {any} r
 * @param {number} [own]
 */
function storeReply(r, own) {
  const reply = r !== null && typeof r === 'object' ? r : { ok: false, error: 'no reply' };
  if (own !== undefined) {
    settleStoreCall(own, reply);
    return;
  }
  if (reply.id === null) {
    for (const id of [...storeCalls.keys()]) settleStoreCall(id, reply);
    return;
  }
  settleStoreCall(reply.id, reply);
}

/**
 * Sends one message to the host's token store and resolves with its reply
 * object; a broken channel gives a failure reply, so callers never see an
 * exception. Resolves at once with the memory store's reply in a plain browser.
 * @param {string} op
 * @param {string} [token]
 */
function storeCall(op, token) {
  const w = window.webkit;
  const handler = w && w.messageHandlers && w.messageHandlers.tokenStore;
  const webview = !handler && window.chrome && window.chrome.webview;
  if (!handler && !webview) return Promise.resolve(memoryStore(op, token));
  if (webview && !storeListening) {
    webview.addEventListener('message', (e) => {
      if (e.data !== null && typeof e.data === 'object' && 'id' in e.data) storeReply(e.data);
    });
    storeListening = true;
  }
  const id = storeNextId++;
  const message = op === 'save' ? { id, op, token } : { id, op };
  return new Promise((resolve) => {
    storeCalls.set(id, resolve);
    try {
      if (handler) {
        Promise.resolve(handler.postMessage(message)).then(
          (r) => storeReply(r, id),
          (e) => settleStoreCall(id, { id, ok: false, error: String(e) }),
        );
      } else {
        webview.postMessage(message);
      }
    } catch (e) {
      settleStoreCall(id, { id, ok: false, error: String(e) });
    }
  });
}

/**
 * The reply of the in-memory store of a plain browser, which keeps nothing beyond the page.
 * @param {string} op
 * @param {string} [token]
 */
function memoryStore(op, token) {
  if (op === 'read') return { ok: true, token: memoryToken };
  if (op === 'link') return { ok: true, link: /** @type {string | null} */ (null) };
  memoryToken = op === 'save' ? token : null;
  return op === 'save' ? { ok: true, persisted: false } : { ok: true };
}

/**
 * Reads the saved token: {ok: true, token} with null for nothing saved, or
 * {ok: false} when the store could not be read, which is not the same.
 */
async function tokenStoreRead() {
  const r = await storeCall('read');
  if (r.ok !== true) return { ok: false };
  return { ok: true, token: usableToken(r.token) ? r.token : null };
}

/**
 * Saves session `s`'s token; a failure leaves the session usable until the
 * page ends. Gives true only when the store keeps the token beyond this run.
 * @param {Session} s
 */
async function tokenStoreSave(s) {
  // Only well-formed text survives the host's UTF-8 store unchanged.
  const r = usableToken(s.token) ? await storeCall('save', s.token) : { ok: false };
  if (r.ok === true) ClientState.storeUnreadable = false;
  const kept = r.ok === true && r.persisted === true;
  // The wallet keeps working for this run; the wallet page tells the user
  // when the session ends with the window.
  noteSaved(s, kept);
  return kept;
}

/** Removes the saved token; a failure is ignored so that lock always completes. */
async function tokenStoreRemove() {
  await storeCall('remove');
}

/**
 * Reads the saved session, taking over a token that an older version left in
 * local storage. Gives the session found, or null; a store that could not be
 * read sets storeUnreadable and gives null.
 */
async function loadSession() {
  const read = await tokenStoreRead();
  ClientState.storeUnreadable = !read.ok;
  if (!read.ok) return null;
  let s = read.token ? newSession(read.token, localStorage.getItem(WID_KEY)) : null;
  const old = localStorage.getItem(OLD_TOKEN_KEY);
  if (!s && usableToken(old)) {
    s = newSession(old, localStorage.getItem(WID_KEY));
    // The old copy is the only one that survives a restart until the store
    // says it keeps the token beyond this run.
    if (await tokenStoreSave(s)) localStorage.removeItem(OLD_TOKEN_KEY);
  }
  return s;
}

/**
 * Persists session `s`'s token and wallet id; the token store is not waited for.
 * @param {Session} s
 */
function saveSession(s) {
  tokenStoreSave(s);
  if (s.wid === null || s.wid === undefined) localStorage.removeItem(WID_KEY);
  else localStorage.setItem(WID_KEY, String(s.wid));
}

// ---- What the page knows ---------------------------------------------------------------------
// A figure that never arrived is not shown as zero, old figures say how old
// they are, and the sidebar footer tells whether the wallet service answers.

/**
 * A balance figure of session `s` with fixed decimals, or the unknown mark before its first balance answer.
 * @param {Session} s
 * @param {number} v
 * @param {number} decimals
 */
function balFmt(s, v, decimals) {
  return s.balAt ? fmt(v, decimals) : UNKNOWN;
}

/**
 * A dollar figure of session `s` as $ with two decimals: before the first
 * balance answer '$' and the unknown mark, and only the unknown mark when the
 * service sent no price.
 * @param {Session} s
 * @param {number | null} v
 */
function dollars(s, v) {
  if (!s.balAt) return '$' + UNKNOWN;
  return v === null ? UNKNOWN : '$' + fmt(v, 2);
}

/**
 * Records the outcome of the latest request and redraws the footer when it changed.
 * @param {'wait' | 'ok' | 'off' | 'bad'} state
 */
function setLink(state) {
  if (ClientState.link === state) return;
  ClientState.link = state;
  renderLink();
}

/**
 * Writes what a load or refresh brought into session `s` (b: balance,
 * t: transactions, settled results) and notes which figures arrived. A
 * balance answer without figures counts as a failed request.
 * @param {Session} s
 * @param {PromiseSettledResult<any>} b
 * @param {PromiseSettledResult<any>} t
 */
function applyFigures(s, b, t) {
  const now = new Date();
  const bal = b.status === 'fulfilled' ? toBalance(b.value) : null;
  if (bal) {
    s.bal = bal;
    s.balAt = now;
  }
  if (t.status === 'fulfilled') {
    s.txs = txsFrom(t.value);
    s.txsAt = now;
  }
  s.stale = !bal || t.status !== 'fulfilled';
}

/**
 * Hours and minutes of a moment in local time, as 14:05.
 * @param {Date} d
 */
function clockTime(d) {
  const two = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/**
 * Notes whether the token store kept session `s` beyond this run, and updates the wallet page's notices.
 * @param {Session} s
 * @param {boolean} saved
 */
function noteSaved(s, saved) {
  s.unsaved = !saved;
  if (current(s)) renderWalletNotes();
}

/**
 * Remembers, beside the wallet id, that the wallet of session `s` has not passed its seed test.
 * @param {Session} s
 */
function markUnconfirmed(s) {
  localStorage.setItem(UNCONFIRMED_KEY, String(s.wid ?? ''));
}

function clearUnconfirmed() {
  localStorage.removeItem(UNCONFIRMED_KEY);
}

/**
 * True when the wallet of session `s` has not passed its seed test.
 * @param {Session} s
 */
function seedUnconfirmed(s) {
  return localStorage.getItem(UNCONFIRMED_KEY) === String(s.wid ?? '');
}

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

// ---- Payment requests ----------------------------------------------------------------------
// Monero's URI form: monero:<address>?tx_amount=<XMR>&tx_description=<text>
// (recipient_name may name the payee), each value percent-encoded. A request
// only ever fills the send form: nothing is sent without the user's press.

/**
 * Why a payment request's amount is refused, or '' when it is good: the send
 * form's rule (a number above zero) and a plain decimal, since the amount
 * goes into a URI as it is.
 * @param {string} amount
 */
function requestAmountProblem(amount) {
  if (!(leadingNumber(amount) > 0)) return 'Enter amount';
  if (!URI_AMOUNT.test(amount)) return 'Enter the amount as a plain number, such as 1.25';
  return '';
}

/**
 * The payment request URI for an address with an optional amount and
 * description (empty texts leave them out).
 * @param {string} address
 * @param {string} amount
 * @param {string} description
 */
function buildPaymentUri(address, amount, description) {
  const params = [];
  if (amount !== '') params.push('tx_amount=' + encodeURIComponent(amount));
  if (description !== '') params.push('tx_description=' + encodeURIComponent(toWellFormed(description)));
  return URI_SCHEME + address + (params.length ? '?' + params.join('&') : '');
}

/**
 * True when text starts with the payment request scheme, in any case.
 * @param {string} text
 */
function isPaymentUri(text) {
  return typeof text === 'string' && text.slice(0, URI_SCHEME.length).toLowerCase() === URI_SCHEME;
}

/**
 * Reads a payment request URI. Gives {ok: true, address, amount, description,
 * recipient} (absent parts as '') or {ok: false, message}. Parameters other
 * than tx_amount, tx_description and recipient_name are ignored; the address
 * itself is checked by the send form, as a typed one is.
 * @param {string} text
 * @returns {{ok: boolean, message?: string, address?: string, amount?: string, description?: string, recipient?: string}}
 */
function parsePaymentUri(text) {
  const bad = (/** @type {string} */ why) => ({ ok: false, message: 'This payment request is malformed: ' + why });
  if (!isPaymentUri(text)) return bad('it does not start with monero:');
  const rest = text.slice(URI_SCHEME.length);
  const q = rest.indexOf('?');
  const address = q < 0 ? rest : rest.slice(0, q);
  if (address === '') return bad('it names no address');
  if (!ADDRESS_CHARS.test(address)) return bad('its address has characters that no address has');
  /** @type {Record<string, string>} */
  const found = { tx_amount: '', tx_description: '', recipient_name: '' };
  const seen = new Set();
  for (const pair of q < 0 ? [] : rest.slice(q + 1).split('&')) {
    if (pair === '') continue;
    const eq = pair.indexOf('=');
    const key = eq < 0 ? pair : pair.slice(0, eq);
    if (!Object.prototype.hasOwnProperty.call(found, key)) continue;
    if (seen.has(key)) return bad(`it gives ${key} twice`);
    seen.add(key);
    let value;
    try {
      value = decodeURIComponent(eq < 0 ? '' : pair.slice(eq + 1));
    } catch (e) {
      return bad(`its ${key} is not correctly percent-encoded`);
    }
    found[key] = value;
  }
  if (seen.has('tx_amount') && requestAmountProblem(found.tx_amount)) return bad('its amount is not a number above zero');
  return {
    ok: true,
    address,
    amount: found.tx_amount,
    description: found.tx_description,
    recipient: found.recipient_name,
  };
}

// ---- Frame -------------------------------------------------------------------------------

/** Page functions by view id; each draws from the current session it is given. */
/** @type {Record<string, (s: Session) => string>} */
const pageTable = {
  wallet: pgWallet,
  send: pgSend,
  receive: pgReceive,
  swap: pgSwap,
  history: pgHistory,
  settings: pgSettings,
};

/**
 * What each pressed control does, by its `data-action`; each is given the
 * control. Buttons act on a click (Enter and Space included), inputs on every
 * change of their text (text areas too).
 * @type {Record<string, (control: HTMLElement) => unknown>}
 */
const actions = {
  go: (c) => go(c.dataset.view ?? ''),
  'dismiss-unsaved': dismissUnsaved,
  'send-max': sMax,
  'send-uri': (c) => readTypedUri(/** @type {HTMLInputElement | HTMLTextAreaElement} */ (c)),
  request: renderPaymentRequest,
  'copy-request': cpRequest,
  'ack-unsure': (c) => ackUnsure(/** @type {FormName} */ (c.dataset.form)),
  priority: sPri,
  send: doSend,
  'copy-addr': cpAddr,
  'copy-swap-addr': (c) => cpSwapAddr(c.dataset.addr),
  lock: lockApp,
  'lock-keep': keepUnlocked,
  'lock-anyway': lockNow,
  coin: selC,
  estimate: swEst,
  swap: doSwap,
  'retry-read': retryRead,
  'show-welcome': showWelcome,
  'show-create': showCreate,
  'show-restore': showRestore,
  create: () => doCreate(false),
  'create-replacing': () => doCreate(true),
  restore: () => doRestore(false),
  'restore-replacing': () => doRestore(true),
  'replace-keep': keepSaved,
  'show-seed': showSeed,
  'show-verify': showVerify,
  verify: doVerify,
};

/**
 * Runs the action of the control an event came from: the nearest element of
 * those tags with a `data-action` at or around the event's target.
 * @param {Event} ev
 * @param {string[]} tags
 */
function runAction(ev, tags) {
  const selector = tags.map((tag) => `${tag}[data-action]`).join(',');
  const target = ev.target instanceof Element ? ev.target.closest(selector) : null;
  if (!(target instanceof HTMLElement)) return;
  const action = target.dataset.action ?? '';
  if (Object.prototype.hasOwnProperty.call(actions, action)) actions[action](target);
}

/**
 * A coin picture that the icon set lacks keeps its place in the tile but
 * shows no broken-image mark.
 * @param {Event} ev
 */
function hideMissingIcon(ev) {
  const img = ev.target;
  if (img instanceof HTMLImageElement && img.closest('.coin-item')) img.style.visibility = 'hidden';
}

/** The page's few listeners, on the frame that every screen is drawn into. */
function listen() {
  const app = /** @type {HTMLElement} */ (el('app'));
  app.addEventListener('click', (ev) => runAction(ev, ['button']));
  app.addEventListener('input', (ev) => runAction(ev, ['input', 'textarea']));
  // A failed image load does not bubble: it is caught on its way down.
  app.addEventListener('error', hideMissingIcon, true);
}

async function init() {
  listen();
  renderLink();
  // The host announces each monero: link that arrives while the page is up.
  window.addEventListener('kestran-link', () => takePaymentLink());
  await openSaved();
  // One that started the program waits in the host already.
  takePaymentLink();
}

/** Reads the saved session and enters it; shows the welcome screen when there is none or it could not be read. */
async function openSaved() {
  const s = await loadSession();
  // A session begun meanwhile (create or restore while a retry read) stays.
  if (ClientState.session) return;
  if (!s) {
    showWelcome();
    return;
  }
  beginSession(s);
  enterApp();
}

// ---- monero: links from the desktop ------------------------------------------------
// Any web page can make a monero: link, so a link is hostile input: it can
// only fill the send form, which the user then checks and sends, or not.

/** Takes the link waiting in the host, if any, and opens it (or lets it wait for a wallet). */
async function takePaymentLink() {
  const r = await storeCall('link');
  if (r.ok !== true || !usableToken(r.link)) return;
  // A newer link replaces one that waits.
  ClientState.paymentLink = r.link;
  ClientState.paymentLinkNote = '';
  openPaymentLink();
}

/**
 * Opens the waiting link on the send page, filled in from it, once a wallet is
 * open and its pages are drawn; until then the link waits, and the welcome
 * screen says so.
 */
function openPaymentLink() {
  const link = ClientState.paymentLink;
  const s = ClientState.session;
  if (link === null) return;
  if (!s || !s.entered) {
    renderLinkWaiting();
    return;
  }
  ClientState.paymentLink = null;
  go('send');
  const filled = fillFromRequest(link);
  const note = el('s-link');
  if (note) {
    note.innerHTML =
      '<div class="notice" id="s-link-note" role="status">' +
      (filled
        ? 'These details came from a link. Check them before you press Send.'
        : 'A link was opened, but it is not a payment request that can be read.') +
      '</div>';
  }
}

/** The welcome screen's notice of a link that waits for a wallet to be open. */
function linkWaitingNote() {
  return ClientState.paymentLink === null
    ? ''
    : '<div class="notice" id="link-waiting" role="status">A payment link is waiting. It opens on the send page ' +
        'once a wallet is open.</div>';
}

function renderLinkWaiting() {
  const box = el('link-waiting-box');
  if (box) box.innerHTML = linkWaitingNote();
}

/**
 * A new wallet has nothing to pay with: a link that waits is dropped when a
 * wallet is created, and the wallet page says so once.
 */
function dropPaymentLink() {
  if (ClientState.paymentLink === null) return;
  ClientState.paymentLink = null;
  ClientState.paymentLinkNote = 'A payment link was dropped: a new wallet has nothing to pay with yet.';
}

/** True while "Try again" reads the store; a second press waits for that read. */
let storeRereading = false;

/** "Try again" on the unreadable-session screen: reads the store again. */
async function retryRead() {
  if (storeRereading) return;
  storeRereading = true;
  try {
    await openSaved();
  } finally {
    storeRereading = false;
  }
}

async function enterApp() {
  const s = ClientState.session;
  if (!s) return;
  el('sidebar').style.display = 'flex';
  // The sidebar shows this session's figures (unknown yet), never an earlier one's.
  renderSidebarBal();
  await loadData(s);
  // A 401 during the load has already drawn the welcome screen; a session
  // begun meanwhile has entered on its own.
  if (!current(s)) return;
  go('wallet');
  if (s.refreshTimer) clearInterval(s.refreshTimer);
  s.refreshTimer = setInterval(refresh, REFRESH_MS);
  s.entered = true;
  openPaymentLink();
}

/**
 * Loads everything the pages show for session `s`; each request stands alone and failures keep old values.
 * @param {Session} s
 */
async function loadData(s) {
  const [b, a, t, c] = await Promise.allSettled([
    api('GET', '/api/wallet/balance', undefined, s),
    api('GET', '/api/wallet/address', undefined, s),
    api('GET', '/api/wallet/transactions?limit=' + TX_LIMIT, undefined, s),
    api('GET', '/api/swap/coins', undefined, s),
  ]);
  // Answers for a session that has ended meanwhile are nobody's data.
  if (!current(s)) return;
  applyFigures(s, b, t);
  if (a.status === 'fulfilled') s.addr = a.value?.address;
  if (c.status === 'fulfilled') s.coins = coinsFrom(c.value);
  if (!hasValue(s.addr)) {
    try {
      const g = await api('POST', '/api/wallet/generate-address', { label: 'primary' }, s);
      s.addr = g?.address;
    } catch (e) {
      // The receive page says the address is still being generated.
    }
    if (!current(s)) return;
  }
  renderSidebarBal();
}

/** Re-reads balance and transactions of the current session; never shows a failure, the next tick tries again. */
async function refresh() {
  try {
    const s = ClientState.session;
    if (!s) return;
    const [b, t] = await Promise.allSettled([
      api('GET', '/api/wallet/balance', undefined, s),
      api('GET', '/api/wallet/transactions?limit=' + TX_LIMIT, undefined, s),
    ]);
    // A 401 to either request ended the session: the other answer is dropped with it.
    if (!current(s)) return;
    applyFigures(s, b, t);
    renderSidebarBal();
    renderSendAvail(s);
    // Only the read-only pages follow the data; forms keep what the user typed.
    if (ClientState.view === 'wallet' || ClientState.view === 'history') render();
  } catch (e) {
    // Swallowed on purpose: background work never interrupts the user.
  }
}

/**
 * @param {string} v
 */
function go(v) {
  const navFocused = el('nav').contains(document.activeElement);
  const s = ClientState.session;
  // A warning stays until the user has seen the transactions read after it.
  if (s) for (const [form, u] of s.unsure) if (u.seen) s.unsure.delete(form);
  // The note of a dropped link is said once, on the wallet page.
  if (ClientState.view === 'wallet' && el('wallet-notes')) ClientState.paymentLinkNote = '';
  ClientState.view = v;
  renderNav();
  render();
  // The pressed button was redrawn: keep keyboard focus in the navigation.
  if (navFocused) /** @type {HTMLElement | null} */ (el('nav').querySelector('.nav-item.active'))?.focus();
}

function render() {
  const v = ClientState.view;
  const s = ClientState.session;
  if (!s || !Object.prototype.hasOwnProperty.call(pageTable, v)) return;
  el('content').innerHTML = pageTable[v](s);
  if (v === 'wallet' || v === 'history') {
    for (const u of s.unsure.values()) if (s.txsAt && s.txsAt > u.at) u.seen = true;
  }
}

function renderNav() {
  el('nav').innerHTML = navItems
    .map((n) => {
      const on = n.id === ClientState.view;
      const cls = on ? 'nav-item active' : 'nav-item';
      const mark = on ? ' aria-current="page"' : '';
      return `<button class="${cls}"${mark} data-action="go" data-view="${n.id}">${n.icon} <span>${n.label}</span></button>`;
    })
    .join('');
}

/** Draws the sidebar footer's dot and word for the state of the link to the wallet service. */
function renderLink() {
  const box = el('conn');
  if (!box) return;
  box.className = ClientState.link === 'ok' ? 'sidebar-footer' : `sidebar-footer conn-${ClientState.link}`;
  el('conn-text').textContent = LINK_WORDS[ClientState.link];
}

function renderSidebarBal() {
  const s = ClientState.session;
  if (!s) {
    el('sidebar-bal').innerHTML = '';
    return;
  }
  const b = s.bal;
  const usd = s.balAt ? dollars(s, b.usd) : 'Balance could not be loaded yet';
  el('sidebar-bal').innerHTML = `<div class="amt">${balFmt(s, b.total, 4)} XMR</div><div class="usd">${usd}</div>`;
}

/**
 * "Lock": ends the session. A wallet whose seed test has not passed could
 * never be opened again, so then the page asks first.
 */
function lockApp() {
  const s = ClientState.session;
  if (s && seedUnconfirmed(s)) return askLock();
  lockNow();
}

/** Asks before locking a wallet whose seed was never confirmed; keeping it is the default. */
function askLock() {
  const box = el('lock-ask');
  if (!box) return;
  box.innerHTML =
    '<div class="notice warn" role="alertdialog" aria-labelledby="lock-ask-text">' +
    '<span id="lock-ask-text">The seed phrase of this wallet was never confirmed. Without it, this ' +
    'wallet cannot be opened again after Lock.</span>' +
    '<button class="btn btn-primary" id="lock-keep" data-action="lock-keep">Keep Open</button>' +
    '<button class="btn btn-outline" id="lock-anyway" data-action="lock-anyway">Lock Anyway</button></div>';
  el('lock-keep').focus();
}

function keepUnlocked() {
  const box = el('lock-ask');
  if (box) box.innerHTML = '';
}

async function lockNow() {
  dropSession();
  const removal = tokenStoreRemove();
  localStorage.removeItem(OLD_TOKEN_KEY);
  localStorage.removeItem(WID_KEY);
  clearUnconfirmed();
  // The token must be gone before the reload, or the new page would find it.
  await removal;
  location.reload();
}

// ---- Onboarding ------------------------------------------------------------------------------

function xmrIcon() {
  return `<img src="${esc(coinIcon('xmr'))}" alt="XMR">`;
}

function authHeader() {
  return `<div class="auth-header">${xmrIcon()}<span>KESTRAN</span></div>`;
}

/** The welcome screen; while the saved session could not be read, it says so and offers to read again. */
function showWelcome() {
  el('sidebar').style.display = 'none';
  renderSidebarBal();
  const unreadable = ClientState.storeUnreadable
    ? '<div class="notice warn" id="store-unreadable" role="alert"><span>The saved session could not be read.</span>' +
      '<button class="btn btn-outline" data-action="retry-read">Try again</button></div>'
    : '';
  el('content').innerHTML =
    '<div class="welcome"><div class="welcome-box">' +
    `<div class="welcome-logo">${xmrIcon()}<h1>KESTRAN</h1><p>Private Monero Wallet</p></div>` +
    unreadable +
    `<div id="link-waiting-box">${linkWaitingNote()}</div>` +
    '<div class="welcome-btns">' +
    '<button class="btn btn-primary btn-block" data-action="show-create">Create New Wallet</button>' +
    '<button class="btn btn-outline btn-block" data-action="show-restore">Restore from Seed</button>' +
    '</div>' +
    '<p class="tagline">Your keys. Your coins. No KYC.</p>' +
    '</div></div>';
}

/**
 * Before a create or restore replaces a saved session that could not be read:
 * asks above the form's error line; `again` is the action of the press that goes on.
 * @param {HTMLElement} err
 * @param {'create-replacing' | 'restore-replacing'} again
 */
function askReplace(err, again) {
  if (!el('replace-ask')) err.insertAdjacentHTML('beforebegin', '<div id="replace-ask"></div>');
  el('replace-ask').innerHTML =
    '<div class="notice warn" role="alertdialog" aria-labelledby="replace-ask-text">' +
    '<span id="replace-ask-text">The saved session could not be read. Going on replaces it, and its wallet ' +
    'can then be opened only with its seed phrase.</span>' +
    `<button class="btn btn-outline" data-action="${again}">Replace It</button>` +
    '<button class="btn btn-primary" id="replace-keep" data-action="replace-keep">Cancel</button></div>';
  el('replace-keep').focus();
}

function keepSaved() {
  const box = el('replace-ask');
  if (box) box.remove();
}

/**
 * Shows a failed create or restore in its error line; the form may be sent again.
 * @param {HTMLElement | null} err
 * @param {unknown} message
 */
function onboardingFailed(err, message) {
  ClientState.onboardingForm = null;
  showErr(err, message);
}

/**
 * The words of a seed phrase from the service: exactly SEED_WORDS, or null for anything else.
 * @param {string | null} seed
 */
function seedWords(seed) {
  if (typeof seed !== 'string') return null;
  const words = seed.split(' ');
  return words.length === SEED_WORDS && words.every((w) => w !== '') ? words : null;
}

function showCreate() {
  el('content').innerHTML =
    '<div class="auth-screen">' +
    '<button class="auth-back" data-action="show-welcome">\u2190 Back</button>' +
    '<div class="auth-box">' +
    authHeader() +
    '<div class="pg-title">Create Wallet</div>' +
    `<p class="intro">Choose a password to encrypt your wallet. We never see it and cannot reset it.</p>` +
    '<div class="field"><label for="c-pw1">Password</label>' +
    '<input type="password" id="c-pw1" placeholder="minimum 8 characters"></div>' +
    '<div class="field"><label for="c-pw2">Confirm Password</label>' +
    '<input type="password" id="c-pw2" placeholder="repeat password"></div>' +
    '<div class="error" id="c-err" role="alert"></div>' +
    '<button class="btn btn-primary btn-block" data-action="create">Generate Wallet</button>' +
    '</div></div>';
}

/**
 * "Generate Wallet"; `replacing` is true once the user has agreed to replace an unreadable saved session.
 * @param {boolean} replacing
 */
async function doCreate(replacing) {
  if (ClientState.onboardingForm) return;
  const pw = fieldValue('c-pw1');
  const pw2 = fieldValue('c-pw2');
  const err = hideErr('c-err');
  if (pw.length < PASSWORD_MIN) return showErr(err, 'Password must be 8+ characters');
  if (pw !== pw2) return showErr(err, 'Passwords do not match');
  if (ClientState.storeUnreadable && replacing !== true) return askReplace(err, 'create-replacing');
  keepSaved();
  ClientState.onboardingForm = 'create';
  let r;
  try {
    r = await api('POST', '/api/auth/create', { password: pw }, null);
  } catch (e) {
    return onboardingFailed(err, e.message);
  }
  if (!usableToken(r?.token)) return onboardingFailed(err, NO_SESSION);
  const s = newSession(r.token, r?.wallet_id);
  s.seed = r?.seed;
  dropPaymentLink();
  beginSession(s);
  saveSession(s);
  markUnconfirmed(s);
  // The session is saved, but without its seed the user cannot back the
  // wallet up, so the seed screen is not shown as if all were well.
  if (typeof s.seed !== 'string' || s.seed === '') {
    return onboardingFailed(err, 'The wallet was created, but no seed phrase came back. Do not fund it; contact support.');
  }
  if (!seedWords(s.seed)) {
    return onboardingFailed(err, 'The wallet was created, but its seed phrase came back malformed. Do not fund it; contact support.');
  }
  showSeed();
}

function showSeed() {
  const s = ClientState.session;
  const words = seedWords(s?.seed) || [];
  /** @type {number[]} */
  const nums = [];
  while (nums.length < 3) {
    const n = 1 + Math.floor(Math.random() * SEED_WORDS);
    if (!nums.includes(n)) nums.push(n);
  }
  ClientState.verifyNums = nums.sort((x, y) => x - y);
  const grid = words
    .map((w, i) => `<div class="seed-word" role="listitem"><span class="num">${i + 1}</span><span class="word">${esc(shown(w))}</span></div>`)
    .join('');
  el('content').innerHTML =
    '<div class="auth-screen"><div class="auth-box" style="width:440px">' +
    '<div class="pg-title">Your Seed Phrase</div>' +
    '<div class="seed-warning">\u26A0 Write these 25 words down on paper. This is the ONLY way to recover your wallet. Never screenshot or share them.</div>' +
    `<div class="seed-grid" role="list" aria-label="Seed phrase, in order">${grid}</div>` +
    '<div class="btn-row"><button class="btn btn-primary btn-block" data-action="show-verify">I Saved My Seed \u2192</button></div>' +
    '</div></div>';
}

function showVerify() {
  const [a, b, c] = ClientState.verifyNums;
  const field = (/** @type {number} */ n, /** @type {string} */ id) =>
    `<div class="field"><label for="${id}">Word #${n}</label><input type="text" id="${id}" placeholder="word #${n}"></div>`;
  el('content').innerHTML =
    '<div class="auth-screen"><div class="auth-box">' +
    '<div class="pg-title">Verify Seed</div>' +
    `<p class="intro">Enter words #${a}, #${b}, and #${c} to confirm you saved your seed.</p>` +
    `<div class="verify-inputs">${field(a, 'v1')}${field(b, 'v2')}${field(c, 'v3')}</div>` +
    '<div class="error" id="v-err" role="alert"></div>' +
    '<div class="btn-row">' +
    '<button class="btn btn-outline" data-action="show-seed">\u2190 Show Seed</button>' +
    '<button class="btn btn-primary" style="flex:1" data-action="verify">Open Wallet</button>' +
    '</div></div></div>';
}

function doVerify() {
  const s = ClientState.session;
  if (!s) return;
  const words = seedWords(s.seed) || [];
  const typed = ['v1', 'v2', 'v3'].map((id) => fieldValue(id).trim().toLowerCase());
  const err = hideErr('v-err');
  const ok = ClientState.verifyNums.every((n, i) => typed[i] === words[n - 1]);
  if (!ok) return showErr(err, "Words don't match. Check your seed.");
  s.seed = null;
  clearUnconfirmed();
  enterApp();
}

function showRestore() {
  el('content').innerHTML =
    '<div class="auth-screen">' +
    '<button class="auth-back" data-action="show-welcome">\u2190 Back</button>' +
    '<div class="auth-box">' +
    authHeader() +
    '<div class="pg-title">Restore Wallet</div>' +
    `<p class="intro">Enter your 25-word seed phrase and set a new password for this device.</p>` +
    '<div class="field"><label for="r-seed">Seed Phrase</label>' +
    '<textarea id="r-seed" placeholder="25 words separated by spaces"></textarea></div>' +
    '<div class="field"><label for="r-pw">New Password</label>' +
    '<input type="password" id="r-pw" placeholder="minimum 8 characters"></div>' +
    '<div class="error" id="r-err" role="alert"></div>' +
    '<button class="btn btn-primary btn-block" data-action="restore">Restore</button>' +
    '</div></div>';
}

/**
 * "Restore"; `replacing` as for doCreate. The form stays on screen while the
 * wallet is entered, so it stays sent until the session ends or the request fails.
 * @param {boolean} replacing
 */
async function doRestore(replacing) {
  if (ClientState.onboardingForm) return;
  const seed = fieldValue('r-seed').trim();
  const pw = fieldValue('r-pw');
  const err = hideErr('r-err');
  if (seed.split(/\s+/).length !== SEED_WORDS) return showErr(err, 'Seed must be exactly 25 words');
  if (pw.length < PASSWORD_MIN) return showErr(err, 'Password must be 8+ characters');
  if (ClientState.storeUnreadable && replacing !== true) return askReplace(err, 'restore-replacing');
  keepSaved();
  ClientState.onboardingForm = 'restore';
  let r;
  try {
    r = await api('POST', '/api/auth/restore', { seed, password: pw }, null);
  } catch (e) {
    return onboardingFailed(err, e.message);
  }
  if (!usableToken(r?.token)) return onboardingFailed(err, NO_SESSION);
  const s = newSession(r.token, r?.wallet_id);
  beginSession(s);
  saveSession(s);
  clearUnconfirmed();
  enterApp();
}

// ---- Wallet and history pages -----------------------------------------------------------

/**
 * The wallet page's notices: unconfirmed backup, session not remembered, old figures.
 * @param {Session} s
 */
function walletNotes(s) {
  let html = '';
  if (seedUnconfirmed(s)) {
    html +=
      '<div class="notice warn">\u26A0 The seed phrase of this wallet was never confirmed, so this wallet ' +
      'cannot be recovered if this device is lost. Fund it only after backing it up.</div>';
  }
  if (s.unsaved && !s.unsavedSeen) {
    html +=
      '<div class="notice" id="unsaved-notice">This session will not be remembered: the system\'s secure ' +
      'storage did not keep it. It ends when this window closes, and you will need your seed phrase to ' +
      'open this wallet again.' +
      '<button class="btn btn-outline" data-action="dismiss-unsaved">OK</button></div>';
  }
  html += formNotes(s);
  if (s.swapCreated) {
    html += '<div class="notice" id="swap-created">Your swap was created. Open Swap to see where to send the coins.</div>';
  }
  if (ClientState.paymentLinkNote) html += `<div class="notice" id="link-dropped">${esc(shown(ClientState.paymentLinkNote))}</div>`;
  const times = [s.balAt, s.txsAt].filter((t) => t !== null);
  if (s.stale && times.length) {
    const oldest = new Date(Math.min(...times.map((t) => t.getTime())));
    html += `<div class="updated" id="last-updated">Could not refresh. Last updated ${clockTime(oldest)}.</div>`;
  }
  return html;
}

function renderWalletNotes() {
  const box = el('wallet-notes');
  if (box && ClientState.session) box.innerHTML = walletNotes(ClientState.session);
}

/** "OK" on the not-remembered notice: it stays away for this session. */
function dismissUnsaved() {
  if (ClientState.session) ClientState.session.unsavedSeen = true;
  renderWalletNotes();
}

/**
 * @param {Session} s
 */
function pgWallet(s) {
  const b = s.bal;
  let pending = b.pending > 0 ? `<div class="bal-pending">${fmt(b.pending, 4)} XMR pending</div>` : '';
  if (!s.balAt) pending = '<div class="bal-unknown">Balance could not be loaded yet.</div>';
  return (
    '<div class="pg-title">Wallet</div>' +
    `<div id="wallet-notes">${walletNotes(s)}</div>` +
    '<div class="card">' +
    '<div class="card-label">Total Balance</div>' +
    `<div class="bal-total">${balFmt(s, b.total, 4)}<span class="u">XMR</span></div>` +
    `<div class="bal-sub">\u2248 ${dollars(s, b.usd)}</div>` +
    pending +
    '</div>' +
    '<div class="bal-grid">' +
    `<div class="bal-mini"><div class="card-label">Unlocked</div><div class="v">${balFmt(s, b.unlocked, 4)} XMR</div></div>` +
    `<div class="bal-mini"><div class="card-label">XMR / USD</div><div class="v">${dollars(s, b.price)}</div></div>` +
    '</div>' +
    '<div class="pg-title" style="font-size:14px;margin-top:16px">Recent Transactions</div>' +
    txList(s, s.txs.slice(0, 5))
  );
}

/**
 * @param {Session} s
 */
function pgHistory(s) {
  return '<div class="pg-title">Transaction History</div>' + txList(s, s.txs);
}

/**
 * @param {Session} s
 * @param {Transaction[]} list
 */
function txList(s, list) {
  let rows = list.length ? list.map(txRow).join('') : '<div class="empty">No transactions yet</div>';
  if (!s.txsAt) rows = '<div class="empty">Transactions could not be loaded yet.</div>';
  return `<div class="tx-list">${rows}</div>`;
}

/**
 * @param {Transaction} t
 */
function txRow(t) {
  const tx = t ?? {};
  let dir = ['out', '\u2191', '\u2212'];
  if (tx.type === 'receive') dir = ['in', '\u2193', '+'];
  else if (tx.type === 'swap') dir = ['sw', '\u21C4', '+'];
  let st = 'wait';
  if (tx.status === 'confirmed') st = 'ok';
  else if (tx.status === 'rejected' || tx.status === 'failed') st = 'fail';
  const from = tx.swap_from_currency
    ? ` \u2190 ${esc(shown(tx.swap_from_amount))} ${esc(shown(tx.swap_from_currency))}`
    : '';
  const date = new Date(tx.created_at).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
  return (
    '<div class="tx-row">' +
    `<div class="tx-ic ${dir[0]}">${dir[1]}</div>` +
    '<div class="tx-body">' +
    `<div class="a">${dir[2]}${figureFmt(tx.amount, 4)} XMR</div>` +
    `<div class="m">${esc(shown(tx.type))}${from}</div>` +
    '</div>' +
    '<div class="tx-end">' +
    `<div class="d">${esc(date)}</div>` +
    `<div class="s ${st}">${esc(shown(tx.status))}</div>` +
    '</div></div>'
  );
}

// ---- Send page ------------------------------------------------------------------------------

/**
 * The send page's line while the balance is unknown.
 * @param {Session} s
 */
function availNote(s) {
  return s.balAt ? '' : '<span id="s-avail-note"> (balance could not be loaded yet)</span>';
}

/**
 * Fills in the send page's available amount once the first balance has arrived while it is shown.
 * @param {Session} s
 */
function renderSendAvail(s) {
  const note = el('s-avail-note');
  if (!note || !s.balAt) return;
  // A message that the balance is unknown is no longer true.
  if (el('s-err')?.textContent === BALANCE_UNKNOWN) hideErr('s-err');
  note.remove();
  el('s-avail').textContent = fmt(s.bal.unlocked, 4) + ' XMR';
}

/**
 * @param {Session} s
 */
function pgSend(s) {
  const b = s.bal;
  s.sendPriority = 'medium';
  const pri = (/** @type {string} */ p, /** @type {string} */ label, /** @type {boolean} */ active) =>
    `<button class="pri-btn${active ? ' active' : ''}" data-p="${p}" aria-pressed="${active}" data-action="priority">${label}</button>`;
  return (
    '<div class="pg-title">Send XMR</div>' +
    '<div class="card">' +
    '<div class="send-avail">Available: ' +
    `<span id="s-avail" class="good">${balFmt(s, b.unlocked, 4)} XMR</span>${availNote(s)}</div>` +
    '<div id="s-link"></div>' +
    '<div class="field"><label for="s-addr">Recipient Address</label>' +
    '<textarea id="s-addr" placeholder="Monero address (4... or 8...) or monero: payment request" data-action="send-uri"></textarea>' +
    '<div class="field-hint" id="s-request"></div></div>' +
    '<div class="field"><label for="s-amt">Amount</label><div style="display:flex;gap:6px">' +
    '<input id="s-amt" placeholder="0.0000" style="flex:1">' +
    '<button class="btn btn-outline" style="padding:8px 12px;font-size:11px" data-action="send-max">MAX</button>' +
    '</div></div>' +
    '<div class="field"><label id="s-pri">Priority</label><div class="pri-row" role="group" aria-labelledby="s-pri">' +
    PRIORITY_LABELS.map(([p, label]) => pri(p, label, p === s.sendPriority)).join('') +
    '</div>' +
    `<div class="field-hint" id="fee-hint">Fee \u2248 ${fmt(NORMAL_MULT * b.fee, 6)} XMR</div></div>` +
    formError(s, 'send', 's-err') +
    formStatus(s, 'send') +
    formButton(s, 'send', 'Send') +
    '</div>'
  );
}

/**
 * Sets a form field's text, when the field is on the page.
 * @param {string} id
 * @param {string} value
 */
function setField(id, value) {
  const e = /** @type {HTMLInputElement | HTMLTextAreaElement | null} */ (el(id));
  if (e) e.value = value;
}

/**
 * A payment request pasted or typed into the address field fills the form.
 * @param {HTMLInputElement | HTMLTextAreaElement} field
 */
function readTypedUri(field) {
  const text = field.value.trim();
  if (isPaymentUri(text)) fillFromRequest(text);
}

/**
 * Fills the shown send form from a payment request URI: address and amount
 * into their fields, recipient name and description shown as plain text.
 * A malformed request changes no field and says why. Gives true when filled.
 * @param {string} text
 */
function fillFromRequest(text) {
  const err = hideErr('s-err');
  const box = el('s-request');
  if (box) box.textContent = '';
  const r = parsePaymentUri(text);
  if (!r.ok) {
    showErr(err, r.message);
    return false;
  }
  setField('s-addr', r.address);
  if (r.amount !== '') setField('s-amt', r.amount);
  const parts = [];
  if (r.recipient !== '') parts.push('To: ' + r.recipient);
  if (r.description !== '') parts.push('For: ' + r.description);
  if (box) box.textContent = clip(toWellFormed(parts.join(' \u00B7 ')));
  return true;
}

/** MAX: everything unlocked less a normal-priority fee, whatever priority is chosen. */
function sMax() {
  const s = ClientState.session;
  if (!s) return;
  if (!s.balAt) return showErr(hideErr('s-err'), BALANCE_UNKNOWN);
  const input = /** @type {HTMLInputElement | null} */ (el('s-amt'));
  if (input) input.value = fmt(s.bal.unlocked - NORMAL_MULT * s.bal.fee, 4);
}

/**
 * @param {Element} btn
 */
function sPri(btn) {
  document.querySelectorAll('.pri-btn').forEach((b) => {
    b.classList.remove('active');
    b.setAttribute('aria-pressed', 'false');
  });
  btn.classList.add('active');
  btn.setAttribute('aria-pressed', 'true');
  const p = btn.getAttribute('data-p');
  const s = ClientState.session;
  if (!s) return;
  s.sendPriority = p === 'low' || p === 'high' ? p : 'medium';
  const hint = el('fee-hint');
  if (hint) hint.textContent = `Fee \u2248 ${fmt(s.bal.fee * PRIORITY_MULT[s.sendPriority], 6)} XMR`;
}

async function doSend() {
  const s = ClientState.session;
  if (!s || s.sending.has('send')) return;
  const address = fieldValue('s-addr').trim();
  const amount = fieldValue('s-amt').trim();
  const priority = s.sendPriority;
  const err = hideErr('s-err');
  const problem = recipientProblem(s, address);
  if (problem) return showErr(err, problem);
  const n = leadingNumber(amount);
  if (!(n > 0)) return showErr(err, 'Enter amount');
  if (!s.balAt) return showErr(err, BALANCE_UNKNOWN);
  if (n > s.bal.unlocked) return showErr(err, 'Insufficient funds');
  let r;
  try {
    r = await formRequest(s, 'send', 'POST', '/api/wallet/send', { address, amount, priority });
  } catch (e) {
    return failedAction(s, 'send', e, SEND_UNSURE);
  }
  if (!current(s)) return;
  // The user went elsewhere meanwhile: the transactions will show the payment.
  if (ClientState.view !== 'send') return refresh();
  el('content').innerHTML =
    '<div class="pg-title">Sent!</div>' +
    '<div class="card">' +
    '<div role="alert" class="sent-head">Transaction submitted</div>' +
    '<div class="receipt">' +
    `Amount: <b class="bright">${esc(shown(r?.amount || amount))} XMR</b><br>` +
    `Fee: ${esc(shown(r?.fee || FEE_GUESS))} XMR<br>` +
    `TXID: <span class="txid">${esc(shown(r?.txid || 'pending'))}</span><br>` +
    `Status: <span class="waiting">${esc(shown(r?.status || 'pending'))}</span>` +
    '</div>' +
    '<div class="btn-row"><button class="btn btn-outline" data-action="go" data-view="wallet">Back to Wallet</button></div>' +
    '</div>';
  refresh();
}

/** The session forms, in the order their notes are shown. */
const FORM_NAMES = /** @type {FormName[]} */ (['send', 'swap']);
/**
 * Where each session form is drawn: its page and its error line.
 * @type {Record<FormName, {view: string, err: string, sending: string}>}
 */
const FORMS = {
  send: { view: 'send', err: 's-err', sending: 'Your payment is being sent. Wait for its answer before sending again.' },
  swap: { view: 'swap', err: 'sw-err', sending: 'Your swap is being created. Wait for its answer before trying again.' },
};

/**
 * Shows a failed send or swap in its form's error line, when the user is on
 * its page. When the service may have acted all the same (no answer, or a
 * server failure), the line says so, the warning is kept in the session for
 * the other pages, and the transactions are read again, so that the user
 * checks them before paying a second time.
 * @param {Session} s
 * @param {FormName} form
 * @param {unknown} e
 * @param {string} unsure
 */
function failedAction(s, form, e, unsure) {
  if (!current(s)) return;
  const text = e instanceof Error ? e.message : String(e);
  const message = mayHaveActed(e) ? text + ' ' + unsure : text;
  if (mayHaveActed(e)) s.unsure.set(form, { message, at: new Date(), seen: false });
  if (ClientState.view === FORMS[form].view) showErr(el(FORMS[form].err), message);
  else renderWalletNotes();
  if (mayHaveActed(e)) refresh();
}

/**
 * A session form's error line, showing the warning that its last request may have been carried out.
 * @param {Session} s
 * @param {FormName} form
 * @param {string} id
 */
function formError(s, form, id) {
  const u = s.unsure.get(form);
  return u
    ? `<div class="error show" id="${id}" role="alert">${esc(shown(u.message))}</div>`
    : `<div class="error" id="${id}" role="alert"></div>`;
}

/**
 * A session form's status line, which says while its request is on its way.
 * @param {Session} s
 * @param {FormName} form
 */
function formStatus(s, form) {
  const text = s.sending.has(form) ? FORMS[form].sending : '';
  return `<div class="field-hint form-status" id="${form}-status" role="status">${text}</div>`;
}

/**
 * A session form's button, inactive while the form's request is on its way.
 * @param {Session} s
 * @param {FormName} form
 * @param {string} label
 */
function formButton(s, form, label) {
  const off = s.sending.has(form) ? ' disabled' : '';
  return `<button class="btn btn-primary btn-block" data-action="${form}"${off}>${label}</button>`;
}

/**
 * Brings the shown form's button and status line, and the wallet page's notes, up to date with session `s`.
 * @param {Session} s
 */
function renderFormState(s) {
  if (!current(s)) return;
  for (const form of FORM_NAMES) {
    const button = /** @type {HTMLButtonElement | null} */ (document.querySelector(`button[data-action="${form}"]`));
    if (button) button.disabled = s.sending.has(form);
    const status = el(`${form}-status`);
    if (status) status.textContent = s.sending.has(form) ? FORMS[form].sending : '';
  }
  renderWalletNotes();
}

/**
 * The wallet page's notices of sends and swaps on their way or of unknown outcome.
 * @param {Session} s
 */
function formNotes(s) {
  let html = '';
  for (const form of FORM_NAMES) {
    if (s.sending.has(form)) html += `<div class="notice" id="${form}-out">${FORMS[form].sending}</div>`;
    const u = s.unsure.get(form);
    if (u) {
      html +=
        `<div class="notice warn" id="${form}-unsure" role="alert"><span>${esc(shown(u.message))}</span>` +
        `<button class="btn btn-outline" data-action="ack-unsure" data-form="${form}">OK</button></div>`;
    }
  }
  return html;
}

/**
 * "OK" on a warning that a send or swap may have been carried out: the user has taken note.
 * @param {FormName} form
 */
function ackUnsure(form) {
  ClientState.session?.unsure.delete(form);
  renderWalletNotes();
}

// ---- Receive and settings pages ------------------------------------------------------------


/**
 * The QR image of `text` as a PNG data address, drawn by the page with the QR
 * encoder that a private build packs into this script, so that the receive
 * address goes to no image service. The text is encoded as UTF-8 (the
 * encoder's own default keeps only each character's low byte). Whole-pixel
 * modules keep the edges sharp; at least two modules of background stay
 * around the code for scanners.
 * @param {string} text
 */
function drawQr(text) {
  qrcode.stringToBytes = qrcode.stringToBytesFuncs['UTF-8'];
  const qr = qrcode(0, 'M');
  qr.addData(toWellFormed(text), 'Byte');
  qr.make();
  const n = qr.getModuleCount();
  const cell = Math.max(1, Math.floor(QR_SIZE / (n + 4)));
  const at = Math.floor((QR_SIZE - cell * n) / 2);
  const canvas = document.createElement('canvas');
  canvas.width = QR_SIZE;
  canvas.height = QR_SIZE;
  const g = canvas.getContext('2d');
  g.fillStyle = QR_BG;
  g.fillRect(0, 0, QR_SIZE, QR_SIZE);
  g.fillStyle = QR_FG;
  for (let r = 0; r < n; r++) {
    for (let c = 0; c < n; c++) {
      if (qr.isDark(r, c)) g.fillRect(at + c * cell, at + r * cell, cell, cell);
    }
  }
  return canvas.toDataURL('image/png');
}

/**
 * The receive QR image's address for a payment URI (monero:...): the QR
 * service's, with everything after the scheme percent-encoded, or the one
 * drawn here.
 * @param {string} uri
 */
function qrImage(uri) {
  if (!QR_BASE) return drawQr(uri);
  return QR_BASE + '/v1/create-qr-code/?' + QR_QUERY + '&data=' + URI_SCHEME +
    encodeURIComponent(toWellFormed(uri.slice(URI_SCHEME.length)));
}

/**
 * qrImage ready for an attribute: the service's address escaped, or the one
 * drawn here, which is base64 text that needs no escaping and is far longer
 * than the service texts that `esc` cuts.
 * @param {string} uri
 */
function qrSrc(uri) {
  return QR_BASE ? esc(shown(qrImage(uri))) : qrImage(uri);
}

/**
 * @param {Session} s
 */
function pgReceive(s) {
  const a = s.addr;
  const has = hasValue(a);
  const shaped = checkAddress(a).ok;
  // Only an address that passes the full check becomes a QR code: what a scanner reads is not checked by eye.
  const qr = shaped
    ? `<div class="qr-center"><img id="recv-qr" width="${QR_SIZE}" height="${QR_SIZE}" alt="QR code of your address" src="${qrSrc(URI_SCHEME + a)}"></div>`
    : '';
  const wrong =
    has && !shaped
      ? '<div class="notice warn" id="recv-wrong" role="alert">This address looks wrong: it is not a Monero ' +
        'address. Do not use it; contact support.</div>'
      : '';
  return (
    '<div class="pg-title">Receive XMR</div>' +
    qr +
    wrong +
    '<div class="card">' +
    '<div class="card-label">Your Address</div>' +
    `<button class="addr-display" id="recv-addr" aria-describedby="recv-hint" data-action="copy-addr">${has ? esc(shown(a)) : 'Generating...'}</button>` +
    '<div class="field-hint" id="recv-hint" style="margin-top:8px">Click address to copy</div>' +
    '</div>' +
    (shaped ? requestCard() : '')
  );
}

/** The receive page's payment request form: amount and description, both optional. */
function requestCard() {
  return (
    '<div class="card">' +
    '<div class="card-label">Payment Request</div>' +
    '<div class="field"><label for="rq-amt">Amount (optional)</label>' +
    '<input id="rq-amt" placeholder="0.0000" data-action="request"></div>' +
    '<div class="field"><label for="rq-desc">Description (optional)</label>' +
    '<input id="rq-desc" maxlength="200" placeholder="What the payment is for" data-action="request"></div>' +
    '<div class="error" id="rq-err" role="alert"></div>' +
    '<button class="addr-display" id="rq-uri" aria-describedby="rq-hint" data-action="copy-request" hidden></button>' +
    '<div class="field-hint" id="rq-hint" style="margin-top:8px" hidden>Click the request to copy it</div>' +
    '</div>'
  );
}

/**
 * The payment request of the receive page's form, or '' when the form is
 * empty (the page then shows the plain address) or its amount is refused.
 */
function paymentRequest() {
  const s = ClientState.session;
  const amount = fieldValue('rq-amt').trim();
  const description = fieldValue('rq-desc').trim();
  if (!s || !checkAddress(s.addr).ok || (amount === '' && description === '')) return '';
  if (amount !== '' && requestAmountProblem(amount)) return '';
  return buildPaymentUri(String(s.addr), amount, description);
}

/** Redraws the receive page's request, its QR code and the amount's message as the user types. */
function renderPaymentRequest() {
  const s = ClientState.session;
  if (!s) return;
  const err = hideErr('rq-err');
  const amount = fieldValue('rq-amt').trim();
  const problem = amount === '' ? '' : requestAmountProblem(amount);
  if (problem) showErr(err, problem);
  const uri = paymentRequest();
  const box = el('rq-uri');
  if (box) {
    box.textContent = uri;
    box.hidden = uri === '';
    el('rq-hint').hidden = uri === '';
  }
  const img = /** @type {HTMLImageElement | null} */ (el('recv-qr'));
  if (img && checkAddress(s.addr).ok) img.src = qrImage(uri || URI_SCHEME + s.addr);
}

function cpRequest() {
  const uri = paymentRequest();
  if (uri === '') return;
  copyText(uri);
  markCopied(el('rq-uri'));
}

function cpAddr() {
  const a = ClientState.session?.addr;
  if (!hasValue(a)) return;
  copyText(String(a));
  markCopied(el('recv-addr'));
}

/**
 * @param {Session} s
 */
function pgSettings(s) {
  const b = s.bal;
  const a = s.addr;
  const row = (/** @type {string} */ t, /** @type {string} */ value, /** @type {string} */ cls) => `<div class="set-row"><div><div class="t">${t}</div><div class="${cls}">${value}</div></div></div>`;
  return (
    '<div class="pg-title">Settings</div>' +
    '<div class="card">' +
    row('Wallet ID', esc(shown(s.wid)) || UNKNOWN, 'v') +
    row('XMR Address', hasValue(a) ? esc(String(a).slice(0, 24)) + '\u2026' : UNKNOWN, 'v') +
    row('XMR Price', dollars(s, b.price), 'd') +
    row('Network Fee', `\u2248 ${fmt(NORMAL_MULT * b.fee, 6)} XMR`, 'd') +
    '<div class="set-row"><div><div class="t">Lock Wallet</div><div class="d">Clear session</div>' +
    '<div class="d" id="lock-hint">Your 25-word seed is needed to open this wallet again.</div></div>' +
    '<button class="btn btn-outline" style="padding:8px 14px;font-size:11px" aria-describedby="lock-hint" data-action="lock">Lock</button></div>' +
    '<div id="lock-ask"></div>' +
    '</div>'
  );
}

// ---- Swap page -------------------------------------------------------------------------------

/**
 * @param {Session} s
 */
function pgSwap(s) {
  // A swap created while the user was elsewhere: its result first, once.
  if (s.swapCreated) {
    const { r, coin, amount } = s.swapCreated;
    s.swapCreated = null;
    return swapCreated(r, coin, amount);
  }
  const list = s.coins.length ? s.coins : FALLBACK_COINS.map((sym) => ({ sym, rate: 0 }));
  const first = list.find((c) => c?.sym === 'BTC');
  s.swapChoice = first ? toSwapChoice(first) : null;
  const tiles = list
    .map((c) => {
      const coin = c ?? {};
      const cls = coin.sym === 'BTC' ? 'coin-item active' : 'coin-item';
      // A coin that the icon set lacks keeps an empty place, not a broken-image mark (hideMissingIcon).
      return (
        `<button class="${cls}" data-s="${esc(shown(coin.sym))}" data-r="${esc(shown(coin.rate))}" aria-pressed="${coin.sym === 'BTC'}" data-action="coin">` +
        `<img src="${esc(shown(coinIcon(coin.sym)))}" alt="">` +
        `<span>${esc(shown(coin.sym))}</span></button>`
      );
    })
    .join('');
  return (
    '<div class="pg-title">Swap \u2192 XMR</div>' +
    '<div class="card">' +
    '<div class="card-label" id="sw-coins">Select Coin</div>' +
    `<div class="coin-grid" role="group" aria-labelledby="sw-coins">${tiles}</div>` +
    '<div class="field"><label for="sw-amt">Amount</label><input id="sw-amt" placeholder="0.00" data-action="estimate"></div>' +
    '<div style="display:flex;justify-content:space-between;align-items:baseline;margin:12px 0">' +
    '<span class="est-label">You receive \u2248</span>' +
    '<span id="sw-est" class="est-value">0.0000 XMR</span></div>' +
    formError(s, 'swap', 'sw-err') +
    formStatus(s, 'swap') +
    formButton(s, 'swap', 'Get Deposit Address') +
    '</div>'
  );
}

/**
 * The choice of a coin: the symbol and rate as its tile carries them.
 * @param {NonNullable<SwapCoin>} coin
 * @returns {SwapChoice}
 */
function toSwapChoice(coin) {
  return { coin: shown(coin.sym), rate: figure(shown(coin.rate)) || 0 };
}

/** The rate of the chosen coin, 0 when none is chosen or it has none. */
function activeRate() {
  return ClientState.session?.swapChoice?.rate ?? 0;
}

/**
 * @param {Element} tile
 */
function selC(tile) {
  document.querySelectorAll('.coin-item').forEach((t) => {
    t.classList.remove('active');
    t.setAttribute('aria-pressed', 'false');
  });
  tile.classList.add('active');
  tile.setAttribute('aria-pressed', 'true');
  const s = ClientState.session;
  if (s) s.swapChoice = toSwapChoice({ sym: tile.getAttribute('data-s'), rate: tile.getAttribute('data-r') });
  swEst();
}

function swEst() {
  const a = leadingNumber(fieldValue('sw-amt')) || 0;
  const out = el('sw-est');
  if (out) out.textContent = fmt(a * activeRate() * SWAP_KEEP, 4) + ' XMR';
}

async function doSwap() {
  const s = ClientState.session;
  if (!s || s.sending.has('swap')) return;
  const coin = s.swapChoice ? s.swapChoice.coin : null;
  const amount = fieldValue('sw-amt');
  const err = hideErr('sw-err');
  const a = leadingNumber(amount);
  if (!a) return showErr(err, 'Enter an amount');
  if (!(activeRate() > 0)) return showErr(err, 'Rate unavailable, try later');
  let r;
  try {
    r = await formRequest(s, 'swap', 'POST', '/api/swap/create', { coin, amount });
  } catch (e) {
    return failedAction(s, 'swap', e, SWAP_UNSURE);
  }
  if (!current(s)) return;
  // The user must see the deposit address: one who went elsewhere meanwhile
  // finds it on the swap page, and the wallet page says so.
  if (ClientState.view !== 'swap') {
    s.swapCreated = { r, coin, amount };
    renderWalletNotes();
    return refresh();
  }
  el('content').innerHTML = swapCreated(r, coin, amount);
}

/**
 * The swap result screen: what to send, where to, and what arrives.
 * @param {any} r
 * @param {string | null} coin
 * @param {string} amount
 */
function swapCreated(r, coin, amount) {
  // The deposit address travels as a data attribute and is read back when the
  // box is pressed, so no service text ever becomes part of script source.
  const dep = r?.deposit_address;
  return (
    '<div class="pg-title">Swap Created</div>' +
    '<div class="card">' +
    '<div role="alert" style="margin-bottom:14px;font-size:13px">Send exactly ' +
    `<b class="accent">${esc(shown(amount))} ${esc(shown(coin))}</b> to:</div>` +
    `<button class="addr-display" id="swap-addr" data-addr="${esc(shown(dep))}" data-action="copy-swap-addr">${esc(shown(dep))}</button>` +
    '<div class="receipt-note">You\'ll receive ' +
    `<b class="bright">\u2248 ${figureFmt(r?.to_amount, 4)} XMR</b> after confirmation.</div>` +
    '<div class="btn-row"><button class="btn btn-outline" data-action="go" data-view="wallet">Back to Wallet</button></div>' +
    '</div>'
  );
}

/**
 * @param {unknown} address
 */
function cpSwapAddr(address) {
  copyText(address === null || address === undefined ? '' : String(address));
  markCopied(el('swap-addr'));
}

loadFontSheet();
document.addEventListener('DOMContentLoaded', init);
