'use strict';
// Kestran wallet client: the page script. It is a thin client of the wallet
// service: every wallet operation happens there, and this script only keeps
// the session, asks the service and draws the screens into the skeleton.

// ---- Constants ---------------------------------------------------------------

/** Base URL of the wallet service (scheme, host, port; no trailing slash). */
const API_BASE = '%%API_BASE%%';
/** Base address of the QR-code image service that draws the receive address. */
const QR_BASE = '%%QR_BASE%%';
/** Base address of the icon CDN that serves the coin pictures. */
const ICON_CDN = '%%ICON_CDN%%';
/** Path of the colour SVG icon set on the CDN; the lower-case ticker follows. */
const ICON_PATH = '/gh/spothq/cryptocurrency-icons@master/svg/color/';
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
  return String(v)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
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
  e.textContent = message;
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
  if (ClientState.token) headers.Authorization = 'Bearer ' + ClientState.token;
  const init = { method, headers };
  if (body !== undefined) init.body = JSON.stringify(body);

  let res;
  try {
    res = await fetch(API_BASE + path, init);
  } catch (e) {
    throw new ServiceError('Connection failed. Check internet.');
  }
  if (res.status === 401) {
    endSession();
    throw new ServiceError('Session expired');
  }
  let data;
  try {
    data = await res.json();
  } catch (e) {
    throw new ServiceError('Server error (' + res.status + ')');
  }
  if (res.status < 200 || res.status > 299) {
    const error = data === null ? null : data.error;
    throw new ServiceError(error ? String(error) : 'Request failed');
  }
  return data;
}

/** Ends a session that the service no longer accepts and shows the welcome screen. */
function endSession() {
  ClientState.token = null;
  if (ClientState.refreshTimer) clearInterval(ClientState.refreshTimer);
  ClientState.refreshTimer = null;
  tokenStoreRemove();
  localStorage.removeItem(OLD_TOKEN_KEY);
  showWelcome();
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
    return;
  }
  try {
    await h.postMessage({ op: 'save', token });
  } catch (e) {
    // Nothing the user can do here; the wallet keeps working for this run.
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
  await loadSession();
  if (!ClientState.token) {
    showWelcome();
    return;
  }
  enterApp();
}

async function enterApp() {
  el('sidebar').style.display = 'flex';
  await loadData();
  // A 401 during the load has already drawn the welcome screen.
  if (!ClientState.token) return;
  go('wallet');
  if (ClientState.refreshTimer) clearInterval(ClientState.refreshTimer);
  ClientState.refreshTimer = setInterval(refresh, REFRESH_MS);
}

/** Loads everything the pages show; each request stands alone and failures keep old values. */
async function loadData() {
  const [b, a, t, c] = await Promise.allSettled([
    api('GET', '/api/wallet/balance'),
    api('GET', '/api/wallet/address'),
    api('GET', '/api/wallet/transactions?limit=20'),
    api('GET', '/api/swap/coins'),
  ]);
  if (b.status === 'fulfilled') ClientState.bal = toBalance(b.value);
  if (a.status === 'fulfilled') ClientState.addr = a.value?.address;
  if (t.status === 'fulfilled') ClientState.txs = Array.isArray(t.value) ? t.value : [];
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
    if (!ClientState.token) return;
    const [b, t] = await Promise.allSettled([
      api('GET', '/api/wallet/balance'),
      api('GET', '/api/wallet/transactions?limit=20'),
    ]);
    if (b.status === 'fulfilled') ClientState.bal = toBalance(b.value);
    if (t.status === 'fulfilled') ClientState.txs = Array.isArray(t.value) ? t.value : [];
    if (!ClientState.token) return;
    renderSidebarBal();
    // Only the read-only pages follow the data; forms keep what the user typed.
    if (ClientState.view === 'wallet' || ClientState.view === 'history') render();
  } catch (e) {
    // Swallowed on purpose: background work never interrupts the user.
  }
}

function go(v) {
  ClientState.view = v;
  renderNav();
  render();
}

function render() {
  const v = ClientState.view;
  if (!Object.prototype.hasOwnProperty.call(pageTable, v)) return;
  el('content').innerHTML = pageTable[v]();
}

