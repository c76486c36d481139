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
/** Fee multiplier of each send priority; anything else counts as normal. */
const PRIORITY_MULT = { low: 1, medium: 4, high: 20 };
/** Coins offered on the swap page when the service lists none (no rate known). */
const FALLBACK_COINS = ['BTC', 'ETH', 'USDT', 'SOL', 'LTC', 'BNB', 'XRP', 'DOGE'];
/** Inline style of the short introduction under an onboarding title. */
const INTRO_STYLE = 'color:#555;font-size:12px;margin-bottom:20px;line-height:1.6';
/** Local-storage key naming the wallet (its id as text) whose seed test has not passed. */
const UNCONFIRMED_KEY = 'k_seed_unconfirmed';
/** Shown in place of a figure that has not arrived from the service. */
const UNKNOWN = '\u2014';
/** What Send and MAX say while no balance answer has arrived. */
const BALANCE_UNKNOWN = 'Balance not known yet. Wait until it has loaded.';
/** Attributes that make a box which acts on a click a button for the keyboard and screen readers. */
const KEY_BUTTON = 'tabindex="0" role="button" onkeydown="keyAct(event)"';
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
 * reload (lock) starts it afresh. Every screen is drawn from it.
 *
 * token        bearer token of the session, or null when signed out
 * wid          wallet identifier as the service sent it (text after a restart), or null
 * bal          balance record: total, unlocked, pending and usd (numbers), price
 *              (as the service sent it) and fee (XMR per priority unit, never 0)
 * addr         the wallet's receive address, or no value (null, undefined, '')
 * txs          transactions in the order the service sent them (newest first)
 * coins        coins the swap page offers, each {sym, rate}
 * view         id of the page shown (one of navItems)
 * seed         seed phrase of a wallet just created, until the seed test passes
 * verifyNums   the three word positions (1..25, ascending) that the seed test asks for
 * refreshTimer handle of the periodic refresh, or null
 */
const ClientState = {
  token: null,
  wid: null,
  bal: { total: 0, unlocked: 0, pending: 0, price: 0, usd: 0, fee: DEFAULT_FEE },
  addr: null,
  txs: [],
  coins: [],
  view: 'wallet',
  seed: null,
  verifyNums: [],
  refreshTimer: null,
};

/**
 * What the page knows about its figures and its link to the wallet service,
 * kept beside ClientState so that no screen shows a figure it never received
 * as if it were real, or old figures as if they were fresh.
 *
 * link        'wait' before any answer, 'ok' while the latest request got an
 *             answer (4xx included), 'off' after one that could not connect,
 *             'bad' after a server error or an answer that is not JSON
 * balAt       when the latest balance answer arrived (Date), null before the first
 * txsAt       when the latest transaction list arrived, null before the first
 * stale       true while the latest load or refresh had a request fail
 * unsaved     true when the token store did not keep this session's token
 * unsavedSeen true once the user has acknowledged the not-remembered notice
 */
const Known = {
  link: 'wait',
  balAt: null,
  txsAt: null,
  stale: false,
  unsaved: false,
  unsavedSeen: false,
};

// ---- Small helpers ---------------------------------------------------------------

/** The document's element with this id, or null. */
function el(id) {
  return document.getElementById(id);
}

/**
 * Makes any value safe in HTML text and in quoted attribute values. Values that
 * count as false (null, '', 0, NaN, ...) give the empty text.
 */
function esc(v) {
  if (!v) return '';
  return clip(String(v))
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

/** The text, cut to TEXT_MAX characters with an ellipsis when longer. */
function clip(text) {
  return text.length > TEXT_MAX ? text.slice(0, TEXT_MAX) + '\u2026' : text;
}

/** Fixed-decimal text of a number (the service may send decimal text). */
function fmt(v, decimals) {
  return Number(v).toFixed(decimals);
}

/** The number at the start of a text, or NaN when it does not start with one. */
function leadNum(text) {
  return parseFloat(String(text));
}

/** True when an address or similar value is present: not null, undefined or ''. */
function hasValue(v) {
  return v !== null && v !== undefined && v !== '';
}

/** The value of a form field, '' when the field is not on the page. */
function val(id) {
  const e = el(id);
  return e ? e.value : '';
}

/** Coin picture address; the symbol becomes one path segment, never more. */
function coinIcon(sym) {
  return ICON_CDN + ICON_PATH + encodeURIComponent(String(sym).toLowerCase()) + '.svg';
}

/** Hides a form's error line (its text stays) and returns it for later messages. */
function hideErr(id) {
  const e = el(id);
  if (e) e.className = 'error';
  return e;
}

/** Shows a message in an error line as plain text. */
function showErr(e, message) {
  if (!e) return;
  e.textContent = clip(String(message));
  e.className = 'error show';
}

/** Hands text to the clipboard without waiting; a refused write shows nothing. */
function copyText(text) {
  try {
    navigator.clipboard.writeText(text).catch(() => {});
  } catch (e) {
    // No clipboard in this web view: nothing to tell the user.
  }
}

/** Marks a clicked address box for a moment; the timer acts on that element only. */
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

/** A failed service request; its message is written for the user. */
class ServiceError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ServiceError';
  }
}

