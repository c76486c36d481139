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
  'restore-month': pickRestoreMonth,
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
