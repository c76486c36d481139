'use strict';
// Kestran development wallet service: a stand-in for the remote wallet service
// that the window and the tests talk to on this machine. It keeps wallets in
// memory, speaks the page's nine operations and, only when started for tests,
// offers test controls under /__dev. It listens on the loopback interface only and never prints tokens,
// passwords or seeds.

const http = require('node:http');
const { WalletBook, RequestError, hashReady } = require('./wallets');
const { DevControls } = require('./dev_controls');
const { sendPayment } = require('./payments');

const HOST = '127.0.0.1';
const MAX_BODY = 1 << 20;
// Test rules may carry large canned answers (megabyte texts).
const MAX_DEV_BODY = 64 << 20;
// The route that moves money: each of its error answers says whether any left
// the wallet (`outcome`), and its answers come as {status, json, headers}.
const PAYMENT_PATH = '/api/wallet/send';
// The page's private origins (Linux custom scheme, Windows loopback host name).
// Only these may read the service's answers from a browser.
const ALLOWED_ORIGINS = new Set(['kestran://localhost', 'http://kestran.localhost']);

// path -> [method, needs a session, handler(book, wallet, body, query, request)];
// the routes and their answers are docs/protocol.md's.
const ROUTES = {
  '/api/auth/create': ['POST', false, (b, w, body) => b.create(body)],
  '/api/auth/restore': ['POST', false, (b, w, body) => b.restore(body)],
  '/api/auth/logout': ['POST', true, (b, w, body, q, r) => b.logout(r.headers.authorization)],
  '/api/wallet/balance': ['GET', true, (b, w) => b.balance(w)],
  '/api/wallet/address': ['GET', true, (b, w) => b.address(w)],
  '/api/wallet/transactions': ['GET', true, (b, w, body, q) => b.transactions(w, q.get('limit'))],
  '/api/wallet/generate-address': ['POST', true, (b, w, body) => b.generateAddress(w, body)],
  '/api/wallet/send': ['POST', true, (b, w, body, q, r) =>
    sendPayment(b, w, body, r.headers['idempotency-key'], r.takeFault)],
  '/api/swap/coins': ['GET', true, (b) => b.swapCoins()],
  '/api/swap/create': ['POST', true, (b, w, body) => b.swap(w, body)],
};

function corsHeaders(req) {
  const origin = req.headers.origin;
  if (!ALLOWED_ORIGINS.has(origin)) return { Vary: 'Origin' };
  return { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
}

function sendText(req, res, status, text, type, extraHeaders = {}) {
  const body = Buffer.from(text, 'utf8');
  const headers = { ...extraHeaders, ...corsHeaders(req), 'Cache-Control': 'no-store', 'Content-Length': body.length };
  if (body.length) headers['Content-Type'] = type;
  res.writeHead(status, headers);
  res.end(body);
}

function sendJson(req, res, status, value, extraHeaders = {}) {
  sendText(req, res, status, JSON.stringify(value), 'application/json; charset=utf-8', extraHeaders);
}

function answerPreflight(req, res) {
  const headers = { ...corsHeaders(req), 'Content-Length': 0 };
  if (headers['Access-Control-Allow-Origin']) {
    headers['Access-Control-Allow-Methods'] = 'GET, POST';
    headers['Access-Control-Allow-Headers'] = 'Content-Type, Authorization, Idempotency-Key';
    headers['Access-Control-Max-Age'] = '600';
    // Chromium asks before a page reaches a loopback address.
    if (req.headers['access-control-request-private-network'] === 'true') {
      headers['Access-Control-Allow-Private-Network'] = 'true';
    }
  }
  res.writeHead(204, headers);
  res.end();
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      // Past the limit the rest is read and dropped: a client that is still
      // sending when the connection closes would never see the 413 answer.
      if (size <= limit) chunks.push(c);
    });
    req.on('end', () => {
      if (size > limit) reject(new RequestError(413, 'Request body too large'));
      else resolve(Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', reject);
  });
}

/** The JSON object of a request body; an empty body counts as {}. */
function parseObject(text) {
  if (text.trim() === '') return {};
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    throw new RequestError(400, 'Malformed JSON');
  }
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

/** The body of an error answer; a payment's also says that nothing was sent. */
function errorBody(url, message) {
  return url.pathname === PAYMENT_PATH ? { error: message, outcome: 'not_sent' } : { error: message };
}

/**
 * Answers an API request from the wallets. `takeFault` gives the test fault
 * for a new payment (dev_controls.js), or null.
 */
