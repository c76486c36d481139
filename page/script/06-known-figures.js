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