/**
 * Sends one request to the wallet service and returns the parsed JSON answer.
 * Every failure becomes a ServiceError; a 401 also ends the session at once,
 * because the service uses it only for a missing or expired token.
 */
async function api(method, path, body) {
  const headers = { 'Content-Type': 'application/json' };
  const sentToken = ClientState.token;
  if (sentToken) headers.Authorization = 'Bearer ' + sentToken;
  const init = { method, headers };
  if (body !== undefined) init.body = JSON.stringify(body);

  let res;
  try {
    res = await fetch(API_BASE + path, init);
  } catch (e) {
    setLink('off');
    throw new ServiceError('Connection failed. Check internet.');
  }
  if (res.status === 401) {
    setLink('ok');
    // A late answer to a request of an earlier session leaves the current one alone.
    if (ClientState.token === sentToken) endSession();
    throw new ServiceError('Session expired');
  }
  let data;
  try {
    data = JSON.parse(await res.text(), plainMember);
  } catch (e) {
    setLink('bad');
    throw new ServiceError('Server error (' + res.status + ')');
  }
  // A refusal (4xx) is still an answer from a working service.
  setLink(res.status >= 500 ? 'bad' : 'ok');
  if (res.status < 200 || res.status > 299) {
    const error = data === null ? null : data.error;
    throw new ServiceError(error ? String(error) : 'Request failed');
  }
  return data;
}

/**
 * Drops answer members named toString or valueOf: as data they would take over
 * how the record turns into text or a number, and the conversion would throw.
 */
function plainMember(key, value) {
  return key === 'toString' || key === 'valueOf' ? undefined : value;
}

/** Ends a session that the service no longer accepts and shows the welcome screen. */
function endSession() {
  ClientState.token = null;
  if (ClientState.refreshTimer) clearInterval(ClientState.refreshTimer);
  ClientState.refreshTimer = null;
  tokenStoreRemove();
  localStorage.removeItem(OLD_TOKEN_KEY);
  // The figures held belong to the ended session: another wallet entered in
  // this page must not show them as its own before its answers arrive.
  Known.balAt = null;
  Known.txsAt = null;
  Known.stale = false;
  showWelcome();
}

/** Forms whose request is on its way; a second press of their button sends nothing meanwhile. */
const formsSending = new Set();

/** `api` for a form's request; the form counts as sending until the answer is in. */
async function formRequest(form, method, path, body) {
  formsSending.add(form);
  try {
    return await api(method, path, body);
  } finally {
    formsSending.delete(form);
  }
}

/** The transactions of an answer, at most as many as the page asks for. */
function txsFrom(answer) {
  return Array.isArray(answer) ? answer.slice(0, TX_LIMIT) : [];
}

/** True when a session other than the one that held `token` has begun since. */
function newerSession(token) {
  return Boolean(ClientState.token) && ClientState.token !== token;
}

/** The balance record built from a balance answer; missing members take defaults. */
function toBalance(r) {
  const a = r === null || r === undefined ? {} : r;
  return {
    total: +a.balance || 0,
    unlocked: +a.unlocked || 0,
    pending: +a.pending || 0,
    price: a.price_usd || 0,
    usd: +a.balance_usd || 0,
    fee: a.estimated_fee || DEFAULT_FEE,
  };
}

// ---- Token store -----------------------------------------------------------------------
// The token is the key to the wallet, so it never goes to local storage: the
// desktop host keeps it in the system's protected per-user store and offers
// read/save/remove over its message channel: WebKit's message handler with
// reply, or WebView2's web messages, answered by id. In a plain browser
// (neither) it lives in memory only and the session ends with the page.

let memoryToken = null;

/** WebView2 calls waiting for the host's answer, by message id. */
const webViewCalls = new Map();
let webViewNextId = 1;
let webViewListening = false;

/**
 * WebView2's channel in the shape of WebKit's handler: postMessage gives a
 * promise of the answer's token (read) or undefined, or rejects with its error.
 */
function webViewTokenChannel(webview) {
  if (!webViewListening) {
    webview.addEventListener('message', (e) => {
      const r = e.data;
      if (!r || typeof r !== 'object' || !webViewCalls.has(r.id)) return;
      const call = webViewCalls.get(r.id);
      webViewCalls.delete(r.id);
      if (r.ok === true) call.resolve(r.token);
      else call.reject(new Error(String(r.error)));
    });
    webViewListening = true;
  }
  return {
    postMessage(m) {
      const id = webViewNextId++;
      return new Promise((resolve, reject) => {
        webViewCalls.set(id, { resolve, reject });
        try {
          webview.postMessage(Object.assign({}, m, { id }));
        } catch (e) {
          webViewCalls.delete(id);
          reject(e);
        }
      });
    },
  };
}

/** The host's token store channel, or null in a plain browser. */
function tokenStoreHandler() {
  const w = window.webkit;
  const handler = w && w.messageHandlers && w.messageHandlers.tokenStore;
  if (handler) return handler;
  const webview = window.chrome && window.chrome.webview;
  return webview ? webViewTokenChannel(webview) : null;
}

/** The saved token, or null; a store that cannot be read counts as empty. */
async function tokenStoreRead() {
  const h = tokenStoreHandler();
  if (!h) return memoryToken;
  try {
    const t = await h.postMessage({ op: 'read' });
    return typeof t === 'string' && t !== '' ? t : null;
  } catch (e) {
    return null;
  }
}

