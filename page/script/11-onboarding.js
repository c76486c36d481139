// ---- Onboarding ------------------------------------------------------------------------------

function xmrIcon() {
  return `<img src="${esc(coinIcon('xmr'))}" alt="XMR">`;
}

function authHeader() {
  return `<div class="auth-header">${xmrIcon()}<span>KESTRAN</span></div>`;
}

/** The welcome screen; while the saved session could not be read, it says so and offers to read again. */
function showWelcome() {
  el('sidebar').style.display = 'none';
  renderSidebarBal();
  const unreadable = ClientState.storeUnreadable
    ? '<div class="notice warn" id="store-unreadable" role="alert"><span>The saved session could not be read.</span>' +
      '<button class="btn btn-outline" data-action="retry-read">Try again</button></div>'
    : '';
  el('content').innerHTML =
    '<div class="welcome"><div class="welcome-box">' +
    `<div class="welcome-logo">${xmrIcon()}<h1>KESTRAN</h1><p>Private Monero Wallet</p></div>` +
    unreadable +
    `<div id="link-waiting-box">${linkWaitingNote()}</div>` +
    '<div class="welcome-btns">' +
    '<button class="btn btn-primary btn-block" data-action="show-create">Create New Wallet</button>' +
    '<button class="btn btn-outline btn-block" data-action="show-restore">Restore from Seed</button>' +
    '</div>' +
    '<p class="tagline">Your keys. Your coins. No KYC.</p>' +
    '</div></div>';
}

/**
 * Before a create or restore replaces a saved session that could not be read:
 * asks above the form's error line; `again` is the action of the press that goes on.
 * @param {HTMLElement} err
 * @param {'create-replacing' | 'restore-replacing'} again
 */
function askReplace(err, again) {
  if (!el('replace-ask')) err.insertAdjacentHTML('beforebegin', '<div id="replace-ask"></div>');
  el('replace-ask').innerHTML =
    '<div class="notice warn" role="alertdialog" aria-labelledby="replace-ask-text">' +
    '<span id="replace-ask-text">The saved session could not be read. Going on replaces it, and its wallet ' +
    'can then be opened only with its seed phrase.</span>' +
    `<button class="btn btn-outline" data-action="${again}">Replace It</button>` +
    '<button class="btn btn-primary" id="replace-keep" data-action="replace-keep">Cancel</button></div>';
  el('replace-keep').focus();
}

function keepSaved() {
  const box = el('replace-ask');
  if (box) box.remove();
}

/**
 * Shows a failed create or restore in its error line; the form may be sent again.
 * @param {HTMLElement | null} err
 * @param {unknown} message
 */
function onboardingFailed(err, message) {
  ClientState.onboardingForm = null;
  showErr(err, message);
}

/**
 * The words of a seed phrase from the service: exactly SEED_WORDS, or null for anything else.
 * @param {string | null} seed
 */
function seedWords(seed) {
  if (typeof seed !== 'string') return null;
  const words = seed.split(' ');
  return words.length === SEED_WORDS && words.every((w) => w !== '') ? words : null;
}

function showCreate() {
  el('content').innerHTML =
    '<div class="auth-screen">' +
    '<button class="auth-back" data-action="show-welcome">\u2190 Back</button>' +
    '<div class="auth-box">' +
    authHeader() +
    '<div class="pg-title">Create Wallet</div>' +
    `<p class="intro">Choose a password (at least 8 characters). It is not used to encrypt your wallet: the service locks the wallet with a random key that only this device\'s session opens.</p>` +
    '<div class="field"><label for="c-pw1">Password</label>' +
    '<input type="password" id="c-pw1" placeholder="minimum 8 characters"></div>' +
    '<div class="field"><label for="c-pw2">Confirm Password</label>' +
    '<input type="password" id="c-pw2" placeholder="repeat password"></div>' +
    '<div class="error" id="c-err" role="alert"></div>' +
    '<button class="btn btn-primary btn-block" data-action="create">Generate Wallet</button>' +
    '</div></div>';
}

/**
 * "Generate Wallet"; `replacing` is true once the user has agreed to replace an unreadable saved session.
 * @param {boolean} replacing
 */
