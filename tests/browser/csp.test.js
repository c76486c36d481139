'use strict';
// The content security policy as the core serves it, enforced by real
// Chromium: injected script blocks, event-handler attributes, eval, images
// from hosts the policy does not name and requests to any origin but the
// wallet service's are refused. These are the guarantees that stop injected
// markup from running code or sending data out.

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

// A host the policy does not name. The test answers it locally with a real
// picture, so that only the policy can keep the picture from showing.
const FOREIGN_IMAGE = 'https://images.example.test/pixel.png';
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgYAAAAAMAAWgmWQ0AAAAASUVORK5CYII=',
  'base64');
const PIXEL_DATA_URL = 'data:image/png;base64,' + PIXEL_PNG.toString('base64');
// Where an injected script might send what it reads, and an address on the
// wallet service's origin that the test answers itself.
const FOREIGN_ENDPOINT = 'https://collect.example.test/in';
const SERVICE_PROBE = new URL('/csp-probe', h.settings.apiBase).href;
// Violation reports are delivered as events after the refusal.
const SETTLE_MS = 300;

let browser;
let p;
let foreignRequests = 0;
let foreignPosts = 0;

test.before(async () => {
  browser = await h.launch();
  p = await h.openPage(browser, { tokenStore: true, outside: 'stub' });
  await p.context.route(FOREIGN_IMAGE, (route) => {
    foreignRequests += 1;
    return route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL_PNG });
  });
  await p.context.route(FOREIGN_ENDPOINT, (route) => {
    foreignPosts += 1;
    return route.fulfill({ status: 200, headers: { 'access-control-allow-origin': '*' }, body: 'ok' });
  });
  await p.context.route(SERVICE_PROBE, (route) => route.fulfill({
    status: 200, headers: { 'access-control-allow-origin': '*' }, body: 'service' }));
  await p.page.evaluate(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI });
    });
  });
});

test.after(async () => {
  if (p) await p.close();
  if (browser) await browser.close();
});

test.beforeEach(() => p.page.evaluate(() => { window.__violations = []; }));

async function violations() {
  await p.page.waitForTimeout(SETTLE_MS);
  return p.page.evaluate(() => window.__violations);
}

/** Adds a button with the given onclick text and clicks it as a user would. */
async function clickHandler(code) {
  await p.page.evaluate((text) => {
    const b = document.createElement('button');
    b.id = 'csp-probe';
    b.textContent = 'probe';
    b.setAttribute('onclick', text);
    b.style.cssText = 'position:fixed;top:0;left:0;z-index:99999';
    document.getElementById('csp-probe')?.remove();
    document.body.appendChild(b);
  }, code);
  await p.page.click('#csp-probe');
}

/** Loads an image address in the page; resolves with its outcome. */
function loadImage(src) {
  return p.page.evaluate((url) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
    img.onerror = () => resolve({ loaded: false, width: 0 });
    img.src = url;
    document.body.appendChild(img);
  }), src);
}

test('the entry document is served with the core policy and its own script runs', async () => {
  const entry = p.answers.find((a) => a.url === h.ORIGIN + '/index.html');
  assert.ok(entry, 'the entry document came from the core');
  const policy = entry.headers['Content-Security-Policy'];
  assert.equal(policy.split('; ').length, 7);
  assert.match(policy, /(^|; )script-src-attr 'none'(;|$)/);
  assert.match(policy, new RegExp(`(^|; )connect-src ${new URL(h.settings.apiBase).origin}(;|$)`));

  const script = p.answers.find((a) => a.url === h.ORIGIN + '/app.js');
  assert.ok(script, 'app.js came from the core');
  assert.equal(script.headers['Content-Security-Policy'], undefined);
  // The script as the packer filled it in and packed it (the page may not
  // request its own files: its policy admits only the wallet service).
  const body = fs.readFileSync(path.join(h.buildDir, 'page', 'app.js'));
  const hash = crypto.createHash('sha256').update(body).digest('base64');
  assert.match(policy, new RegExp(`script-src 'self' 'unsafe-inline' 'sha256-${hash.replace(/[+/]/g, '\\$&')}'(;|$)`));

  // The page script ran under that policy: it defined its constants.
  assert.equal(await p.page.evaluate(() => typeof API_BASE), 'string');
});

