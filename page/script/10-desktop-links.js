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

/**
 * Ends the session on the service too, so that a copy of the token opens
 * nothing afterwards. Resolves false when the service could not be reached
 * in time; a 401 means the session had ended already.
 * @param {Session} s
 * @returns {Promise<boolean>}
 */
function endServiceSession(s) {
  const ended = api('POST', '/api/auth/logout', {}, s).then(
    () => true,
    (e) => e instanceof ServiceError && e.status === 401);
  const late = new Promise((resolve) => setTimeout(() => resolve(false), LOGOUT_WAIT_MS));
  return /** @type {Promise<boolean>} */ (Promise.race([ended, late]));
}

async function lockNow() {
  const s = ClientState.session;
  // Before the token goes: the service needs it to know which session ends.
  const ended = s ? await endServiceSession(s) : true;
  dropSession();
  const removal = tokenStoreRemove();
  localStorage.removeItem(OLD_TOKEN_KEY);
  localStorage.removeItem(WID_KEY);
  clearUnconfirmed();
  // The token must be gone before the reload, or the new page would find it.
  await removal;
  if (!ended) {
    // Locked here all the same; the user should know the service was not told.
    const box = el('lock-ask');
    if (box) {
      box.innerHTML = '<div class="notice warn" role="status">The wallet service could not be reached. ' +
        'This device is locked; on the service the session ends when it expires.</div>';
    }
    await new Promise((resolve) => setTimeout(resolve, LOCK_NOTICE_MS));
  }
  location.reload();
}
