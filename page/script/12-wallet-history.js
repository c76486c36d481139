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
 * True while session `s` has a balance whose wallet is still catching up with the chain.
 * @param {Session} s
 */
function notFinal(s) {
  return s.balAt !== null && catchingUp(s.bal);
}

/**
 * The wallet page's sync state: how far the wallet has scanned, while it is
 * behind; nothing when it is caught up or the service sent no heights.
 * @param {Session} s
 */
function syncState(s) {
  if (!notFinal(s)) return '';
  const b = s.bal;
  const at = /** @type {number} */ (b.height);
  const of = /** @type {number} */ (b.daemonHeight);
  return (
    '<div class="sync" id="sync-state" role="status">' +
    `<div class="sync-text">Catching up with the network: block ${blockText(at)} of ${blockText(of)}</div>` +
    `<progress id="sync-bar" max="${of}" value="${at}" aria-label="Blocks scanned"></progress>` +
    '<div class="sync-hint">Until it has caught up, the figures below may still change.</div>' +
    '</div>'
  );
}

/**
 * A block height with thousands separators, as 3,101,250.
 * @param {number} n
 */
function blockText(n) {
  return n.toLocaleString('en-US');
}

/**
 * The line that tells of money in the wallet's other accounts, which the
 * page neither shows nor spends; nothing when they hold none.
 * @param {Session} s
 */
function otherAccountsLine(s) {
  if (!s.balAt || !(s.bal.otherAccounts > 0)) return '';
  return (
    `<div class="bal-other" id="other-accounts">${fmt(s.bal.otherAccounts, 4)} XMR more is in other accounts ` +
    'of this wallet. Kestran shows and spends account 0.</div>'
  );
}

/**
 * @param {Session} s
 */
function pgWallet(s) {
  const b = s.bal;
  const behind = notFinal(s);
  const tag = behind ? NOT_FINAL_TAG : '';
  const mark = behind ? ' not-final' : '';
  let pending = b.pending > 0 ? `<div class="bal-pending">${fmt(b.pending, 4)} XMR on its way${tag}</div>` : '';
  if (!s.balAt) pending = '<div class="bal-unknown">Balance could not be loaded yet.</div>';
  return (
    '<div class="pg-title">Wallet</div>' +
    `<div id="wallet-notes">${walletNotes(s)}</div>` +
    syncState(s) +
    `<div class="card${mark}">` +
    `<div class="card-label">Total Balance${tag}</div>` +
    `<div class="bal-total">${balFmt(s, b.total, 4)}<span class="u">XMR</span></div>` +
    `<div class="bal-sub">\u2248 ${dollars(s, b.usd)}</div>` +
    pending +
    otherAccountsLine(s) +
    '</div>' +
    '<div class="bal-grid">' +
    `<div class="bal-mini${mark}"><div class="card-label">Unlocked${tag}</div><div class="v">${balFmt(s, b.unlocked, 4)} XMR</div></div>` +
    `<div class="bal-mini"><div class="card-label">XMR / USD</div><div class="v">${dollars(s, b.price)}</div></div>` +
    '</div>' +
    `<div class="pg-title" style="font-size:14px;margin-top:16px">Recent Transactions${tag}</div>` +
    txList(s, s.txs.slice(0, 5))
  );
}

/**
 * @param {Session} s
 */
function pgHistory(s) {
  return `<div class="pg-title">Transaction History${notFinal(s) ? NOT_FINAL_TAG : ''}</div>` + txList(s, s.txs);
}

/**
 * @param {Session} s
 * @param {Transaction[]} list
 */
function txList(s, list) {
  let rows = list.length ? list.map(txRow).join('') : '<div class="empty">No transactions yet</div>';
  if (!s.txsAt) rows = '<div class="empty">Transactions could not be loaded yet.</div>';
  return `<div class="tx-list${notFinal(s) ? ' not-final' : ''}">${rows}</div>`;
}

/**
 * A row's figure, the sign first. What left the wallet for a payment is the
 * amount and its fee, so that the rows add up to the balance; for a payment
 * to oneself only the fee left. A row whose amount Monero cannot know says so.
 * @param {NonNullable<Transaction>} tx
 * @param {string} sign
 */
