// ---- Service client ------------------------------------------------------------------
// Every request, member and status this client reads is the wallet protocol's,
// described in docs/protocol.md.

/**
 * A failed service request; its message is written for the user. `status` is
 * the answer's HTTP status, 0 when no answer came (no connection, time-out).
 * `outcome` is what a payment's error answer says of the money: 'not_sent'
 * when nothing left the wallet, 'unknown' when the service does not know yet,
 * null when the answer says neither (other routes, older services).
 */
class ServiceError extends Error {
  /**
   * @param {string} message
   * @param {number} status
   * @param {Outcome | null} [outcome]
   */
  constructor(message, status, outcome = null) {
    super(message);
    this.name = 'ServiceError';
    this.status = status;
    this.outcome = outcome;
  }
}

/**
 * True when a failed request may still have been carried out by the service:
 * no answer came, the service says it does not know yet, or it failed while
 * answering without saying that nothing was done.
 * @param {unknown} e
 */
function mayHaveActed(e) {
  if (!(e instanceof ServiceError)) return false;
  if (e.outcome !== null) return e.outcome === 'unknown';
  return e.status === 0 || e.status >= 500;
}

/**
 * The `outcome` of an error answer, when it is one of the two the service uses.
 * @param {unknown} data
 * @returns {Outcome | null}
 */
function outcomeOf(data) {
  const o = data !== null && typeof data === 'object' ? /** @type {{outcome?: unknown}} */ (data).outcome : null;
  return o === 'unknown' || o === 'not_sent' ? o : null;
}

/**
 * Sends one request to the wallet service for session `s` (null: create and
 * restore, which have none) and returns the parsed JSON answer. Every failure
 * becomes a ServiceError; a 401 also ends `s` at once, because the service
 * uses it only for a missing or expired token. `extra` holds headers of one
 * operation (a payment's Idempotency-Key); they cannot replace the type or
 * the token.
 * @param {string} method
 * @param {string} path
 * @param {object | undefined} body
 * @param {Session | null} [s]
 * @param {Record<string, string>} [extra]
 */
async function api(method, path, body, s = ClientState.session, extra = {}) {
  /** @type {Record<string, string>} */
  const headers = { ...extra, 'Content-Type': 'application/json' };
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
    throw new ServiceError(error ? String(error) : 'Request failed', res.status, outcomeOf(data));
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
 * @param {Record<string, string>} [extra] headers of this request (see api)
 */
async function formRequest(s, form, method, path, body, extra = {}) {
  s.sending.add(form);
  s.unsure.delete(form);
  renderFormState(s);
  try {
    return await api(method, path, body, s, extra);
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
    fees: priorityFees(r.fees),
    sendAllFees: priorityFees(r.send_all_fees),
    otherAccounts: Math.max(figure(r.other_accounts) || 0, 0),
    height: blockHeight(r.height),
    daemonHeight: blockHeight(r.daemon_height),
  };
}

/**
 * A block height from the service: a whole number of 0 or more, or null for anything else.
 * @param {unknown} v
 */
function blockHeight(v) {
  return typeof v === 'number' && Number.isSafeInteger(v) && v >= 0 ? v : null;
}

/**
 * The fee of each priority from a balance answer's `fees`, or null when any
 * of the three is missing or not above 0: the page then scales `estimated_fee`.
 * @param {unknown} v
 * @returns {Record<Priority, number> | null}
 */
function priorityFees(v) {
  if (v === null || typeof v !== 'object') return null;
  const f = /** @type {Record<string, unknown>} */ (v);
  const low = figure(f.low);
  const medium = figure(f.medium);
  const high = figure(f.high);
  return low > 0 && medium > 0 && high > 0 ? { low, medium, high } : null;
}

/**
 * The fee of a payment at `priority`: the service's own figure for that
 * priority, else its one estimate scaled the way older services meant it.
 * @param {Balance} b
 * @param {Priority} priority
 */
function priorityFee(b, priority) {
  return b.fees ? b.fees[priority] : b.fee * PRIORITY_MULT[priority];
}

/**
 * The fee of sending everything unlocked at `priority`: the service's own
 * figure, which grows with the number of outputs spent, else an ordinary
 * payment's fee.
 * @param {Balance} b
 * @param {Priority} priority
 */
function sendAllFee(b, priority) {
  return b.sendAllFees ? b.sendAllFees[priority] : priorityFee(b, priority);
}

/**
 * True while the wallet has scanned more than a few blocks less than the
 * chain holds: its figures may still change. False when either height is unknown.
 * @param {Balance} b
 */
function catchingUp(b) {
  return b.height !== null && b.daemonHeight !== null && b.daemonHeight - b.height > BEHIND_BLOCKS;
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
