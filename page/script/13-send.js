// ---- Send page ------------------------------------------------------------------------------

/**
 * The send page's line while the balance is unknown.
 * @param {Session} s
 */
function availNote(s) {
  return s.balAt ? '' : '<span id="s-avail-note"> (balance could not be loaded yet)</span>';
}

/**
 * Fills in the send page's available amount once the first balance has arrived while it is shown.
 * @param {Session} s
 */
function renderSendAvail(s) {
  const note = el('s-avail-note');
  if (!note || !s.balAt) return;
  // A message that the balance is unknown is no longer true.
  if (el('s-err')?.textContent === BALANCE_UNKNOWN) hideErr('s-err');
  note.remove();
  el('s-avail').textContent = fmt(s.bal.unlocked, 4) + ' XMR';
}

/**
 * The send page. A payment whose outcome is unknown is drawn back into the
 * form, so that Send asks about it again under its key (doSend).
 * @param {Session} s
 */
function pgSend(s) {
  const b = s.bal;
  const open = s.sendIntent;
  s.sendPriority = open ? open.priority : 'medium';
  s.sendMax = open && open.all ? open.amount : null;
  const pri = (/** @type {string} */ p, /** @type {string} */ label, /** @type {boolean} */ active) =>
    `<button class="pri-btn${active ? ' active' : ''}" data-p="${p}" aria-pressed="${active}" data-action="priority">${label}</button>`;
  return (
    '<div class="pg-title">Send XMR</div>' +
    '<div class="card">' +
    '<div class="send-avail">Available: ' +
    `<span id="s-avail" class="good">${balFmt(s, b.unlocked, 4)} XMR</span>${availNote(s)}</div>` +
    '<div id="s-link"></div>' +
    '<div class="field"><label for="s-addr">Recipient Address</label>' +
    '<textarea id="s-addr" placeholder="Monero address (4... or 8...) or monero: payment request" data-action="send-uri">' +
    `${open ? esc(open.address) : ''}</textarea>` +
    '<div class="field-hint" id="s-request"></div></div>' +
    '<div class="field"><label for="s-amt">Amount</label><div style="display:flex;gap:6px">' +
    `<input id="s-amt" placeholder="0.0000" style="flex:1" value="${open ? esc(open.amount) : ''}">` +
    '<button class="btn btn-outline" style="padding:8px 12px;font-size:11px" data-action="send-max">MAX</button>' +
    '</div></div>' +
    '<div class="field"><label id="s-pri">Priority</label><div class="pri-row" role="group" aria-labelledby="s-pri">' +
    PRIORITY_LABELS.map(([p, label]) => pri(p, label, p === s.sendPriority)).join('') +
    '</div>' +
    `<div class="field-hint" id="fee-hint">${feeHint(b, s.sendPriority)}</div></div>` +
    formError(s, 'send', 's-err') +
    formStatus(s, 'send') +
    formButton(s, 'send', 'Send') +
    '</div>'
  );
}

/**
 * The fee hint's text for a priority.
 * @param {Balance} b
 * @param {Priority} priority
 */
function feeHint(b, priority) {
  return `Fee \u2248 ${fmt(priorityFee(b, priority), 6)} XMR`;
}

/**
 * Sets a form field's text, when the field is on the page.
 * @param {string} id
 * @param {string} value
 */
function setField(id, value) {
  const e = /** @type {HTMLInputElement | HTMLTextAreaElement | null} */ (el(id));
  if (e) e.value = value;
}

/**
 * A payment request pasted or typed into the address field fills the form.
 * @param {HTMLInputElement | HTMLTextAreaElement} field
 */
function readTypedUri(field) {
  const text = field.value.trim();
  if (isPaymentUri(text)) fillFromRequest(text);
}

/**
 * Fills the shown send form from a payment request URI: address and amount
 * into their fields, recipient name and description shown as plain text.
 * A malformed request changes no field and says why. Gives true when filled.
 * @param {string} text
 */
