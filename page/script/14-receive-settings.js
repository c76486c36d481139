// ---- Receive and settings pages ------------------------------------------------------------


/**
 * The QR image of `text` as a PNG data address, drawn by the page with the QR
 * encoder that a private build packs into this script, so that the receive
 * address goes to no image service. The text is encoded as UTF-8 (the
 * encoder's own default keeps only each character's low byte). Whole-pixel
 * modules keep the edges sharp; at least two modules of background stay
 * around the code for scanners.
 * @param {string} text
 */
function drawQr(text) {
  qrcode.stringToBytes = qrcode.stringToBytesFuncs['UTF-8'];
  const qr = qrcode(0, 'M');
  qr.addData(toWellFormed(text), 'Byte');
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
 * The receive QR image's address for a payment URI (monero:...): the QR
 * service's, with everything after the scheme percent-encoded, or the one
 * drawn here.
 * @param {string} uri
 */
function qrImage(uri) {
  if (!QR_BASE) return drawQr(uri);
  return QR_BASE + '/v1/create-qr-code/?' + QR_QUERY + '&data=' + URI_SCHEME +
    encodeURIComponent(toWellFormed(uri.slice(URI_SCHEME.length)));
}

/**
 * qrImage ready for an attribute: the service's address escaped, or the one
 * drawn here, which is base64 text that needs no escaping and is far longer
 * than the service texts that `esc` cuts.
 * @param {string} uri
 */
function qrSrc(uri) {
  return QR_BASE ? esc(shown(qrImage(uri))) : qrImage(uri);
}

/**
 * @param {Session} s
 */
function pgReceive(s) {
  const a = s.addr;
  const has = hasValue(a);
  const shaped = checkAddress(a).ok;
  // Only an address that passes the full check becomes a QR code: what a scanner reads is not checked by eye.
  const qr = shaped
    ? `<div class="qr-center"><img id="recv-qr" width="${QR_SIZE}" height="${QR_SIZE}" alt="QR code of your address" src="${qrSrc(URI_SCHEME + a)}"></div>`
    : '';
  const wrong =
    has && !shaped
      ? '<div class="notice warn" id="recv-wrong" role="alert">This address looks wrong: it is not a Monero ' +
        'address. Do not use it; contact support.</div>'
      : '';
  return (
    '<div class="pg-title">Receive XMR</div>' +
    qr +
    wrong +
    '<div class="card">' +
    '<div class="card-label">Your Address</div>' +
    `<button class="addr-display" id="recv-addr" aria-describedby="recv-hint" data-action="copy-addr">${has ? esc(shown(a)) : 'Generating...'}</button>` +
    '<div class="field-hint" id="recv-hint" style="margin-top:8px">Click address to copy</div>' +
    '</div>' +
    (shaped ? requestCard() : '')
  );
}

/** The receive page's payment request form: amount and description, both optional. */
function requestCard() {
  return (
    '<div class="card">' +
    '<div class="card-label">Payment Request</div>' +
    '<div class="field"><label for="rq-amt">Amount (optional)</label>' +
    '<input id="rq-amt" placeholder="0.0000" data-action="request"></div>' +
    '<div class="field"><label for="rq-desc">Description (optional)</label>' +
    '<input id="rq-desc" maxlength="200" placeholder="What the payment is for" data-action="request"></div>' +
    '<div class="error" id="rq-err" role="alert"></div>' +
    '<button class="addr-display" id="rq-uri" aria-describedby="rq-hint" data-action="copy-request" hidden></button>' +
    '<div class="field-hint" id="rq-hint" style="margin-top:8px" hidden>Click the request to copy it</div>' +
    '</div>'
  );
}

/**
 * The payment request of the receive page's form, or '' when the form is
 * empty (the page then shows the plain address) or its amount is refused.
 */
function paymentRequest() {
  const s = ClientState.session;
  const amount = fieldValue('rq-amt').trim();
  const description = fieldValue('rq-desc').trim();
  if (!s || !checkAddress(s.addr).ok || (amount === '' && description === '')) return '';
  if (amount !== '' && requestAmountProblem(amount)) return '';
  return buildPaymentUri(String(s.addr), amount, description);
}

/** Redraws the receive page's request, its QR code and the amount's message as the user types. */
function renderPaymentRequest() {
  const s = ClientState.session;
  if (!s) return;
  const err = hideErr('rq-err');
  const amount = fieldValue('rq-amt').trim();
  const problem = amount === '' ? '' : requestAmountProblem(amount);
  if (problem) showErr(err, problem);
  const uri = paymentRequest();
  const box = el('rq-uri');
  if (box) {
    box.textContent = uri;
    box.hidden = uri === '';
    el('rq-hint').hidden = uri === '';
  }
  const img = /** @type {HTMLImageElement | null} */ (el('recv-qr'));
  if (img && checkAddress(s.addr).ok) img.src = qrImage(uri || URI_SCHEME + s.addr);
}

function cpRequest() {
  const uri = paymentRequest();
  if (uri === '') return;
  copyText(uri);
  markCopied(el('rq-uri'));
}

function cpAddr() {
  const a = ClientState.session?.addr;
  if (!hasValue(a)) return;
  copyText(String(a));
  markCopied(el('recv-addr'));
}

/**
 * @param {Session} s
 */
function pgSettings(s) {
  const b = s.bal;
  const a = s.addr;
  const row = (/** @type {string} */ t, /** @type {string} */ value, /** @type {string} */ cls) => `<div class="set-row"><div><div class="t">${t}</div><div class="${cls}">${value}</div></div></div>`;
  return (
    '<div class="pg-title">Settings</div>' +
    '<div class="card">' +
    row('Wallet ID', esc(shown(s.wid)) || UNKNOWN, 'v') +
    row('XMR Address', hasValue(a) ? esc(String(a).slice(0, 24)) + '\u2026' : UNKNOWN, 'v') +
    row('XMR Price', dollars(s, b.price), 'd') +
    row('Network Fee', `\u2248 ${fmt(priorityFee(b, 'medium'), 6)} XMR`, 'd') +
    '<div class="set-row"><div><div class="t">Lock Wallet</div><div class="d">Clear session</div>' +
    '<div class="d" id="lock-hint">Your 25-word seed is needed to open this wallet again.</div></div>' +
    '<button class="btn btn-outline" style="padding:8px 14px;font-size:11px" aria-describedby="lock-hint" data-action="lock">Lock</button></div>' +
    '<div id="lock-ask"></div>' +
    '</div>'
  );
}
