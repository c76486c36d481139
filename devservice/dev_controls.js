'use strict';
// Test controls of the development service, under /__dev: reset, canned
// answers ("rules") for the next matching API requests, faults of the next
// payments ("send faults": the payment stalls, or is made and its answer says
// its outcome is unknown or never comes), a wallet's state (its heights, so
// that it is catching up; its other accounts; its unlocked outputs; its
// locked change; history rows of every kind), and the log of API requests received. Browser tests use them to make the service fail, stall or
// answer oddly on cue and to see exactly what the page sent. Only this
// development service has them, and only when it is started for tests.
//
// The request log holds tokens, so no web page may reach the controls: a
// browser names the page's origin in every cross-site request (refused), and
// a JSON body type cannot be sent cross-site without a preflight.

const { RequestError } = require('./wallets');

/** A checked copy of one rule from POST /__dev/rules. */
function checkedRule(r) {
  const bad = (why) => new RequestError(400, `Invalid rule: ${why}`);
  if (r === null || typeof r !== 'object') throw bad('not an object');
  if (typeof r.path !== 'string' || !r.path.startsWith('/')) throw bad('path must start with /');
  if (r.method !== undefined && typeof r.method !== 'string') throw bad('method must be text');
  if (r.status !== undefined && !(Number.isInteger(r.status) && r.status >= 200 && r.status <= 599)) {
    throw bad('status must be 200 to 599');
  }
  if (r.raw !== undefined && typeof r.raw !== 'string') throw bad('raw must be text');
  if (r.json !== undefined && r.raw !== undefined) throw bad('json and raw exclude each other');
  if (r.delayMs !== undefined && !(typeof r.delayMs === 'number' && r.delayMs >= 0)) {
    throw bad('delayMs must be a number of milliseconds');
  }
  // Missing times means once; null means every time.
  let times = 1;
  if (r.times === null) times = Infinity;
  else if (r.times !== undefined) {
    if (!(Number.isInteger(r.times) && r.times >= 1)) throw bad('times must be a positive integer or null');
    times = r.times;
  }
  return {
    method: r.method === undefined ? null : r.method.toUpperCase(),
    path: r.path,
    status: r.status,
    json: r.json,
    raw: r.raw,
    delayMs: r.delayMs || 0,
    times,
  };
}

/**
 * How a faulty payment ends: it is made either way, and then answered,
 * answered 409, or not at all. Chromium sends a request again by itself when
 * a kept-alive connection closes without an answer, so 'drop' reaches a
 * browser page as the replayed answer; to show a page a lost answer, a test
 * lets the request through and fails it in the browser instead.
 */
const FAULT_ENDS = ['answer', 'unknown', 'drop'];

/** A checked copy of one fault from POST /__dev/send-faults. */
function checkedFault(f) {
  const bad = (why) => new RequestError(400, `Invalid send fault: ${why}`);
  if (f === null || typeof f !== 'object') throw bad('not an object');
  if (f.end !== undefined && !FAULT_ENDS.includes(f.end)) throw bad(`end must be one of ${FAULT_ENDS.join(', ')}`);
  if (f.delayMs !== undefined && !(typeof f.delayMs === 'number' && f.delayMs >= 0)) {
    throw bad('delayMs must be a number of milliseconds');
  }
  return { delayMs: f.delayMs || 0, end: f.end || 'answer' };
}

/** Row kinds a test may add, and the members each row may carry. */
const ROW_TYPES = ['receive', 'send', 'self', 'swap'];
const ROW_STATUSES = ['confirmed', 'pending', 'failed'];

const isCount = (v) => Number.isSafeInteger(v) && v >= 0;
const isXmrText = (v) => typeof v === 'string' && /^\d+(\.\d{1,12})?$/.test(v);

/** A checked copy of one history row of POST /__dev/wallet. */
function checkedRow(r) {
  const bad = (why) => new RequestError(400, `Invalid row: ${why}`);
  if (r === null || typeof r !== 'object') throw bad('not an object');
  if (!ROW_TYPES.includes(r.type)) throw bad(`type must be one of ${ROW_TYPES.join(', ')}`);
  if (!isXmrText(r.amount)) throw bad('amount must be decimal text');
  const row = { type: r.type, amount: r.amount };
  if (r.fee !== undefined) {
    if (!isXmrText(r.fee)) throw bad('fee must be decimal text');
    row.fee = r.fee;
  }
  if (r.status !== undefined) {
    if (!ROW_STATUSES.includes(r.status)) throw bad(`status must be one of ${ROW_STATUSES.join(', ')}`);
    row.status = r.status;
  }
  // As the protocol has them: present only when they say something.
  if (r.amount_known === false) row.amount_known = false;
  else if (r.amount_known !== undefined) throw bad('amount_known may only be false');
  if (r.locked === true) row.locked = true;
  else if (r.locked !== undefined) throw bad('locked may only be true');
  if (r.unlock_time !== undefined) {
    if (!(isCount(r.unlock_time) && r.unlock_time > 0)) throw bad('unlock_time must be a whole number above 0');
    row.unlock_time = r.unlock_time;
  }
  if (r.confirmations !== undefined) {
    if (!isCount(r.confirmations)) throw bad('confirmations must be a whole number of 0 or more');
    row.confirmations = r.confirmations;
  }
  return row;
}