function fillFromRequest(text) {
  const err = hideErr('s-err');
  const box = el('s-request');
  if (box) box.textContent = '';
  const r = parsePaymentUri(text);
  if (!r.ok) {
    showErr(err, r.message);
    return false;
  }
  setField('s-addr', r.address);
  if (r.amount !== '') setField('s-amt', r.amount);
  const parts = [];
  if (r.recipient !== '') parts.push('To: ' + r.recipient);
  if (r.description !== '') parts.push('For: ' + r.description);
  if (box) box.textContent = clip(toWellFormed(parts.join(' \u00B7 ')));
  return true;
}

/**
 * A figure in piconero, read from the number written to 12 decimals, so that
 * 0.9996 stays 0.9996 and does not become 0.99959999 as in binary.
 * @param {number} v
 */
function piconero(v) {
  const text = fmt(v, 12);
  // From 1e21 on the text has an exponent; such numbers are whole anyway.
  if (text.includes('e')) return BigInt(v) * 10n ** 12n;
  const [whole, frac = ''] = text.split('.');
  return BigInt(whole + frac);
}

/**
 * What MAX writes at `priority`: everything unlocked less the fee of sending it all,
 * rounded down to 4 decimals so that it never asks for more than is there;
 * or why there is nothing to write. Less than 0.0001 left after the fee
 * counts as not covering it, since MAX would write 0.
 * @param {Balance} b
 * @param {Priority} priority
 * @returns {{ figure: string | null, refusal: string }} the figure, or null and the refusal
 */
function maxAmount(b, priority) {
  if (!(b.unlocked > 0)) return { figure: null, refusal: NOTHING_UNLOCKED };
  // A fee below 0 from a broken service must not raise the figure above what is unlocked.
  const fee = Math.max(sendAllFee(b, priority), 0);
  const steps = (piconero(b.unlocked) - piconero(fee)) / MAX_STEP;
  if (steps <= 0n) return { figure: null, refusal: FEE_NOT_COVERED };
  return { figure: `${steps / 10000n}.${String(steps % 10000n).padStart(4, '0')}`, refusal: '' };
}

/**
 * True while the amount field holds exactly the figure MAX wrote: Send then
 * asks for everything unlocked.
 * @param {Session} s
 */
function maxStands(s) {
  return s.sendMax !== null && fieldValue('s-amt').trim() === s.sendMax;
}

/**
 * Writes MAX's figure for the chosen priority into the amount field, or says
 * why there is none and drops a figure that no longer holds.
 * @param {Session} s
 */
function writeMax(s) {
  const max = maxAmount(s.bal, s.sendPriority);
  const err = el('s-err');
  if (max.figure === null) {
    if (maxStands(s)) setField('s-amt', '');
    s.sendMax = null;
    return showErr(hideErr('s-err'), max.refusal);
  }
  setField('s-amt', max.figure);
  s.sendMax = max.figure;
  // An earlier refusal of MAX is no longer true; other messages stay.
  if (err && (err.textContent === NOTHING_UNLOCKED || err.textContent === FEE_NOT_COVERED)) hideErr('s-err');
}

/** MAX: everything unlocked less the fee of the chosen priority. */
function sMax() {
  const s = ClientState.session;
  if (!s) return;
  if (!s.balAt) return showErr(hideErr('s-err'), BALANCE_UNKNOWN);
  writeMax(s);
}

/**
 * @param {Element} btn
 */
function sPri(btn) {
  pressOnly('.pri-btn', btn);
  const p = btn.getAttribute('data-p');
  const s = ClientState.session;
  if (!s) return;
  s.sendPriority = p === 'low' || p === 'high' ? p : 'medium';
  const hint = el('fee-hint');
  if (hint) hint.textContent = feeHint(s.bal, s.sendPriority);
  // MAX's figure follows the priority's fee while it stands.
  if (maxStands(s)) writeMax(s);
}

