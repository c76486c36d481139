// ---- Client state --------------------------------------------------------------

/**
 * The client's one set of state, held in memory for the life of the page; a
 * reload (lock) starts it afresh. Every screen is drawn from it. Everything
 * of a signed-in wallet lives in `session` (see newSession) and nowhere else.
 *
 * session         the current session (newSession), or null while signed out
 * view            id of the page shown (one of navItems)
 * verifyNums      the three word positions (1..25, ascending) that the seed test asks for
 * link            the link to the wallet service: 'wait' before any answer,
 *                 'ok' while the latest request got an answer (4xx included),
 *                 'off' after one that could not connect, 'bad' after a
 *                 server error or an answer that is not JSON
 * storeUnreadable true while the token store holds a session that it could not
 *                 read: creating or restoring would replace it, so both ask first
 * paymentLink     a monero: link from the desktop that waits for a wallet to be
 *                 open (text), or null; see openPaymentLink
 * paymentLinkNote what the wallet page says about a link that was dropped, or ''
 * onboardingForm  'create' or 'restore' while that form's request is out or its
 *                 wallet is being entered (the restore form stays on screen
 *                 meanwhile); a second press sends nothing until the request
 *                 has failed or the session it began has ended
 */
/**
 * @typedef {object} Balance
 * @property {number} total
 * @property {number} unlocked
 * @property {number} pending
 * @property {number | null} price
 * @property {number | null} usd
 * @property {number} fee
 * @property {Record<Priority, number> | null} fees
 * @property {Record<Priority, number> | null} sendAllFees
 * @property {number} otherAccounts
 * @property {number | null} height
 * @property {number | null} daemonHeight
 */
/**
 * A transaction record as the service sent it; any member may be missing or
 * of another type, so every one is checked where it is drawn.
 * @typedef {{ type?: unknown, status?: unknown, amount?: unknown, created_at?: any,
 *   swap_from_amount?: unknown, swap_from_currency?: unknown, fee?: unknown,
 *   amount_known?: unknown, locked?: unknown, unlock_time?: unknown,
 *   confirmations?: unknown, [key: string]: unknown } | null} Transaction
 */
/** @typedef {{ sym?: any, rate?: any } | null} SwapCoin */
/** @typedef {'send' | 'swap'} FormName */
/** @typedef {{ message: string, at: Date, seen: boolean }} UnsureNote */
/** @typedef {{ r: any, coin: string | null, amount: string }} SwapResult */
/** @typedef {'low' | 'medium' | 'high'} Priority A send priority as the service names it. */
/** @typedef {'unknown' | 'not_sent'} Outcome What a payment's error answer says of the money. */
/**
 * One payment as the user asked for it, with the key that makes it one
 * payment however often it is sent (see newSession's sendIntent).
 * @typedef {{ key: string, address: string, amount: string, priority: Priority, all: boolean }} SendIntent
 */
/**
 * The coin chosen on the swap page: its symbol as drawn on its tile, and its
 * rate (XMR per coin, 0 when the service sent none).
 * @typedef {{ coin: string, rate: number }} SwapChoice
 */
/**
 * @typedef {object} Session
 * @property {string} token
 * @property {string | number | null} wid
 * @property {Balance} bal
 * @property {Date | null} balAt
 * @property {string | null | undefined} addr
 * @property {Transaction[]} txs
 * @property {Date | null} txsAt
 * @property {SwapCoin[]} coins
 * @property {boolean} stale
 * @property {string | null} seed
 * @property {boolean} unsaved
 * @property {boolean} unsavedSeen
 * @property {Set<FormName>} sending
 * @property {Map<FormName, UnsureNote>} unsure
 * @property {boolean} entered
 * @property {SwapResult | null} swapCreated
 * @property {Priority} sendPriority
 * @property {string | null} sendMax
 * @property {SendIntent | null} sendIntent
 * @property {SwapChoice | null} swapChoice
 * @property {ReturnType<typeof setInterval> | null} refreshTimer
 */
/**
 * @typedef {object} ClientStateShape
 * @property {Session | null} session
 * @property {string} view
 * @property {number[]} verifyNums
 * @property {'wait' | 'ok' | 'off' | 'bad'} link
 * @property {boolean} storeUnreadable
 * @property {string | null} paymentLink
 * @property {string} paymentLinkNote
 * @property {'create' | 'restore' | null} onboardingForm
 */