function renderNav() {
  el('nav').innerHTML = navItems
    .map((n) => {
      const cls = n.id === ClientState.view ? 'nav-item active' : 'nav-item';
      return `<button class="${cls}" onclick="go('${n.id}')">${n.icon} <span>${n.label}</span></button>`;
    })
    .join('');
}

function renderSidebarBal() {
  const b = ClientState.bal;
  el('sidebar-bal').innerHTML =
    `<div class="amt">${fmt(b.total, 4)} XMR</div><div class="usd">$${fmt(b.usd, 2)}</div>`;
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
    '<div class="field"><label>Password</label>' +
    '<input type="password" id="c-pw1" placeholder="minimum 8 characters"></div>' +
    '<div class="field"><label>Confirm Password</label>' +
    '<input type="password" id="c-pw2" placeholder="repeat password"></div>' +
    '<div class="error" id="c-err"></div>' +
    '<button class="btn btn-primary btn-block" onclick="doCreate()">Generate Wallet</button>' +
    '</div></div>';
}

async function doCreate() {
  const pw = val('c-pw1');
  const pw2 = val('c-pw2');
  const err = hideErr('c-err');
  if (pw.length < 8) return showErr(err, 'Password must be 8+ characters');
  if (pw !== pw2) return showErr(err, 'Passwords do not match');
  let r;
  try {
    r = await api('POST', '/api/auth/create', { password: pw });
  } catch (e) {
    return showErr(err, e.message);
  }
  ClientState.token = r?.token;
  ClientState.wid = r?.wallet_id;
  ClientState.seed = r?.seed;
  saveSession();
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
    .map((w, i) => `<div class="seed-word"><span class="num">${i + 1}</span><span class="word">${esc(w)}</span></div>`)
    .join('');
  el('content').innerHTML =
    '<div class="auth-screen"><div class="auth-box" style="width:440px">' +
    '<div class="pg-title">Your Seed Phrase</div>' +
    '<div class="seed-warning">\u26A0 Write these 25 words down on paper. This is the ONLY way to recover your wallet. Never screenshot or share them.</div>' +
    `<div class="seed-grid">${grid}</div>` +
    '<div class="btn-row"><button class="btn btn-primary btn-block" onclick="showVerify()">I Saved My Seed \u2192</button></div>' +
    '</div></div>';
}

function showVerify() {
  const [a, b, c] = ClientState.verifyNums;
  const field = (n, id) =>
    `<div class="field"><label>Word #${n}</label><input type="text" id="${id}" placeholder="word #${n}"></div>`;
  el('content').innerHTML =
    '<div class="auth-screen"><div class="auth-box">' +
    '<div class="pg-title">Verify Seed</div>' +
    `<p style="${INTRO_STYLE}">Enter words #${a}, #${b}, and #${c} to confirm you saved your seed.</p>` +
    `<div class="verify-inputs">${field(a, 'v1')}${field(b, 'v2')}${field(c, 'v3')}</div>` +
    '<div class="error" id="v-err"></div>' +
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
    '<div class="field"><label>Seed Phrase</label>' +
    '<textarea id="r-seed" placeholder="25 words separated by spaces"></textarea></div>' +
    '<div class="field"><label>New Password</label>' +
    '<input type="password" id="r-pw" placeholder="minimum 8 characters"></div>' +
    '<div class="error" id="r-err"></div>' +
    '<button class="btn btn-primary btn-block" onclick="doRestore()">Restore</button>' +
    '</div></div>';
}

async function doRestore() {
  const seed = val('r-seed').trim();
  const pw = val('r-pw');
  const err = hideErr('r-err');
  if (seed.split(/\s+/).length !== 25) return showErr(err, 'Seed must be exactly 25 words');
  if (pw.length < 8) return showErr(err, 'Password must be 8+ characters');
  let r;
  try {
    r = await api('POST', '/api/auth/restore', { seed, password: pw });
  } catch (e) {
    return showErr(err, e.message);
  }
  ClientState.token = r?.token;
  ClientState.wid = r?.wallet_id;
  saveSession();
  enterApp();
}

// ---- Wallet and history pages -----------------------------------------------------------