/** Saves a token; a failure leaves the session usable until the page ends. */
async function tokenStoreSave(token) {
  const h = tokenStoreHandler();
  if (!h) {
    memoryToken = token;
    noteSaved(false);
    return;
  }
  try {
    await h.postMessage({ op: 'save', token });
    noteSaved(true);
  } catch (e) {
    // The wallet keeps working for this run; the wallet page tells the user
    // that the session ends with the window.
    noteSaved(false);
  }
}

/** Removes the saved token; a failure is ignored so that lock always completes. */
async function tokenStoreRemove() {
  const h = tokenStoreHandler();
  if (!h) {
    memoryToken = null;
    return;
  }
  try {
    await h.postMessage({ op: 'remove' });
  } catch (e) {
    // The page forgets the token anyway.
  }
}

/** Reads the saved session, taking over a token that an older version left in local storage. */
async function loadSession() {
  let token = await tokenStoreRead();
  if (!token) {
    const old = localStorage.getItem(OLD_TOKEN_KEY);
    if (old) {
      token = old;
      await tokenStoreSave(old);
      localStorage.removeItem(OLD_TOKEN_KEY);
    }
  }
  ClientState.token = token || null;
  ClientState.wid = localStorage.getItem(WID_KEY);
}

/** Persists token and wallet id; the token store is not waited for. */
function saveSession() {
  tokenStoreSave(ClientState.token);
  if (ClientState.wid === null || ClientState.wid === undefined) localStorage.removeItem(WID_KEY);
  else localStorage.setItem(WID_KEY, String(ClientState.wid));
}

// ---- What the page knows ---------------------------------------------------------------------
// A figure that never arrived is not shown as zero, old figures say how old
// they are, and the sidebar footer tells whether the wallet service answers.

/** A balance figure with fixed decimals, or the unknown mark before the first balance answer. */
function balFmt(v, decimals) {
  return Known.balAt ? fmt(v, decimals) : UNKNOWN;
}

/** Records the outcome of the latest request and redraws the footer when it changed. */
function setLink(state) {
  if (Known.link === state) return;
  Known.link = state;
  renderLink();
}

function renderLink() {
  const box = el('conn');
  if (!box) return;
  box.className = Known.link === 'ok' ? 'sidebar-footer' : `sidebar-footer conn-${Known.link}`;
  el('conn-text').textContent = LINK_WORDS[Known.link];
}

/** Notes which figures a load or refresh brought (b: balance, t: transactions). */
function noteFigures(b, t) {
  const now = new Date();
  if (b.status === 'fulfilled') Known.balAt = now;
  if (t.status === 'fulfilled') Known.txsAt = now;
  Known.stale = b.status !== 'fulfilled' || t.status !== 'fulfilled';
}