async function doCreate(replacing) {
  if (ClientState.onboardingForm) return;
  const pw = fieldValue('c-pw1');
  const pw2 = fieldValue('c-pw2');
  const err = hideErr('c-err');
  if (pw.length < PASSWORD_MIN) return showErr(err, 'Password must be 8+ characters');
  if (pw !== pw2) return showErr(err, 'Passwords do not match');
  if (ClientState.storeUnreadable && replacing !== true) return askReplace(err, 'create-replacing');
  keepSaved();
  ClientState.onboardingForm = 'create';
  let r;
  try {
    r = await api('POST', '/api/auth/create', { password: pw }, null);
  } catch (e) {
    return onboardingFailed(err, e.message);
  }
  if (!usableToken(r?.token)) return onboardingFailed(err, NO_SESSION);
  const s = newSession(r.token, r?.wallet_id);
  s.seed = r?.seed;
  dropPaymentLink();
  beginSession(s);
  saveSession(s);
  markUnconfirmed(s);
  // The session is saved, but without its seed the user cannot back the
  // wallet up, so the seed screen is not shown as if all were well.
  if (typeof s.seed !== 'string' || s.seed === '') {
    return onboardingFailed(err, 'The wallet was created, but no seed phrase came back. Do not fund it; contact support.');
  }
  if (!seedWords(s.seed)) {
    return onboardingFailed(err, 'The wallet was created, but its seed phrase came back malformed. Do not fund it; contact support.');
  }
  showSeed();
}

function showSeed() {
  const s = ClientState.session;
  const words = seedWords(s?.seed) || [];
  /** @type {number[]} */
  const nums = [];
  while (nums.length < 3) {
    const n = 1 + Math.floor(Math.random() * SEED_WORDS);
    if (!nums.includes(n)) nums.push(n);
  }
  ClientState.verifyNums = nums.sort((x, y) => x - y);
  const grid = words
    .map((w, i) => `<div class="seed-word" role="listitem"><span class="num">${i + 1}</span><span class="word">${esc(shown(w))}</span></div>`)
    .join('');
  el('content').innerHTML =
    '<div class="auth-screen"><div class="auth-box" style="width:440px">' +
    '<div class="pg-title">Your Seed Phrase</div>' +
    '<div class="seed-warning">\u26A0 Write these 25 words down on paper. This is the ONLY way to recover your wallet. Never screenshot or share them.</div>' +
    `<div class="seed-grid" role="list" aria-label="Seed phrase, in order">${grid}</div>` +
    '<div class="btn-row"><button class="btn btn-primary btn-block" data-action="show-verify">I Saved My Seed \u2192</button></div>' +
    '</div></div>';
}

function showVerify() {
  const [a, b, c] = ClientState.verifyNums;
  const field = (/** @type {number} */ n, /** @type {string} */ id) =>
    `<div class="field"><label for="${id}">Word #${n}</label><input type="text" id="${id}" placeholder="word #${n}"></div>`;
  el('content').innerHTML =
    '<div class="auth-screen"><div class="auth-box">' +
    '<div class="pg-title">Verify Seed</div>' +
    `<p class="intro">Enter words #${a}, #${b}, and #${c} to confirm you saved your seed.</p>` +
    `<div class="verify-inputs">${field(a, 'v1')}${field(b, 'v2')}${field(c, 'v3')}</div>` +
    '<div class="error" id="v-err" role="alert"></div>' +
    '<div class="btn-row">' +
    '<button class="btn btn-outline" data-action="show-seed">\u2190 Show Seed</button>' +
    '<button class="btn btn-primary" style="flex:1" data-action="verify">Open Wallet</button>' +
    '</div></div></div>';
}

function doVerify() {
  const s = ClientState.session;
  if (!s) return;
  const words = seedWords(s.seed) || [];
  const typed = ['v1', 'v2', 'v3'].map((id) => fieldValue(id).trim().toLowerCase());
  const err = hideErr('v-err');
  const ok = ClientState.verifyNums.every((n, i) => typed[i] === words[n - 1]);
  if (!ok) return showErr(err, "Words don't match. Check your seed.");
  s.seed = null;
  clearUnconfirmed();
  enterApp();
}

