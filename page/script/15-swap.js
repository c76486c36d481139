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
  pressOnly('.coin-item', tile);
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