function pgWallet() {
  const b = ClientState.bal;
  const pending = b.pending > 0 ? `<div class="bal-pending">${fmt(b.pending, 4)} XMR pending</div>` : '';
  return (
    '<div class="pg-title">Wallet</div>' +
    '<div class="card">' +
    '<div class="card-label">Total Balance</div>' +
    `<div class="bal-total">${fmt(b.total, 4)}<span class="u">XMR</span></div>` +
    `<div class="bal-sub">\u2248 $${fmt(b.usd, 2)}</div>` +
    pending +
    '</div>' +
    '<div class="bal-grid">' +
    `<div class="bal-mini"><div class="card-label">Unlocked</div><div class="v">${fmt(b.unlocked, 4)} XMR</div></div>` +
    `<div class="bal-mini"><div class="card-label">XMR / USD</div><div class="v">$${fmt(b.price, 2)}</div></div>` +
    '</div>' +
    '<div class="pg-title" style="font-size:14px;margin-top:16px">Recent Transactions</div>' +
    txList(ClientState.txs.slice(0, 5))
  );
}

function pgHistory() {
  return '<div class="pg-title">Transaction History</div>' + txList(ClientState.txs);
}

function txList(list) {
  const rows = list.length ? list.map(txRow).join('') : '<div class="empty">No transactions yet</div>';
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
    `<button class="pri-btn${active ? ' active' : ''}" data-p="${p}" onclick="sPri(this)">${label}</button>`;
  return (
    '<div class="pg-title">Send XMR</div>' +
    '<div class="card">' +
    '<div style="font-size:12px;color:#555;margin-bottom:14px">Available: ' +
    `<span style="color:#4ade80">${fmt(b.unlocked, 4)} XMR</span></div>` +
    '<div class="field"><label>Recipient Address</label>' +
    '<textarea id="s-addr" placeholder="Monero address (4... or 8...)"></textarea></div>' +
    '<div class="field"><label>Amount</label><div style="display:flex;gap:6px">' +
    '<input id="s-amt" placeholder="0.0000" style="flex:1">' +
    '<button class="btn btn-outline" style="padding:8px 12px;font-size:11px" onclick="sMax()">MAX</button>' +
    '</div></div>' +
    '<div class="field"><label>Priority</label><div class="pri-row">' +
    pri('low', 'Low', false) +
    pri('medium', 'Normal', true) +
    pri('high', 'Fast', false) +
    '</div>' +
    `<div class="field-hint" id="fee-hint">Fee \u2248 ${fmt(4 * b.fee, 6)} XMR</div></div>` +
    '<div class="error" id="s-err"></div>' +
    '<button class="btn btn-primary btn-block" onclick="doSend()">Send</button>' +
    '</div>'
  );
}

/** MAX: everything unlocked less a normal-priority fee, whatever priority is chosen. */
function sMax() {
  const input = el('s-amt');
  if (input) input.value = fmt(ClientState.bal.unlocked - 4 * ClientState.bal.fee, 4);
}

function sPri(btn) {
  document.querySelectorAll('.pri-btn').forEach((b) => b.classList.remove('active'));
  btn.classList.add('active');
  const p = btn.getAttribute('data-p');
  const mult = Object.prototype.hasOwnProperty.call(PRIORITY_MULT, p) ? PRIORITY_MULT[p] : 4;
  const hint = el('fee-hint');
  if (hint) hint.textContent = `Fee \u2248 ${fmt(ClientState.bal.fee * mult, 6)} XMR`;
}