function txFigure(tx, sign) {
  if (tx.amount_known === false) return 'amount unknown';
  const out = sign === '\u2212';
  if (tx.type === 'self') return `${sign}${figureFmt(tx.fee, 4)} XMR`;
  if (out && isFigure(tx.fee) && isFigure(tx.amount)) return `${sign}${fmt(figure(tx.amount) + figure(tx.fee), 4)} XMR`;
  return `${sign}${figureFmt(tx.amount, 4)} XMR`;
}

/**
 * The lines under a row's kind: its fee, why its amount is unknown, and
 * whether the money can be spent yet.
 * @param {NonNullable<Transaction>} tx
 * @param {string} sign
 */
function txDetails(tx, sign) {
  let html = '';
  if (sign === '\u2212' && isFigure(tx.fee) && figure(tx.fee) > 0) html += `<div class="x fee">fee ${fmt(tx.fee, 4)}</div>`;
  if (tx.amount_known === false) {
    html += sign === '\u2212'
      ? '<div class="x">Paid from coins that arrived before this wallet\u2019s restore point: Monero cannot tell the amount.</div>'
      : '<div class="x">Monero cannot tell this amount.</div>';
  }
  if (tx.locked === true) html += `<div class="x lock">${esc(lockText(tx.unlock_time))}</div>`;
  return html;
}

/**
 * What a locked receipt says: not spendable yet, and when it unlocks when
 * its unlock time says (a block height, or a Unix time from UNLOCK_TIME_HEIGHTS on).
 * @param {unknown} unlockTime
 */
function lockText(unlockTime) {
  const t = typeof unlockTime === 'number' && Number.isSafeInteger(unlockTime) && unlockTime > 0 ? unlockTime : 0;
  if (t === 0) return 'Not spendable yet';
  if (t < UNLOCK_TIME_HEIGHTS) return `Not spendable yet: unlocks at block ${blockText(t)}`;
  const day = new Date(t * 1000).toLocaleDateString('en-US', { year: 'numeric', month: 'short', day: 'numeric' });
  return `Not spendable yet: unlocks on ${day}`;
}

/**
 * "3 of 10 confirmations" until the row has as many as Monero needs; nothing
 * after, for a failed row, or when the service sent no count.
 * @param {NonNullable<Transaction>} tx
 */
function txConfirmations(tx) {
  const n = tx.confirmations;
  if (typeof n !== 'number' || !Number.isSafeInteger(n) || n < 0 || n >= CONFIRMATIONS_NEEDED) return '';
  if (tx.status === 'failed' || tx.status === 'rejected') return '';
  return `<div class="c">${n} of ${CONFIRMATIONS_NEEDED} confirmations</div>`;
}

/**
 * @param {Transaction} t
 */
function txRow(t) {
  const tx = t ?? {};
  const kind = tx.type === 'receive' || tx.type === 'swap' || tx.type === 'self' ? tx.type : 'out';
  const [cls, icon, sign] = TX_DIRECTIONS[kind];
  let st = 'wait';
  if (tx.status === 'confirmed') st = 'ok';
  else if (tx.status === 'rejected' || tx.status === 'failed') st = 'fail';
  const from = tx.swap_from_currency
    ? ` \u2190 ${esc(shown(tx.swap_from_amount))} ${esc(shown(tx.swap_from_currency))}`
    : '';
  const what = tx.type === 'self' ? 'To yourself' : esc(shown(tx.type));
  const date = new Date(tx.created_at).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
  const unknown = tx.amount_known === false ? ' unknown' : '';
  return (
    '<div class="tx-row">' +
    `<div class="tx-ic ${cls}">${icon}</div>` +
    '<div class="tx-body">' +
    `<div class="a${unknown}">${txFigure(tx, sign)}</div>` +
    `<div class="m">${what}${from}</div>` +
    txDetails(tx, sign) +
    '</div>' +
    '<div class="tx-end">' +
    `<div class="d">${esc(date)}</div>` +
    `<div class="s ${st}">${esc(shown(tx.status))}</div>` +
    txConfirmations(tx) +
    '</div></div>'
  );
}
