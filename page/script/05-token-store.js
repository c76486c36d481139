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