async function answerApi(book, req, res, url, bodyText, takeFault = () => null) {
  const route = ROUTES[url.pathname];
  if (!route) return sendJson(req, res, 404, { error: 'Not found' });
  const [method, needsSession, handler] = route;
  if (req.method !== method) return sendJson(req, res, 405, errorBody(url, 'Method not allowed'));
  const wallet = needsSession ? book.walletFor(req.headers.authorization) : null;
  if (needsSession && !wallet) return sendJson(req, res, 401, errorBody(url, 'Unauthorized'));
  const body = method === 'POST' ? parseObject(bodyText) : {};
  const answer = await handler(book, wallet, body, url.searchParams, { headers: req.headers, takeFault });
  if (url.pathname !== PAYMENT_PATH) return sendJson(req, res, 200, answer);
  if (answer.drop) return res.destroy();
  return sendJson(req, res, answer.status, answer.json, answer.headers);
}

/**
 * Starts the service on 127.0.0.1. `port` 0 takes any free port; `log` receives
 * one line per answered request (method, path without query, status).
 * `devControls` offers the test controls under /__dev (they hand out tokens
 * and rewrite answers, so only tests turn them on). Resolves to {url, close()}.
 */
function startDevService({ port = 0, log = null, devControls = false } = {}) {
  const book = new WalletBook();
  const dev = devControls ? new DevControls(book) : null;

  const server = http.createServer(async (req, res) => {
    let url = null;
    if (log) res.on('finish', () => log(`${req.method} ${url ? url.pathname : '(bad target)'} ${res.statusCode}`));
    try {
      try {
        url = new URL(req.url, `http://${HOST}`);
      } catch {
        throw new RequestError(400, 'Bad request target');
      }
      if (req.method === 'OPTIONS') return answerPreflight(req, res);
      const forDev = dev !== null && url.pathname.startsWith('/__dev/');
      const bodyText = await readBody(req, forDev ? MAX_DEV_BODY : MAX_BODY);
      if (!dev) return await answerApi(book, req, res, url, bodyText);
      if (forDev) return dev.answer(req, res, url, bodyText, { sendJson, parseObject });
      dev.record(req, url, bodyText);
      const rule = dev.takeRule(req.method, url);
      if (rule) {
        if (rule.delayMs > 0) await new Promise((r) => setTimeout(r, rule.delayMs));
        if (rule.json !== undefined) return sendJson(req, res, rule.status ?? 200, rule.json);
        if (rule.raw !== undefined) return sendText(req, res, rule.status ?? 200, rule.raw, 'text/html; charset=utf-8');
        if (rule.status !== undefined) {
          return sendJson(req, res, rule.status, { error: http.STATUS_CODES[rule.status] || 'Error' });
        }
      }
      return await answerApi(book, req, res, url, bodyText, () => dev.takeSendFault());
    } catch (err) {
      if (res.headersSent) return res.destroy();
      if (err instanceof RequestError && url) return sendJson(req, res, err.status, errorBody(url, err.message));
      if (err instanceof RequestError) return sendJson(req, res, err.status, { error: err.message });
      if (log) log(`internal error: ${err && err.message}`);
      return sendJson(req, res, 500, { error: 'Internal error' });
    }
  });

  return hashReady.then(() => new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => {
      server.off('error', reject);
      const url = `http://${HOST}:${/** @type {import('node:net').AddressInfo} */ (server.address()).port}`;
      const close = () =>
        new Promise((done) => {
          server.close(() => done(undefined));
          server.closeAllConnections();
        });
      resolve({ url, close });
    });
  }));
}

// The port comes from the caller (scripts/run takes it from the build's page
// settings), so that the build's address for the service is written once.
function portFromArgs(argv) {
  const i = argv.indexOf('--port');
  if (i < 0) return 0;
  const port = Number(argv[i + 1]);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`--port needs a port number, got "${argv[i + 1] ?? ''}"`);
  }
  return port;
}

if (require.main === module) {
  (async () => {
    try {
      const quiet = process.argv.includes('--quiet');
      const service = await startDevService({
        port: portFromArgs(process.argv),
        log: quiet ? null : (line) => console.log(line),
        devControls: process.argv.includes('--dev-controls'),
      });
      console.log(`Kestran development wallet service on ${service.url}`);
      const stop = () => service.close().then(() => process.exit(0));
      process.on('SIGINT', stop);
      process.on('SIGTERM', stop);
    } catch (err) {
      console.error(`Kestran development wallet service: ${err.message}`);
      process.exit(1);
    }
  })();
}

module.exports = { startDevService, ALLOWED_ORIGINS };