/**
 * A new Idempotency-Key: 128 random bits as 32 lowercase hex digits.
 */
function paymentKey() {
  const bytes = crypto.getRandomValues(new Uint8Array(PAYMENT_KEY_BYTES));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * The payment that Send makes now. When the form asks for exactly the payment
 * whose outcome is still unknown, it is that payment, with its key, so that
 * the service answers with its outcome and never pays twice; anything else
 * is a new payment with a new key.
 * @param {Session} s
 * @param {Omit<SendIntent, 'key'>} want
 * @returns {SendIntent}
 */
function paymentIntent(s, want) {
  const open = s.sendIntent;
  const same =
    open !== null &&
    open.address === want.address &&
    open.amount === want.amount &&
    open.priority === want.priority &&
    open.all === want.all;
  return same ? open : { key: paymentKey(), ...want };
}

async function doSend() {
  const s = ClientState.session;
  if (!s || s.sending.has('send')) return;
  const address = fieldValue('s-addr').trim();
  const amount = fieldValue('s-amt').trim();
  const priority = s.sendPriority;
  const all = maxStands(s);
  const err = hideErr('s-err');
  const problem = recipientProblem(s, address);
  if (problem) return showErr(err, problem);
  const n = leadingNumber(amount);
  if (!(n > 0)) return showErr(err, 'Enter amount');
  if (!s.balAt) return showErr(err, BALANCE_UNKNOWN);
  if (n > s.bal.unlocked) return showErr(err, 'Insufficient funds');
  const intent = paymentIntent(s, { address, amount, priority, all });
  s.sendIntent = intent;
  const body = all ? { address, amount, priority, all } : { address, amount, priority };
  let r;
  try {
    r = await formRequest(s, 'send', 'POST', '/api/wallet/send', body, { 'Idempotency-Key': intent.key });
  } catch (e) {
    // Only an unknown outcome keeps the key: the next press asks after this payment.
    if (!mayHaveActed(e)) settleIntent(s, intent);
    return failedAction(s, 'send', e, SEND_UNSURE);
  }
  settleIntent(s, intent);
  if (!current(s)) return;
  // The user went elsewhere meanwhile: the transactions will show the payment.
  if (ClientState.view !== 'send') return refresh();
  el('content').innerHTML = sentScreen(r, amount);
  refresh();
}

/**
 * Forgets a payment whose outcome is known, so that the next press is a new payment.
 * @param {Session} s
 * @param {SendIntent} intent
 */
function settleIntent(s, intent) {
  if (s.sendIntent === intent) s.sendIntent = null;
}

/**
 * The result screen of a payment: what the service says went to the
 * recipient and what Monero charged, and how many transactions it took.
 * @param {any} r the send answer
 * @param {string} amount the amount text that was sent
 */
function sentScreen(r, amount) {
  const count = Array.isArray(r?.txids) ? r.txids.length : 0;
  const several = count > 1 ? `<br>Sent as ${count} transactions; the TXID is the first one\u2019s.` : '';
  return (
    '<div class="pg-title">Sent!</div>' +
    '<div class="card">' +
    '<div role="alert" class="sent-head">Transaction submitted</div>' +
    '<div class="receipt">' +
    `Amount: <b class="bright">${esc(shown(r?.amount || amount))} XMR</b><br>` +
    `Fee: ${esc(shown(r?.fee || FEE_GUESS))} XMR<br>` +
    `TXID: <span class="txid">${esc(shown(r?.txid || 'pending'))}</span>${several}<br>` +
    `Status: <span class="waiting">${esc(shown(r?.status || 'pending'))}</span>` +
    '</div>' +
    '<div class="btn-row"><button class="btn btn-outline" data-action="go" data-view="wallet">Back to Wallet</button></div>' +
    '</div>'
  );
}

/** The session forms, in the order their notes are shown. */
const FORM_NAMES = /** @type {FormName[]} */ (['send', 'swap']);
/**
 * Where each session form is drawn: its page and its error line.
 * @type {Record<FormName, {view: string, err: string, sending: string}>}
 */
const FORMS = {
  send: { view: 'send', err: 's-err', sending: 'Your payment is being sent. Wait for its answer before sending again.' },
  swap: { view: 'swap', err: 'sw-err', sending: 'Your swap is being created. Wait for its answer before trying again.' },
};

/**
 * Shows a failed send or swap in its form's error line, when the user is on
 * its page. When the service may have acted all the same (no answer, or a
 * server failure), the line says so, the warning is kept in the session for
 * the other pages, and the transactions are read again, so that the user
 * checks them before paying a second time.
 * @param {Session} s
 * @param {FormName} form
 * @param {unknown} e
 * @param {string} unsure
 */
function failedAction(s, form, e, unsure) {
  if (!current(s)) return;
  const text = e instanceof Error ? e.message : String(e);
  const message = mayHaveActed(e) ? text + ' ' + unsure : text;
  if (mayHaveActed(e)) s.unsure.set(form, { message, at: new Date(), seen: false });
  if (ClientState.view === FORMS[form].view) showErr(el(FORMS[form].err), message);
  else renderWalletNotes();
  if (mayHaveActed(e)) refresh();
}

/**
 * A session form's error line, showing the warning that its last request may have been carried out.
 * @param {Session} s
 * @param {FormName} form
 * @param {string} id
 */
function formError(s, form, id) {
  const u = s.unsure.get(form);
  return u
    ? `<div class="error show" id="${id}" role="alert">${esc(shown(u.message))}</div>`
    : `<div class="error" id="${id}" role="alert"></div>`;
}

/**
 * A session form's status line, which says while its request is on its way.
 * @param {Session} s
 * @param {FormName} form
 */
function formStatus(s, form) {
  const text = s.sending.has(form) ? FORMS[form].sending : '';
  return `<div class="field-hint form-status" id="${form}-status" role="status">${text}</div>`;
}

/**
 * A session form's button, inactive while the form's request is on its way.
 * @param {Session} s
 * @param {FormName} form
 * @param {string} label
 */
function formButton(s, form, label) {
  const off = s.sending.has(form) ? ' disabled' : '';
  return `<button class="btn btn-primary btn-block" data-action="${form}"${off}>${label}</button>`;
}

/**
 * Brings the shown form's button and status line, and the wallet page's notes, up to date with session `s`.
 * @param {Session} s
 */
function renderFormState(s) {
  if (!current(s)) return;
  for (const form of FORM_NAMES) {
    const button = /** @type {HTMLButtonElement | null} */ (document.querySelector(`button[data-action="${form}"]`));
    if (button) button.disabled = s.sending.has(form);
    const status = el(`${form}-status`);
    if (status) status.textContent = s.sending.has(form) ? FORMS[form].sending : '';
  }
  renderWalletNotes();
}

/**
 * The wallet page's notices of sends and swaps on their way or of unknown outcome.
 * @param {Session} s
 */
function formNotes(s) {
  let html = '';
  for (const form of FORM_NAMES) {
    if (s.sending.has(form)) html += `<div class="notice" id="${form}-out">${FORMS[form].sending}</div>`;
    const u = s.unsure.get(form);
    if (u) {
      html +=
        `<div class="notice warn" id="${form}-unsure" role="alert"><span>${esc(shown(u.message))}</span>` +
        `<button class="btn btn-outline" data-action="ack-unsure" data-form="${form}">OK</button></div>`;
    }
  }
  return html;
}

/**
 * "OK" on a warning that a send or swap may have been carried out: the user has taken note.
 * @param {FormName} form
 */
function ackUnsure(form) {
  ClientState.session?.unsure.delete(form);
  renderWalletNotes();
}