/** A checked copy of a POST /__dev/wallet body, for WalletBook.setWalletState. */
function checkedWalletState(body) {
  const bad = (why) => new RequestError(400, `Invalid wallet state: ${why}`);
  for (const name of ['height', 'daemon_height', 'unlocked_outputs']) {
    if (body[name] !== undefined && !isCount(body[name])) throw bad(`${name} must be a whole number of 0 or more`);
  }
  for (const name of ['other_accounts', 'locked_change']) {
    if (body[name] !== undefined && !isXmrText(body[name])) throw bad(`${name} must be decimal text`);
  }
  if (body.rows !== undefined && !Array.isArray(body.rows)) throw bad('rows must be a list');
  return {
    height: body.height,
    daemonHeight: body.daemon_height,
    otherAccounts: body.other_accounts,
    unlockedOutputs: body.unlocked_outputs,
    lockedChange: body.locked_change,
    rows: (body.rows || []).map(checkedRow),
  };
}

class DevControls {
  constructor(book) {
    this.book = book;
    this.rules = [];
    this.sendFaults = [];
    this.requests = [];
  }

  /** The fault of the next new payment, taken off the list, or null. */
  takeSendFault() {
    return this.sendFaults.shift() || null;
  }

  /** Logs one API request (preflights never reach here). */
  record(req, url, bodyText) {
    this.requests.push({
      method: req.method,
      path: url.pathname + url.search,
      headers: { ...req.headers },
      body: bodyText === '' ? null : bodyText,
    });
  }

  /** The first rule that matches, with one use taken off it, or null. */
  takeRule(method, url) {
    const full = url.pathname + url.search;
    const i = this.rules.findIndex(
      (r) => (r.method === null || r.method === method) && (r.path === full || r.path === url.pathname),
    );
    if (i < 0) return null;
    const rule = this.rules[i];
    rule.times -= 1;
    if (rule.times <= 0) this.rules.splice(i, 1);
    return rule;
  }

  answer(req, res, url, bodyText, { sendJson, parseObject }) {
    if (req.headers.origin !== undefined) throw new RequestError(403, 'Test controls refuse web pages');
    const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    if (type !== 'application/json') throw new RequestError(415, 'Test controls need Content-Type: application/json');
    const route = `${req.method} ${url.pathname}`;
    switch (route) {
      case 'POST /__dev/reset':
        this.book.reset();
        this.rules = [];
        this.sendFaults = [];
        this.requests = [];
        return sendJson(req, res, 200, { ok: true });
      case 'POST /__dev/rules': {
        const body = parseObject(bodyText);
        if (!Array.isArray(body.rules)) throw new RequestError(400, 'Expected {"rules":[...]}');
        const added = body.rules.map(checkedRule);
        this.rules.push(...added);
        return sendJson(req, res, 200, { ok: true, rules: this.rules.length });
      }
      case 'POST /__dev/send-faults': {
        const body = parseObject(bodyText);
        if (!Array.isArray(body.faults)) throw new RequestError(400, 'Expected {"faults":[...]}');
        this.sendFaults.push(...body.faults.map(checkedFault));
        return sendJson(req, res, 200, { ok: true, faults: this.sendFaults.length });
      }
      case 'POST /__dev/wallet': {
        const body = parseObject(bodyText);
        const wallet = this.book.wallets.get(body.wallet_id);
        if (!wallet) throw new RequestError(404, 'No such wallet');
        this.book.setWalletState(wallet, checkedWalletState(body));
        return sendJson(req, res, 200, { ok: true });
      }
      case 'DELETE /__dev/rules':
        this.rules = [];
        return sendJson(req, res, 200, { ok: true });
      case 'GET /__dev/requests':
        return sendJson(req, res, 200, this.requests);
      case 'DELETE /__dev/requests':
        this.requests = [];
        return sendJson(req, res, 200, { ok: true });
      default:
        return sendJson(req, res, 404, { error: 'Not found' });
    }
  }
}

module.exports = { DevControls };