function showRestore() {
  el('content').innerHTML =
    '<div class="auth-screen">' +
    '<button class="auth-back" data-action="show-welcome">\u2190 Back</button>' +
    '<div class="auth-box">' +
    authHeader() +
    '<div class="pg-title">Restore Wallet</div>' +
    `<p class="intro">Enter your 25-word (or 24-word) seed phrase and a password (at least 8 characters). The password is not used to encrypt your wallet.</p>` +
    '<div class="field"><label for="r-seed">Seed Phrase</label>' +
    '<textarea id="r-seed" placeholder="24 or 25 words separated by spaces"></textarea></div>' + restoreWhenField() +
    '<div class="field"><label for="r-pw">New Password</label>' +
    '<input type="password" id="r-pw" placeholder="minimum 8 characters"></div>' +
    '<div class="error" id="r-err" role="alert"></div>' +
    '<button class="btn btn-primary btn-block" data-action="restore">Restore</button>' +
    '</div></div>';
}

/**
 * "Restore"; `replacing` as for doCreate. The form stays on screen while the
 * wallet is entered, so it stays sent until the session ends or the request fails.
 * @param {boolean} replacing
 */
async function doRestore(replacing) {
  if (ClientState.onboardingForm) return;
  const words = typedSeedWords(fieldValue('r-seed'));
  const pw = fieldValue('r-pw');
  const err = hideErr('r-err');
  if (!RESTORE_WORDS.includes(words.length)) return showErr(err, SEED_COUNT);
  if (pw.length < PASSWORD_MIN) return showErr(err, 'Password must be 8+ characters');
  const when = restoreWhen();
  if (when.problem) return showErr(err, when.problem);
  if (ClientState.storeUnreadable && replacing !== true) return askReplace(err, 'restore-replacing');
  keepSaved();
  ClientState.onboardingForm = 'restore';
  let r;
  try {
    const body = { seed: words.join(' '), password: pw };
    r = await api('POST', '/api/auth/restore', when.date ? { ...body, restore_date: when.date } : body, null);
  } catch (e) {
    return onboardingFailed(err, e.message);
  }
  if (!usableToken(r?.token)) return onboardingFailed(err, NO_SESSION);
  const s = newSession(r.token, r?.wallet_id);
  beginSession(s);
  saveSession(s);
  clearUnconfirmed();
  enterApp();
}

// ---- Restore: the seed's words and where the scan starts ---------------------------------------

/**
 * The words of a typed seed phrase: split at every run of white space of any
 * kind (the Japanese word list separates its words with U+3000), the empty
 * pieces at both ends dropped.
 * @param {string} text
 */
function typedSeedWords(text) {
  return text.split(/\s+/u).filter((w) => w !== '');
}

/** The year and month of today in local time, as an input of type month writes it. */
function thisMonth() {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
}

/**
 * The restore screen's question of when the wallet was made. Not knowing is
 * the default: the wallet is then scanned from the first block, which is slow
 * but misses nothing.
 */
function restoreWhenField() {
  return (
    '<fieldset class="field when"><legend>When was this wallet made?</legend>' +
    '<label class="choice"><input type="radio" name="r-when" id="r-when-unknown" checked> ' +
    'I don\u2019t know: scan from the first block (slower)</label>' +
    '<label class="choice"><input type="radio" name="r-when" id="r-when-month"> In this month:</label>' +
    `<input type="month" id="r-month" min="${FIRST_MONTH}" max="${thisMonth()}" placeholder="YYYY-MM" ` +
    'aria-label="Month the wallet was made" data-action="restore-month">' +
    '<div class="field-hint">Scanning starts a few days before that month. If unsure, pick an earlier month: ' +
    'a month after the wallet\u2019s first payment would miss it.</div>' +
    '</fieldset>'
  );
}

/** A month typed or picked answers the question with that month. */
function pickRestoreMonth() {
  const month = /** @type {HTMLInputElement | null} */ (el('r-when-month'));
  if (month) month.checked = true;
}

/**
 * The answer to "When was this wallet made?": the month to send as
 * `restore_date`, none (scan everything), or why the answer cannot be used.
 * @returns {{ date: string | null, problem: string }}
 */
function restoreWhen() {
  const chosen = /** @type {HTMLInputElement | null} */ (el('r-when-month'));
  if (!chosen || !chosen.checked) return { date: null, problem: '' };
  const month = fieldValue('r-month');
  if (!/^\d{4}-(0[1-9]|1[0-2])$/.test(month)) {
    return { date: null, problem: 'Choose the month the wallet was made, or \u201CI don\u2019t know\u201D' };
  }
  if (month < FIRST_MONTH || month > thisMonth()) {
    return { date: null, problem: 'Choose a month from April 2014 (Monero\u2019s start) to this month' };
  }
  return { date: month, problem: '' };
}