async function doSend() {
  const address = val('s-addr').trim();
  const amount = val('s-amt').trim();
  const active = document.querySelector('.pri-btn.active');
  const priority = (active && active.getAttribute('data-p')) || 'medium';
  const err = hideErr('s-err');
  if (address.length < 90) return showErr(err, 'Invalid address');
  const n = leadNum(amount);
  if (!(n > 0)) return showErr(err, 'Enter amount');
  if (n > ClientState.bal.unlocked) return showErr(err, 'Insufficient funds');
  let r;
  try {
    r = await api('POST', '/api/wallet/send', { address, amount, priority });
  } catch (e) {
    return showErr(err, e.message);
  }
  el('content').innerHTML =
    '<div class="pg-title">Sent!</div>' +
    '<div class="card">' +
    '<div style="color:#4ade80;font-weight:600;margin-bottom:12px">Transaction submitted</div>' +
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

function pgReceive() {
  const a = ClientState.addr;
  const has = hasValue(a);
  const qr =
    QR_BASE +
    '/v1/create-qr-code/?size=180x180&color=d4d4d4&bgcolor=111111&data=monero:' +
    encodeURIComponent(String(a));
  return (
    '<div class="pg-title">Receive XMR</div>' +
    (has ? `<div class="qr-center"><img width="180" height="180" src="${esc(qr)}"></div>` : '') +
    '<div class="card">' +
    '<div class="card-label">Your Address</div>' +
    `<div class="addr-display" id="recv-addr" onclick="cpAddr()">${has ? esc(a) : 'Generating...'}</div>` +
    '<div class="field-hint" style="margin-top:8px">Click address to copy</div>' +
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
    row('XMR Price', `$${fmt(b.price, 2)}`, 'd') +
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
      return (
        `<div class="${cls}" data-s="${esc(coin.sym)}" data-r="${esc(coin.rate)}" onclick="selC(this)">` +
        `<img src="${esc(coinIcon(coin.sym))}" alt=""><span>${esc(coin.sym)}</span></div>`
      );
    })
    .join('');
  return (
    '<div class="pg-title">Swap \u2192 XMR</div>' +
    '<div class="card">' +
    '<div class="card-label">Select Coin</div>' +
    `<div class="coin-grid">${tiles}</div>` +
    '<div class="field"><label>Amount</label><input id="sw-amt" placeholder="0.00" oninput="swEst()"></div>' +
    '<div style="display:flex;justify-content:space-between;align-items:baseline;margin:12px 0">' +
    '<span style="font-size:11px;color:#555">You receive \u2248</span>' +
    '<span id="sw-est" style="font-size:18px;font-weight:700;color:#ff6b00">0.0000 XMR</span></div>' +
    '<div class="error" id="sw-err"></div>' +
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
  document.querySelectorAll('.coin-item').forEach((t) => t.classList.remove('active'));
  tile.classList.add('active');
  swEst();
}

function swEst() {
  const a = leadNum(val('sw-amt')) || 0;
  const out = el('sw-est');
  if (out) out.textContent = fmt(a * activeRate() * 0.996, 4) + ' XMR';
}

async function doSwap() {
  const tile = document.querySelector('.coin-item.active');
  const coin = tile ? tile.getAttribute('data-s') : null;
  const amount = val('sw-amt');
  const err = hideErr('sw-err');
  const a = leadNum(amount);
  if (!a) return showErr(err, 'Enter an amount');
  if (!(activeRate() > 0)) return showErr(err, 'Rate unavailable, try later');
  let r;
  try {
    r = await api('POST', '/api/swap/create', { coin, amount });
  } catch (e) {
    return showErr(err, e.message);
  }
  // The deposit address travels as a data attribute and is read back by the
  // handler, so no service text ever becomes part of script source.
  const dep = r?.deposit_address;
  el('content').innerHTML =
    '<div class="pg-title">Swap Created</div>' +
    '<div class="card">' +
    '<div style="margin-bottom:14px;font-size:13px">Send exactly ' +
    `<b style="color:#ff6b00">${esc(amount)} ${esc(coin)}</b> to:</div>` +
    `<div class="addr-display" id="swap-addr" data-addr="${esc(dep)}" onclick="cpSwapAddr(this.dataset.addr)">${esc(dep)}</div>` +
    '<div style="margin-top:14px;font-size:12px;color:#888">You\'ll receive ' +
    `<b style="color:#fff">\u2248 ${fmt(+r?.to_amount, 4)} XMR</b> after confirmation.</div>` +
    '<div class="btn-row"><button class="btn btn-outline" onclick="go(\'wallet\')">Back to Wallet</button></div>' +
    '</div>';
}

function cpSwapAddr(address) {
  copyText(address === null || address === undefined ? '' : String(address));
  markCopied(el('swap-addr'));
}

document.addEventListener('DOMContentLoaded', init);