/** Hours and minutes of a moment in local time, as 14:05. */
function clockTime(d) {
  const two = (n) => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** Notes whether the token store kept the session, and updates the wallet page's notices. */
function noteSaved(saved) {
  Known.unsaved = !saved;
  renderWalletNotes();
}

function dismissUnsaved() {
  Known.unsavedSeen = true;
  renderWalletNotes();
}

/** Remembers, beside the wallet id, that this wallet's seed test has not passed. */
function markUnconfirmed() {
  localStorage.setItem(UNCONFIRMED_KEY, String(ClientState.wid ?? ''));
}

function clearUnconfirmed() {
  localStorage.removeItem(UNCONFIRMED_KEY);
}

function seedUnconfirmed() {
  return localStorage.getItem(UNCONFIRMED_KEY) === String(ClientState.wid ?? '');
}

/** The wallet page's notices: unconfirmed backup, session not remembered, old figures. */
function walletNotes() {
  let html = '';
  if (seedUnconfirmed()) {
    html +=
      '<div class="notice warn">\u26A0 The seed phrase of this wallet was never confirmed, so this wallet ' +
      'cannot be recovered if this device is lost. Fund it only after backing it up.</div>';
  }
  if (Known.unsaved && !Known.unsavedSeen) {
    html +=
      '<div class="notice" id="unsaved-notice">This session will not be remembered: the system\'s secure ' +
      'storage did not keep it. It ends when this window closes, and you will need your seed phrase to ' +
      'open this wallet again.' +
      '<button class="btn btn-outline" onclick="dismissUnsaved()">OK</button></div>';
  }
  const times = [Known.balAt, Known.txsAt].filter((t) => t !== null);
  if (Known.stale && times.length) {
    const oldest = new Date(Math.min(...times.map((t) => t.getTime())));
    html += `<div class="updated" id="last-updated">Could not refresh. Last updated ${clockTime(oldest)}.</div>`;
  }
  return html;
}

function renderWalletNotes() {
  const box = el('wallet-notes');
  if (box) box.innerHTML = walletNotes();
}

/** The send page's line while the balance is unknown. */
function availNote() {
  return Known.balAt ? '' : '<span id="s-avail-note"> (balance could not be loaded yet)</span>';
}

/** Fills in the send page's available amount once the first balance has arrived while it is shown. */
function renderSendAvail() {
  const note = el('s-avail-note');
  if (!note || !Known.balAt) return;
  // A message that the balance is unknown is no longer true.
  if (el('s-err')?.textContent === BALANCE_UNKNOWN) hideErr('s-err');
  note.remove();
  el('s-avail').textContent = fmt(ClientState.bal.unlocked, 4) + ' XMR';
}

/** Enter and Space on a box that acts as a button do what a click does. */
function keyAct(ev) {
  if (ev.key !== 'Enter' && ev.key !== ' ') return;
  ev.preventDefault();
  ev.currentTarget.click();
}

// ---- Frame -------------------------------------------------------------------------------

/** Page functions by view id. */
const pageTable = {
  wallet: pgWallet,
  send: pgSend,
  receive: pgReceive,
  swap: pgSwap,
  history: pgHistory,
  settings: pgSettings,
};

async function init() {
  renderLink();
  await loadSession();
  if (!ClientState.token) {
    showWelcome();
    return;
  }
  enterApp();
}

async function enterApp() {
  const token = ClientState.token;
  el('sidebar').style.display = 'flex';
  await loadData();
  // A 401 during the load has already drawn the welcome screen; a session
  // begun meanwhile has entered on its own.
  if (!ClientState.token || newerSession(token)) return;
  go('wallet');
  if (ClientState.refreshTimer) clearInterval(ClientState.refreshTimer);
  ClientState.refreshTimer = setInterval(refresh, REFRESH_MS);
}

/** Loads everything the pages show; each request stands alone and failures keep old values. */
async function loadData() {
  const token = ClientState.token;
  const [b, a, t, c] = await Promise.allSettled([
    api('GET', '/api/wallet/balance'),
    api('GET', '/api/wallet/address'),
    api('GET', '/api/wallet/transactions?limit=' + TX_LIMIT),
    api('GET', '/api/swap/coins'),
  ]);
  // Answers for a session that has been replaced meanwhile are not its data.
  if (newerSession(token)) return;
  if (b.status === 'fulfilled') ClientState.bal = toBalance(b.value);
  if (a.status === 'fulfilled') ClientState.addr = a.value?.address;
  if (t.status === 'fulfilled') ClientState.txs = txsFrom(t.value);
  noteFigures(b, t);
  if (c.status === 'fulfilled') ClientState.coins = Array.isArray(c.value) ? c.value : [];
  if (!hasValue(ClientState.addr)) {
    try {
      const g = await api('POST', '/api/wallet/generate-address', { label: 'primary' });
      ClientState.addr = g?.address;
    } catch (e) {
      // The receive page says the address is still being generated.
    }
  }
  renderSidebarBal();
}

/** Re-reads balance and transactions; never shows a failure, the next tick tries again. */
async function refresh() {
  try {
    const token = ClientState.token;
    if (!token) return;
    const [b, t] = await Promise.allSettled([
      api('GET', '/api/wallet/balance'),
      api('GET', '/api/wallet/transactions?limit=' + TX_LIMIT),
    ]);
    if (newerSession(token)) return;
    if (b.status === 'fulfilled') ClientState.bal = toBalance(b.value);
    if (t.status === 'fulfilled') ClientState.txs = txsFrom(t.value);
    noteFigures(b, t);
    if (!ClientState.token) return;
    renderSidebarBal();
    renderSendAvail();
    // Only the read-only pages follow the data; forms keep what the user typed.
    if (ClientState.view === 'wallet' || ClientState.view === 'history') render();
  } catch (e) {
    // Swallowed on purpose: background work never interrupts the user.
  }
}

function go(v) {
  const navFocused = el('nav').contains(document.activeElement);
  ClientState.view = v;
  renderNav();
  render();
  // The pressed button was redrawn: keep keyboard focus in the navigation.
  if (navFocused) el('nav').querySelector('.nav-item.active')?.focus();
}

function render() {
  const v = ClientState.view;
  if (!Object.prototype.hasOwnProperty.call(pageTable, v)) return;
  el('content').innerHTML = pageTable[v]();
}

function renderNav() {
  el('nav').innerHTML = navItems
    .map((n) => {
      const on = n.id === ClientState.view;
      const cls = on ? 'nav-item active' : 'nav-item';
      const current = on ? ' aria-current="page"' : '';
      return `<button class="${cls}"${current} onclick="go('${n.id}')">${n.icon} <span>${n.label}</span></button>`;
    })
    .join('');
}

function renderSidebarBal() {
  const b = ClientState.bal;
  const usd = Known.balAt ? `$${fmt(b.usd, 2)}` : 'Balance could not be loaded yet';
  el('sidebar-bal').innerHTML = `<div class="amt">${balFmt(b.total, 4)} XMR</div><div class="usd">${usd}</div>`;
}

async function lockApp() {
  if (ClientState.refreshTimer) {
    clearInterval(ClientState.refreshTimer);
    ClientState.refreshTimer = null;
  }
  ClientState.token = null;
  ClientState.wid = null;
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

function showWelcome() {
  el('sidebar').style.display = 'none';
  el('content').innerHTML =
    '<div class="welcome"><div class="welcome-box">' +
    `<div class="welcome-logo">${xmrIcon()}<h1>KESTRAN</h1><p>Private Monero Wallet</p></div>` +
    '<div class="welcome-btns">' +
    '<button class="btn btn-primary btn-block" onclick="showCreate()">Create New Wallet</button>' +
    '<button class="btn btn-outline btn-block" onclick="showRestore()">Restore from Seed</button>' +
    '</div>' +
    '<p style="font-size:11px;color:#333;margin-top:12px">Your keys. Your coins. No KYC.</p>' +
    '</div></div>';
}

function showCreate() {
  el('content').innerHTML =
    '<div class="auth-screen">' +
    '<button class="auth-back" onclick="showWelcome()">\u2190 Back</button>' +
    '<div class="auth-box">' +
    authHeader() +
    '<div class="pg-title">Create Wallet</div>' +
    `<p style="${INTRO_STYLE}">Choose a password to encrypt your wallet. We never see it and cannot reset it.</p>` +
    '<div class="field"><label for="c-pw1">Password</label>' +
    '<input type="password" id="c-pw1" placeholder="minimum 8 characters"></div>' +
    '<div class="field"><label for="c-pw2">Confirm Password</label>' +
    '<input type="password" id="c-pw2" placeholder="repeat password"></div>' +
    '<div class="error" id="c-err" role="alert"></div>' +
    '<button class="btn btn-primary btn-block" onclick="doCreate()">Generate Wallet</button>' +
    '</div></div>';
}

async function doCreate() {
  if (formsSending.has('create')) return;
  const pw = val('c-pw1');
  const pw2 = val('c-pw2');
  const err = hideErr('c-err');
  if (pw.length < 8) return showErr(err, 'Password must be 8+ characters');
  if (pw !== pw2) return showErr(err, 'Passwords do not match');
  let r;
  try {
    r = await formRequest('create', 'POST', '/api/auth/create', { password: pw });
  } catch (e) {
    return showErr(err, e.message);
  }
  ClientState.token = r?.token;
  ClientState.wid = r?.wallet_id;
  ClientState.seed = r?.seed;
  saveSession();
  markUnconfirmed();
  if (typeof ClientState.seed !== 'string' || ClientState.seed === '') {
    // The session is saved, but without the seed the user cannot back the
    // wallet up, so the seed screen is not shown as if all were well.
    return showErr(err, 'The wallet was created, but no seed phrase came back. Do not fund it; contact support.');
  }
  showSeed();
}

function showSeed() {
  const words = String(ClientState.seed || '').split(' ');
  const nums = [];
  while (nums.length < 3) {
    const n = 1 + Math.floor(Math.random() * 25);
    if (!nums.includes(n)) nums.push(n);
  }
  ClientState.verifyNums = nums.sort((x, y) => x - y);
  const grid = words
    .map((w, i) => `<div class="seed-word" role="listitem"><span class="num">${i + 1}</span><span class="word">${esc(w)}</span></div>`)
    .join('');
  el('content').innerHTML =
    '<div class="auth-screen"><div class="auth-box" style="width:440px">' +
    '<div class="pg-title">Your Seed Phrase</div>' +
    '<div class="seed-warning">\u26A0 Write these 25 words down on paper. This is the ONLY way to recover your wallet. Never screenshot or share them.</div>' +
    `<div class="seed-grid" role="list" aria-label="Seed phrase, in order">${grid}</div>` +
    '<div class="btn-row"><button class="btn btn-primary btn-block" onclick="showVerify()">I Saved My Seed \u2192</button></div>' +
    '</div></div>';
}

function showVerify() {
  const [a, b, c] = ClientState.verifyNums;
  const field = (n, id) =>
    `<div class="field"><label for="${id}">Word #${n}</label><input type="text" id="${id}" placeholder="word #${n}"></div>`;
  el('content').innerHTML =
    '<div class="auth-screen"><div class="auth-box">' +
    '<div class="pg-title">Verify Seed</div>' +
    `<p style="${INTRO_STYLE}">Enter words #${a}, #${b}, and #${c} to confirm you saved your seed.</p>` +
    `<div class="verify-inputs">${field(a, 'v1')}${field(b, 'v2')}${field(c, 'v3')}</div>` +
    '<div class="error" id="v-err" role="alert"></div>' +
    '<div class="btn-row">' +
    '<button class="btn btn-outline" onclick="showSeed()">\u2190 Show Seed</button>' +
    '<button class="btn btn-primary" style="flex:1" onclick="doVerify()">Open Wallet</button>' +
    '</div></div></div>';
}

function doVerify() {
  const words = String(ClientState.seed || '').split(' ');
  const typed = ['v1', 'v2', 'v3'].map((id) => val(id).trim().toLowerCase());
  const err = hideErr('v-err');
  const ok = ClientState.verifyNums.every((n, i) => typed[i] === words[n - 1]);
  if (!ok) return showErr(err, "Words don't match. Check your seed.");
  ClientState.seed = null;
  clearUnconfirmed();
  enterApp();
}

function showRestore() {
  el('content').innerHTML =
    '<div class="auth-screen">' +
    '<button class="auth-back" onclick="showWelcome()">\u2190 Back</button>' +
    '<div class="auth-box">' +
    authHeader() +
    '<div class="pg-title">Restore Wallet</div>' +
    `<p style="${INTRO_STYLE}">Enter your 25-word seed phrase and set a new password for this device.</p>` +
    '<div class="field"><label for="r-seed">Seed Phrase</label>' +
    '<textarea id="r-seed" placeholder="25 words separated by spaces"></textarea></div>' +
    '<div class="field"><label for="r-pw">New Password</label>' +
    '<input type="password" id="r-pw" placeholder="minimum 8 characters"></div>' +
    '<div class="error" id="r-err" role="alert"></div>' +
    '<button class="btn btn-primary btn-block" onclick="doRestore()">Restore</button>' +
    '</div></div>';
}

async function doRestore() {
  if (formsSending.has('restore')) return;
  const seed = val('r-seed').trim();
  const pw = val('r-pw');
  const err = hideErr('r-err');
  if (seed.split(/\s+/).length !== 25) return showErr(err, 'Seed must be exactly 25 words');
  if (pw.length < 8) return showErr(err, 'Password must be 8+ characters');
  let r;
  try {
    r = await formRequest('restore', 'POST', '/api/auth/restore', { seed, password: pw });
  } catch (e) {
    return showErr(err, e.message);
  }
  ClientState.token = r?.token;
  ClientState.wid = r?.wallet_id;
  saveSession();
  clearUnconfirmed();
  enterApp();
}

// ---- Wallet and history pages -----------------------------------------------------------

function pgWallet() {
  const b = ClientState.bal;
  let pending = b.pending > 0 ? `<div class="bal-pending">${fmt(b.pending, 4)} XMR pending</div>` : '';
  if (!Known.balAt) pending = '<div class="bal-unknown">Balance could not be loaded yet.</div>';
  return (
    '<div class="pg-title">Wallet</div>' +
    `<div id="wallet-notes">${walletNotes()}</div>` +
    '<div class="card">' +
    '<div class="card-label">Total Balance</div>' +
    `<div class="bal-total">${balFmt(b.total, 4)}<span class="u">XMR</span></div>` +
    `<div class="bal-sub">\u2248 $${balFmt(b.usd, 2)}</div>` +
    pending +
    '</div>' +
    '<div class="bal-grid">' +
    `<div class="bal-mini"><div class="card-label">Unlocked</div><div class="v">${balFmt(b.unlocked, 4)} XMR</div></div>` +
    `<div class="bal-mini"><div class="card-label">XMR / USD</div><div class="v">$${balFmt(b.price, 2)}</div></div>` +
    '</div>' +
    '<div class="pg-title" style="font-size:14px;margin-top:16px">Recent Transactions</div>' +
    txList(ClientState.txs.slice(0, 5))
  );
}

function pgHistory() {
  return '<div class="pg-title">Transaction History</div>' + txList(ClientState.txs);
}

function txList(list) {
  let rows = list.length ? list.map(txRow).join('') : '<div class="empty">No transactions yet</div>';
  if (!Known.txsAt) rows = '<div class="empty">Transactions could not be loaded yet.</div>';
  return `<div class="tx-list">${rows}</div>`;
}

function txRow(t) {
  const tx = t ?? {};
  let dir = ['out', '\u2191', '\u2212'];
  if (tx.type === 'receive') dir = ['in', '\u2193', '+'];
  else if (tx.type === 'swap') dir = ['sw', '\u21C4', '+'];
  let st = 'wait';
  if (tx.status === 'confirmed') st = 'ok';
  else if (tx.status === 'rejected' || tx.status === 'failed') st = 'fail';
  const from = tx.swap_from_currency
    ? ` \u2190 ${esc(tx.swap_from_amount)} ${esc(tx.swap_from_currency)}`
    : '';
  const date = new Date(tx.created_at).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
  return (
    '<div class="tx-row">' +
    `<div class="tx-ic ${dir[0]}">${dir[1]}</div>` +
    '<div class="tx-body">' +
    `<div class="a">${dir[2]}${fmt(+tx.amount, 4)} XMR</div>` +
    `<div class="m">${esc(tx.type)}${from}</div>` +
    '</div>' +
    '<div class="tx-end">' +
    `<div class="d">${esc(date)}</div>` +
    `<div class="s ${st}">${esc(tx.status)}</div>` +
    '</div></div>'
  );
}

// ---- Send page ------------------------------------------------------------------------------

function pgSend() {
  const b = ClientState.bal;
  const pri = (p, label, active) =>
    `<button class="pri-btn${active ? ' active' : ''}" data-p="${p}" aria-pressed="${active}" onclick="sPri(this)">${label}</button>`;
  return (
    '<div class="pg-title">Send XMR</div>' +
    '<div class="card">' +
    '<div style="font-size:12px;color:#555;margin-bottom:14px">Available: ' +
    `<span id="s-avail" style="color:#4ade80">${balFmt(b.unlocked, 4)} XMR</span>${availNote()}</div>` +
    '<div class="field"><label for="s-addr">Recipient Address</label>' +
    '<textarea id="s-addr" placeholder="Monero address (4... or 8...)"></textarea></div>' +
    '<div class="field"><label for="s-amt">Amount</label><div style="display:flex;gap:6px">' +
    '<input id="s-amt" placeholder="0.0000" style="flex:1">' +
    '<button class="btn btn-outline" style="padding:8px 12px;font-size:11px" onclick="sMax()">MAX</button>' +
    '</div></div>' +
    '<div class="field"><label id="s-pri">Priority</label><div class="pri-row" role="group" aria-labelledby="s-pri">' +
    pri('low', 'Low', false) +
    pri('medium', 'Normal', true) +
    pri('high', 'Fast', false) +
    '</div>' +
    `<div class="field-hint" id="fee-hint">Fee \u2248 ${fmt(4 * b.fee, 6)} XMR</div></div>` +
    '<div class="error" id="s-err" role="alert"></div>' +
    '<button class="btn btn-primary btn-block" onclick="doSend()">Send</button>' +
    '</div>'
  );
}

/** MAX: everything unlocked less a normal-priority fee, whatever priority is chosen. */
function sMax() {
  if (!Known.balAt) return showErr(hideErr('s-err'), BALANCE_UNKNOWN);
  const input = el('s-amt');
  if (input) input.value = fmt(ClientState.bal.unlocked - 4 * ClientState.bal.fee, 4);
}

function sPri(btn) {
  document.querySelectorAll('.pri-btn').forEach((b) => {
    b.classList.remove('active');
    b.setAttribute('aria-pressed', 'false');
  });
  btn.classList.add('active');
  btn.setAttribute('aria-pressed', 'true');
  const p = btn.getAttribute('data-p');
  const mult = Object.prototype.hasOwnProperty.call(PRIORITY_MULT, p) ? PRIORITY_MULT[p] : 4;
  const hint = el('fee-hint');
  if (hint) hint.textContent = `Fee \u2248 ${fmt(ClientState.bal.fee * mult, 6)} XMR`;
}

async function doSend() {
  if (formsSending.has('send')) return;
  const address = val('s-addr').trim();
  const amount = val('s-amt').trim();
  const active = document.querySelector('.pri-btn.active');
  const priority = (active && active.getAttribute('data-p')) || 'medium';
  const err = hideErr('s-err');
  if (address.length < 90) return showErr(err, 'Invalid address');
  const n = leadNum(amount);
  if (!(n > 0)) return showErr(err, 'Enter amount');
  if (!Known.balAt) return showErr(err, BALANCE_UNKNOWN);
  if (n > ClientState.bal.unlocked) return showErr(err, 'Insufficient funds');
  let r;
  try {
    r = await formRequest('send', 'POST', '/api/wallet/send', { address, amount, priority });
  } catch (e) {
    return showErr(err, e.message);
  }
  el('content').innerHTML =
    '<div class="pg-title">Sent!</div>' +
    '<div class="card">' +
    '<div role="alert" style="color:#4ade80;font-weight:600;margin-bottom:12px">Transaction submitted</div>' +
    '<div style="font-size:12px;color:#888;line-height:2">' +
    `Amount: <b style="color:#fff">${esc(r?.amount || amount)} XMR</b><br>` +
    `Fee: ${esc(r?.fee || '~0.0001')} XMR<br>` +
    `TXID: <span style="color:#aaa;word-break:break-all">${esc(r?.txid || 'pending')}</span><br>` +
    `Status: <span style="color:#ffa05c">${esc(r?.status || 'pending')}</span>` +
    '</div>' +
    '<div class="btn-row"><button class="btn btn-outline" onclick="go(\'wallet\')">Back to Wallet</button></div>' +
    '</div>';
  refresh();
}

// ---- Receive and settings pages ------------------------------------------------------------

/**
 * The QR image of `text` as a PNG data address, drawn by the page with the QR
 * encoder that a private build packs into this script, so that the receive
 * address goes to no image service. Whole-pixel modules keep the edges sharp;
 * at least two modules of background stay around the code for scanners.
 */
function drawQr(text) {
  const qr = qrcode(0, 'M');
  qr.addData(text, 'Byte');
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
 * The receive QR image's address for `addr`, ready for an attribute: the QR
 * service's, escaped, or the one drawn here, which is base64 text that needs
 * no escaping and is far longer than the service texts that `esc` cuts.
 */
function qrSrc(addr) {
  if (!QR_BASE) return drawQr('monero:' + addr);
  return esc(
    QR_BASE +
      '/v1/create-qr-code/?size=180x180&color=d4d4d4&bgcolor=111111&data=monero:' +
      encodeURIComponent(addr),
  );
}

function pgReceive() {
  const a = ClientState.addr;
  const has = hasValue(a);
  const qr = has ? qrSrc(String(a)) : '';
  return (
    '<div class="pg-title">Receive XMR</div>' +
    (has ? `<div class="qr-center"><img width="180" height="180" alt="QR code of your address" src="${qr}"></div>` : '') +
    '<div class="card">' +
    '<div class="card-label">Your Address</div>' +
    `<div class="addr-display" id="recv-addr" ${KEY_BUTTON} aria-describedby="recv-hint" onclick="cpAddr()">${has ? esc(a) : 'Generating...'}</div>` +
    '<div class="field-hint" id="recv-hint" style="margin-top:8px">Click address to copy</div>' +
    '</div>'
  );
}

function cpAddr() {
  const a = ClientState.addr;
  if (!hasValue(a)) return;
  copyText(String(a));
  markCopied(el('recv-addr'));
}

function pgSettings() {
  const b = ClientState.bal;
  const a = ClientState.addr;
  const row = (t, value, cls) => `<div class="set-row"><div><div class="t">${t}</div><div class="${cls}">${value}</div></div></div>`;
  return (
    '<div class="pg-title">Settings</div>' +
    '<div class="card">' +
    row('Wallet ID', esc(ClientState.wid) || '\u2014', 'v') +
    row('XMR Address', hasValue(a) ? esc(String(a).slice(0, 24)) + '\u2026' : '\u2014', 'v') +
    row('XMR Price', `$${balFmt(b.price, 2)}`, 'd') +
    row('Network Fee', `\u2248 ${fmt(4 * b.fee, 6)} XMR`, 'd') +
    '<div class="set-row"><div><div class="t">Lock Wallet</div><div class="d">Clear session</div></div>' +
    '<button class="btn btn-outline" style="padding:8px 14px;font-size:11px" onclick="lockApp()">Lock</button></div>' +
    '</div>'
  );
}

// ---- Swap page -------------------------------------------------------------------------------

function pgSwap() {
  const list = ClientState.coins.length ? ClientState.coins : FALLBACK_COINS.map((sym) => ({ sym, rate: 0 }));
  const tiles = list
    .map((c) => {
      const coin = c ?? {};
      const cls = coin.sym === 'BTC' ? 'coin-item active' : 'coin-item';
      // A coin that the icon set lacks keeps an empty place, not a broken-image mark.
      return (
        `<div class="${cls}" data-s="${esc(coin.sym)}" data-r="${esc(coin.rate)}" ${KEY_BUTTON} aria-pressed="${coin.sym === 'BTC'}" onclick="selC(this)">` +
        `<img src="${esc(coinIcon(coin.sym))}" alt="" onerror="this.style.visibility='hidden'">` +
        `<span>${esc(coin.sym)}</span></div>`
      );
    })
    .join('');
  return (
    '<div class="pg-title">Swap \u2192 XMR</div>' +
    '<div class="card">' +
    '<div class="card-label" id="sw-coins">Select Coin</div>' +
    `<div class="coin-grid" role="group" aria-labelledby="sw-coins">${tiles}</div>` +
    '<div class="field"><label for="sw-amt">Amount</label><input id="sw-amt" placeholder="0.00" oninput="swEst()"></div>' +
    '<div style="display:flex;justify-content:space-between;align-items:baseline;margin:12px 0">' +
    '<span style="font-size:11px;color:#555">You receive \u2248</span>' +
    '<span id="sw-est" style="font-size:18px;font-weight:700;color:#ff6b00">0.0000 XMR</span></div>' +
    '<div class="error" id="sw-err" role="alert"></div>' +
    '<button class="btn btn-primary btn-block" onclick="doSwap()">Get Deposit Address</button>' +
    '</div>'
  );
}

/** The rate of the chosen coin tile, 0 when none is chosen or it has none. */
function activeRate() {
  const tile = document.querySelector('.coin-item.active');
  return (tile && leadNum(tile.getAttribute('data-r'))) || 0;
}

function selC(tile) {
  document.querySelectorAll('.coin-item').forEach((t) => {
    t.classList.remove('active');
    t.setAttribute('aria-pressed', 'false');
  });
  tile.classList.add('active');
  tile.setAttribute('aria-pressed', 'true');
  swEst();
}

function swEst() {
  const a = leadNum(val('sw-amt')) || 0;
  const out = el('sw-est');
  if (out) out.textContent = fmt(a * activeRate() * 0.996, 4) + ' XMR';
}

async function doSwap() {
  if (formsSending.has('swap')) return;
  const tile = document.querySelector('.coin-item.active');
  const coin = tile ? tile.getAttribute('data-s') : null;
  const amount = val('sw-amt');
  const err = hideErr('sw-err');
  const a = leadNum(amount);
  if (!a) return showErr(err, 'Enter an amount');
  if (!(activeRate() > 0)) return showErr(err, 'Rate unavailable, try later');
  let r;
  try {
    r = await formRequest('swap', 'POST', '/api/swap/create', { coin, amount });
  } catch (e) {
    return showErr(err, e.message);
  }
  // The deposit address travels as a data attribute and is read back by the
  // handler, so no service text ever becomes part of script source.
  const dep = r?.deposit_address;
  el('content').innerHTML =
    '<div class="pg-title">Swap Created</div>' +
    '<div class="card">' +
    '<div role="alert" style="margin-bottom:14px;font-size:13px">Send exactly ' +
    `<b style="color:#ff6b00">${esc(amount)} ${esc(coin)}</b> to:</div>` +
    `<div class="addr-display" id="swap-addr" ${KEY_BUTTON} data-addr="${esc(dep)}" onclick="cpSwapAddr(this.dataset.addr)">${esc(dep)}</div>` +
    '<div style="margin-top:14px;font-size:12px;color:#888">You\'ll receive ' +
    `<b style="color:#fff">\u2248 ${fmt(+r?.to_amount, 4)} XMR</b> after confirmation.</div>` +
    '<div class="btn-row"><button class="btn btn-outline" onclick="go(\'wallet\')">Back to Wallet</button></div>' +
    '</div>';
}

function cpSwapAddr(address) {
  copyText(address === null || address === undefined ? '' : String(address));
  markCopied(el('swap-addr'));
}

loadFontSheet();
document.addEventListener('DOMContentLoaded', init);
