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