test('an event-handler attribute does not run', async () => {
  await p.page.evaluate(() => { window.__clicked = 0; });
  await clickHandler('window.__clicked = (window.__clicked || 0) + 1');
  assert.equal(await p.page.evaluate(() => window.__clicked), 0);
  const seen = await violations();
  assert.ok(seen.some((v) => v.directive === 'script-src-attr' && v.blocked === 'inline'),
    JSON.stringify(seen));
});

test('a request to another origin is refused; the wallet service is reached', async () => {
  foreignPosts = 0;
  const outcome = await p.page.evaluate(async (url) => {
    try {
      await fetch(url, { method: 'POST', body: 'seed words' });
      return 'sent';
    } catch (e) {
      return e.name;
    }
  }, FOREIGN_ENDPOINT);
  assert.equal(outcome, 'TypeError');
  assert.equal(foreignPosts, 0, 'the refused request never left the page');
  const seen = await violations();
  assert.ok(seen.some((v) => v.directive === 'connect-src' && v.blocked === FOREIGN_ENDPOINT),
    JSON.stringify(seen));

  const service = await p.page.evaluate(async (url) => (await fetch(url)).text(), SERVICE_PROBE);
  assert.equal(service, 'service');
});

test('an inline script block added to the document does not run', async () => {
  const ran = await p.page.evaluate(() => {
    window.__inlineRan = false;
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.body.appendChild(s);
    return window.__inlineRan;
  });
  assert.equal(ran, false);
  const seen = await violations();
  assert.ok(seen.some((v) => v.directive === 'script-src-elem' && v.blocked === 'inline'),
    JSON.stringify(seen));
});

test('eval is refused', async () => {
  // From a listener that a click runs, as page code runs (the test's own
  // evaluations are exempt from the policy).
  await p.page.evaluate(() => {
    window.__evalOutcomes = [];
    const b = document.createElement('button');
    b.id = 'csp-probe';
    b.textContent = 'probe';
    b.style.cssText = 'position:fixed;top:0;left:0;z-index:99999';
    b.addEventListener('click', () => {
      for (const run of [() => eval('1 + 1'), () => new Function('return 1')()]) {
        try {
          run();
          window.__evalOutcomes.push('ran');
        } catch (e) {
          window.__evalOutcomes.push(e.name);
        }
      }
    });
    document.getElementById('csp-probe')?.remove();
    document.body.appendChild(b);
  });
  await p.page.click('#csp-probe');
  assert.deepEqual(await p.page.evaluate(() => window.__evalOutcomes), ['EvalError', 'EvalError']);
  const seen = await violations();
  assert.ok(seen.some((v) => v.directive === 'script-src' && v.blocked === 'eval'), JSON.stringify(seen));
});

test('an image from a host the policy does not name does not load; data: and named hosts do', async () => {
  foreignRequests = 0;
  assert.deepEqual(await loadImage(FOREIGN_IMAGE), { loaded: false, width: 0 });
  assert.equal(foreignRequests, 0, 'the refused image never left the page');
  const seen = await violations();
  assert.ok(seen.some((v) => v.directive === 'img-src' && v.blocked === FOREIGN_IMAGE),
    JSON.stringify(seen));

  assert.deepEqual(await loadImage(PIXEL_DATA_URL), { loaded: true, width: 1 });
  // The icon CDN is named; the harness answers it locally with a picture.
  const icon = await loadImage(h.settings.iconCdn + '/gh/spothq/cryptocurrency-icons@master/svg/color/btc.svg');
  assert.equal(icon.loaded, true);
});