/** @type {ClientStateShape} */
const ClientState = {
  session: null,
  view: 'wallet',
  verifyNums: [],
  link: 'wait',
  storeUnreadable: false,
  paymentLink: null,
  paymentLinkNote: '',
  onboardingForm: null,
};

/**
 * A new signed-in session. It is made when a session begins (a saved token at
 * start, or a create or restore answer) and dropped when it ends (a 401 answer,
 * lock). Every request of the session carries it, and its answer is written
 * into it; once it is no longer ClientState.session, its answers draw nothing,
 * so nothing of an ended wallet can show as the next one's.
 *
 * token        bearer token: non-empty, well-formed text
 * wid          wallet identifier as the service sent it (text after a restart), or null
 * bal          balance record: total, unlocked and pending (numbers), price and
 *              usd (numbers, or null when the service sent no price), fee
 *              (XMR per priority unit, never 0) and fees (the fee of each
 *              priority, or null when the service sent none: fee is scaled);
 *              sendAllFees (the fee of sending everything unlocked at each
 *              priority, or null: MAX then uses fees), otherAccounts (XMR in
 *              the wallet's other accounts, 0 when none), height and
 *              daemonHeight (the wallet's scanned height and the chain's, or
 *              null when the service sent none);
 *              its figures mean nothing while balAt is null
 * balAt        when the latest balance answer arrived (Date), null before the first
 * addr         the wallet's receive address, or no value (null, undefined, '')
 * txs          transactions in the order the service sent them (newest first)
 * txsAt        when the latest transaction list arrived, null before the first
 * coins        coins the swap page offers, each {sym, rate}, at most COINS_MAX
 * stale        true while the latest load or refresh had a request fail
 * seed         seed phrase of a wallet just created, until the seed test passes
 * unsaved      true when the token store keeps the token for this run only, or not at all
 * unsavedSeen  true once the user has acknowledged the not-remembered notice
 * sending      forms ('send', 'swap') whose request is on its way; their
 *              button is inactive meanwhile, on whichever page the user is
 * unsure       forms whose last request may have been carried out although it
 *              failed (no answer, server failure): form to {message, at, seen},
 *              the message as the form showed it, `at` when it failed and
 *              `seen` once the wallet or history page has shown transactions
 *              read after that; kept until the user has seen them, or has
 *              acknowledged it, or sends that form again
 * entered      true once the wallet's pages are drawn (its first load is in)
 * swapCreated  a swap created while the user was on another page ({r, coin,
 *              amount}: the answer and what was asked), until the swap page shows it
 * refreshTimer handle of the periodic refresh, or null
 * sendPriority the priority chosen on the send form (Normal each time it is drawn)
 * sendMax      the figure MAX last wrote into the amount field, or null; while
 *              the field holds exactly it, Send asks for everything unlocked
 * sendIntent   the payment on its way, or the one whose outcome the last send
 *              left unknown, with its Idempotency-Key, or null; Send on the same form sends that key
 *              again, so the service answers with the first outcome instead of
 *              paying twice. Dropped after a definite answer. Kept in memory
 *              only: a key is worth nothing once its session has ended.
 * swapChoice   the coin chosen on the swap form (BTC each time it is drawn, when
 *              offered), or null for none
 */
/**
 * @param {string} token
 * @param {string | number | null} [wid]
 * @returns {Session}
 */
function newSession(token, wid) {
  return {
    token,
    wid: wid ?? null,
    bal: /** @type {Balance} */ (toBalance({ balance: 0 })),
    balAt: null,
    addr: null,
    txs: [],
    txsAt: null,
    coins: [],
    stale: false,
    seed: null,
    unsaved: false,
    unsavedSeen: false,
    sending: new Set(),
    unsure: new Map(),
    entered: false,
    swapCreated: null,
    refreshTimer: null,
    sendPriority: 'medium',
    sendMax: null,
    sendIntent: null,
    swapChoice: null,
  };
}

/**
 * True while `s` is the session shown; answers for any other session change nothing.
 * @param {Session | null} s
 */
function current(s) {
  return s !== null && s === ClientState.session;
}

/**
 * Makes `s` the current session, ending any other first.
 * @param {Session} s
 */
function beginSession(s) {
  if (ClientState.session) dropSession();
  ClientState.session = s;
}

/** Drops the current session: its timer stops and nothing of it is drawn again. */
function dropSession() {
  const s = ClientState.session;
  if (!s) return;
  if (s.refreshTimer) clearInterval(s.refreshTimer);
  s.refreshTimer = null;
  ClientState.session = null;
}
