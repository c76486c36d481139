// ---- Small helpers ---------------------------------------------------------------

/**
 * The document's element with this id, or null.
 * @param {string} id
 */
function el(id) {
  return document.getElementById(id);
}

/**
 * Makes text safe in HTML text and in quoted attribute values.
 * @param {string} text
 */
function esc(text) {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

/**
 * The text of a value, with the empty text for values that count as false
 * (null, undefined, '', 0, NaN): a member the service left out shows nothing.
 * @param {unknown} v
 */
function orEmpty(v) {
  return v ? String(v) : '';
}

/**
 * A service value as the page draws it: its text (orEmpty), clipped.
 * @param {unknown} v
 */
function shown(v) {
  return clip(orEmpty(v));
}

/**
 * The text, cut to TEXT_MAX characters with an ellipsis when longer.
 * @param {string} text
 */
function clip(text) {
  return text.length > TEXT_MAX ? text.slice(0, TEXT_MAX) + '\u2026' : text;
}

/**
 * Fixed-decimal text of a number (the service may send decimal text).
 * @param {unknown} v
 * @param {number} decimals
 */
function fmt(v, decimals) {
  return Number(v).toFixed(decimals);
}

/**
 * The number at the start of a text, or NaN when it does not start with one.
 * @param {unknown} text
 * @returns {number}
 */
function leadingNumber(text) {
  return parseFloat(String(text));
}

/**
 * True when an address or similar value is present: not null, undefined or ''.
 * @param {unknown} v
 */
function hasValue(v) {
  return v !== null && v !== undefined && v !== '';
}

/**
 * The value of a form field, '' when the field is not on the page.
 * @param {string} id
 * @returns {string}
 */
function fieldValue(id) {
  const e = /** @type {HTMLInputElement | HTMLTextAreaElement | null} */ (el(id));
  return e ? e.value : '';
}

/**
 * Coin picture address; the symbol becomes one path segment, never more.
 * @param {unknown} sym
 */
function coinIcon(sym) {
  return ICON_CDN + ICON_PATH + encodeURIComponent(toWellFormed(sym).toLowerCase()) + '.svg';
}

/**
 * Hides a form's error line (its text stays) and returns it for later messages.
 * @param {string} id
 */
function hideErr(id) {
  const e = el(id);
  if (e) e.className = 'error';
  return e;
}

/**
 * Shows a message in an error line as plain text.
 * @param {HTMLElement | null} e
 * @param {unknown} message
 */
function showErr(e, message) {
  if (!e) return;
  e.textContent = clip(String(message));
  e.className = 'error show';
}

/**
 * Hands text to the clipboard without waiting; a refused write shows nothing.
 * @param {string} text
 */
function copyText(text) {
  try {
    navigator.clipboard.writeText(text).catch(() => {});
  } catch (e) {
    // No clipboard in this web view: nothing to tell the user.
  }
}

/**
 * Marks a clicked address box for a moment; the timer acts on that element only.
 * @param {HTMLElement | null} box
 */
function markCopied(box) {
  if (!box) return;
  box.classList.add('copied');
  setTimeout(() => box.classList.remove('copied'), COPY_MARK_MS);
}

/**
 * Adds the web-font style sheet without letting it hold the page up. A sheet
 * for another medium holds neither drawing nor scripts; once it has arrived it
 * is switched to every medium, and the text changes to the web font. Until
 * then, or for good when its host never answers, the fallback font shows.
 */
function loadFontSheet() {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.media = 'print';
  link.addEventListener('load', () => {
    link.media = 'all';
  });
  link.href = FONT_SHEET;
  document.head.appendChild(link);
}

/**
 * Marks `chosen` as the one pressed button among the elements that `selector` names.
 * @param {string} selector
 * @param {Element} chosen
 */
function pressOnly(selector, chosen) {
  document.querySelectorAll(selector).forEach((b) => {
    b.classList.remove('active');
    b.setAttribute('aria-pressed', 'false');
  });
  chosen.classList.add('active');
  chosen.setAttribute('aria-pressed', 'true');
}
