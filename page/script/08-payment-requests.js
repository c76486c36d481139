// ---- Payment requests ----------------------------------------------------------------------
// Monero's URI form: monero:<address>?tx_amount=<XMR>&tx_description=<text>
// (recipient_name may name the payee), each value percent-encoded. A request
// only ever fills the send form: nothing is sent without the user's press.

/**
 * Why a payment request's amount is refused, or '' when it is good: the send
 * form's rule (a number above zero) and a plain decimal, since the amount
 * goes into a URI as it is.
 * @param {string} amount
 */
function requestAmountProblem(amount) {
  if (!(leadingNumber(amount) > 0)) return 'Enter amount';
  if (!URI_AMOUNT.test(amount)) return 'Enter the amount as a plain number, such as 1.25';
  return '';
}

/**
 * The payment request URI for an address with an optional amount and
 * description (empty texts leave them out).
 * @param {string} address
 * @param {string} amount
 * @param {string} description
 */
function buildPaymentUri(address, amount, description) {
  const params = [];
  if (amount !== '') params.push('tx_amount=' + encodeURIComponent(amount));
  if (description !== '') params.push('tx_description=' + encodeURIComponent(toWellFormed(description)));
  return URI_SCHEME + address + (params.length ? '?' + params.join('&') : '');
}

/**
 * True when text starts with the payment request scheme, in any case.
 * @param {string} text
 */
function isPaymentUri(text) {
  return typeof text === 'string' && text.slice(0, URI_SCHEME.length).toLowerCase() === URI_SCHEME;
}

/**
 * Reads a payment request URI. Gives {ok: true, address, amount, description,
 * recipient} (absent parts as '') or {ok: false, message}. Parameters other
 * than tx_amount, tx_description and recipient_name are ignored; the address
 * itself is checked by the send form, as a typed one is.
 * @param {string} text
 * @returns {{ok: boolean, message?: string, address?: string, amount?: string, description?: string, recipient?: string}}
 */
function parsePaymentUri(text) {
  const bad = (/** @type {string} */ why) => ({ ok: false, message: 'This payment request is malformed: ' + why });
  if (!isPaymentUri(text)) return bad('it does not start with monero:');
  const rest = text.slice(URI_SCHEME.length);
  const q = rest.indexOf('?');
  const address = q < 0 ? rest : rest.slice(0, q);
  if (address === '') return bad('it names no address');
  if (!ADDRESS_CHARS.test(address)) return bad('its address has characters that no address has');
  /** @type {Record<string, string>} */
  const found = { tx_amount: '', tx_description: '', recipient_name: '' };
  const seen = new Set();
  for (const pair of q < 0 ? [] : rest.slice(q + 1).split('&')) {
    if (pair === '') continue;
    const eq = pair.indexOf('=');
    const key = eq < 0 ? pair : pair.slice(0, eq);
    if (!Object.prototype.hasOwnProperty.call(found, key)) continue;
    if (seen.has(key)) return bad(`it gives ${key} twice`);
    seen.add(key);
    let value;
    try {
      value = decodeURIComponent(eq < 0 ? '' : pair.slice(eq + 1));
    } catch (e) {
      return bad(`its ${key} is not correctly percent-encoded`);
    }
    found[key] = value;
  }
  if (seen.has('tx_amount') && requestAmountProblem(found.tx_amount)) return bad('its amount is not a number above zero');
  return {
    ok: true,
    address,
    amount: found.tx_amount,
    description: found.tx_description,
    recipient: found.recipient_name,
  };
}
