'use strict';
// Payment requests in Monero's URI form: built on the receive page (amount and
// description, percent-encoded, shown as QR code and copyable) and read back
// on the send page (pasted or typed into the address field); and monero: links
// from the desktop, taken from the host with op 'link' at start, on each
// 'kestran-link' event, and held while no wallet is open. A request or link
// only ever fills the form: nothing is sent without the user's press.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const f = require('./page_helpers');

const env = f.useEnvironment();

const A = f.ADDRESSES;
const SEND = '/api/wallet/send';
const ADDRESS = '/api/wallet/address';
const BALANCE = f.always('/api/wallet/balance', { balance: 10, unlocked: 10 });
const MALFORMED = 'This payment request is malformed: ';
const FROM_LINK = 'These details came from a link. Check them before you press Send.';

/** What the send form holds: address, amount, the request's text, error line, link note. */
function sendForm(page) {
  return page.evaluate(() => ({
    addr: /** @type {HTMLTextAreaElement} */ (document.getElementById('s-addr')).value,
    amt: /** @type {HTMLInputElement} */ (document.getElementById('s-amt')).value,
    request: document.getElementById('s-request').textContent,
    requestTags: document.getElementById('s-request').children.length,
    err: document.getElementById('s-err').className === 'error show' ? document.getElementById('s-err').textContent : '',
    link: document.getElementById('s-link').textContent,
  }));
}

test('receive: amount and description build a payment request, shown as QR code and copyable; the amount is checked', async () => {
  const own = f.address(95);
  const rows = [
    // [amount, description, request or null, amount's message]
    ['', '', null, ''],
    ['1.5', '', `monero:${own}?tx_amount=1.5`, ''],
    ['  .25 ', '', `monero:${own}?tx_amount=.25`, ''],
    ['', 'Coffee & cake', `monero:${own}?tx_description=Coffee%20%26%20cake`, ''],
    ['0.000000000001', 'Rent/März #3?=ok', `monero:${own}?tx_amount=0.000000000001&tx_description=Rent%2FM%C3%A4rz%20%233%3F%3Dok`, ''],
    ['0', 'x', null, 'Enter amount'],
    ['abc', '', null, 'Enter amount'],
    ['-1', '', null, 'Enter amount'],
    ['1.5 XMR', '', null, 'Enter the amount as a plain number, such as 1.25'],
    ['1e3', '', null, 'Enter the amount as a plain number, such as 1.25'],
    ['0.0000000000001', '', null, 'Enter the amount as a plain number, such as 1.25'],
  ];
  await f.withWallet(env, { rules: [f.always(ADDRESS, { address: own })] }, async ({ page }) => {
    await f.goTo(page, 'Receive');
    const qr = () => page.locator('#recv-qr').getAttribute('src');
    const plainQr = await qr();
    for (const [amount, description, want, message] of rows) {
      const name = JSON.stringify([amount, description]);
      await page.fill('#rq-amt', amount);
      await page.fill('#rq-desc', description);
      assert.equal(await page.locator('#rq-uri').isVisible(), want !== null, name);
      if (message) await f.expectError(page, 'rq-err', message);
      else assert.equal((await f.errorLine(page, 'rq-err')).cls, 'error', name);
      if (want === null) {
        assert.equal(await qr(), plainQr, `${name}: the QR code of the address alone`);
        continue;
      }
      assert.equal(await f.text(page, '#rq-uri'), want, name);
      if (f.h.settings.qrBase) {
        const data = new URL(await qr()).searchParams.get('data');
        assert.equal(data, want, `${name}: the QR code holds the request`);
      } else {
        assert.notEqual(await qr(), plainQr, `${name}: the QR code holds the request`);
      }
      await page.locator('#rq-uri').click();
      assert.equal(await f.readClipboard(page), want, `${name}: copied`);
      // Read back as the send page reads it.
      const back = await page.evaluate((uri) => parsePaymentUri(uri), want);
      assert.deepEqual([back.ok, back.address, back.amount, back.description],
        [true, own, amount.trim(), description.trim()], `${name}: read back`);
    }
  });
});

test('send: a pasted or typed payment request fills the form; unknown parameters are ignored, malformed ones explained, nothing sent', async () => {
  const to = A.mainnet.subaddress;
  const rows = [
    // [text, address, amount, request text, error]
    [`monero:${to}?tx_amount=2&tx_description=Coffee%20%26%20cake&recipient_name=Bob%20%3Cb%3Ex%3C%2Fb%3E`,
      to, '2', 'To: Bob <b>x</b> \u00B7 For: Coffee & cake', ''],
    [`MONERO:${to}`, to, '', '', ''],
    [`  monero:${to}?foo=bar&tx_amount=0.5&tx_payment_id=00&flag  `, to, '0.5', '', ''],
    [`monero:${to}?recipient_name=Caf%C3%A9`, to, '', 'To: Café', ''],
    [`monero:${to}?tx_description=${'%41'.repeat(3000)}`, to, '', `For: ${'A'.repeat(995)}\u2026`, ''],
    ['monero:', '', '', '', `${MALFORMED}it names no address`],
    [`monero:?tx_amount=1`, '', '', '', `${MALFORMED}it names no address`],
    [`monero:${to}?tx_amount=abc`, '', '', '', `${MALFORMED}its amount is not a number above zero`],
    [`monero:${to}?tx_amount=0x10`, '', '', '', `${MALFORMED}its amount is not a number above zero`],
    [`monero:${to}?tx_amount=1&tx_amount=2`, '', '', '', `${MALFORMED}it gives tx_amount twice`],
    [`monero:${to}?tx_description=%E0%A4%A`, '', '', '', `${MALFORMED}its tx_description is not correctly percent-encoded`],
    [`monero:${to.slice(0, 40)}0OIl`, '', '', '', `${MALFORMED}its address has characters that no address has`],
  ];
  await f.withWallet(env, { rules: [BALANCE, f.always(SEND, {}, { method: 'POST' })] }, async ({ page }) => {
    for (const [text, addr, amt, request, err] of rows) {
      await f.goTo(page, 'Send');
      await page.fill('#s-amt', '');
      await page.fill('#s-addr', text);
      const got = await sendForm(page);
      const name = text.slice(0, 120);
      assert.equal(got.err, err, name);
      assert.equal(got.addr, err ? text : addr, `${name}: the address field`);
      assert.equal(got.amt, amt, `${name}: the amount field`);
      assert.equal(got.request, request, `${name}: shown as plain text`);
      assert.equal(got.requestTags, 0, name);
    }
    assert.deepEqual(await f.requestsTo(env.svc, 'POST', SEND), [], 'nothing sent without a press');
    // The filled form sends on the user's press.
    await f.goTo(page, 'Send');
    await page.fill('#s-addr', `monero:${to}?tx_amount=0.5`);
    await f.press(page, 'Send');
    await page.locator('.pg-title', { hasText: 'Sent!' }).waitFor({ timeout: f.SETTLE_MS });
    const body = await f.sentBody(env.svc, 'POST', SEND);
    assert.deepEqual([body.address, body.amount], [to, '0.5']);
  });
});

test('a link at start opens Send filled in, with a note that it came from a link; nothing is sent; on either host\'s channel', async () => {
  const to = A.mainnet.standard;
  const link = `monero:${to}?tx_amount=1.25&tx_description=Invoice%2042`;
  for (const tokenStore of [true, 'webview2']) {
    await f.withWallet(env, { rules: [BALANCE], pageOptions: { link, tokenStore } }, async ({ page, store }) => {
      await page.locator('#s-link-note').waitFor({ timeout: f.SETTLE_MS });
      assert.deepEqual(await sendForm(page), {
        addr: to, amt: '1.25', request: 'For: Invoice 42', requestTags: 0, err: '', link: FROM_LINK,
      });
      assert.equal(store.link, null, 'taken from the host');
      const reads = store.calls.map((c) => c.op);
      assert.ok(reads.indexOf('link') > reads.indexOf('read'), `asked after the token read: ${reads}`);
      assert.deepEqual(await f.requestsTo(env.svc, 'POST', SEND), []);
    });
  }
});

test('a link while running opens Send filled in; a malformed one fills nothing and says so', async () => {
  const to = A.mainnet.integrated;
  await f.withWallet(env, { rules: [BALANCE] }, async ({ page, store }) => {
    const arrive = async (link) => {
      store.link = link;
      await page.evaluate(() => window.dispatchEvent(new Event('kestran-link')));
      await f.waitUntil(() => store.link === null, 'the link taken');
      await page.locator('#s-link-note').waitFor({ timeout: f.SETTLE_MS });
    };
    await arrive(`monero:${to}?tx_amount=3`);
    assert.deepEqual(await sendForm(page), { addr: to, amt: '3', request: '', requestTags: 0, err: '', link: FROM_LINK });
    // From another page, a hostile link: markup and script stay text, nothing is filled.
    await f.goTo(page, 'History');
    await arrive('monero:<img src=x onerror=alert(1)>?tx_amount=1');
    const got = await sendForm(page);
    assert.equal(got.err, `${MALFORMED}its address has characters that no address has`);
    assert.equal(got.link, 'A link was opened, but it is not a payment request that can be read.');
    assert.equal(await page.locator('#content img').count(), 0);
    // An event with nothing waiting changes nothing.
    await f.goTo(page, 'Wallet');
    await page.evaluate(() => window.dispatchEvent(new Event('kestran-link')));
    await page.waitForFunction(() => storeCalls.size === 0);
    assert.equal(await page.locator('#content .bal-total').count(), 1);
    assert.deepEqual(await f.requestsTo(env.svc, 'POST', SEND), []);
  });
});

test('a link with no wallet open waits for one; creating a wallet drops it with a note', async () => {
  const to = A.mainnet.standard;
  const link = `monero:${to}?tx_amount=0.75`;
  // Restoring a wallet opens it.
  const w = await env.svc.createWallet('password123');
  await f.withPage(env, { link }, async ({ page }) => {
    await page.locator('#link-waiting').waitFor({ timeout: f.SETTLE_MS });
    await f.press(page, 'Restore from Seed');
    await page.fill('#r-seed', w.seed);
    await page.fill('#r-pw', 'password123');
    await f.press(page, 'Restore');
    await page.locator('#s-link-note').waitFor({ timeout: f.SETTLE_MS });
    const got = await sendForm(page);
    assert.deepEqual([got.addr, got.amt, got.link], [to, '0.75', FROM_LINK]);
  });
  // One that arrives on the welcome screen waits there too.
  await f.withWelcome(env, async ({ page, store }) => {
    store.link = link;
    await page.evaluate(() => window.dispatchEvent(new Event('kestran-link')));
    await page.locator('#link-waiting').waitFor({ timeout: f.SETTLE_MS });
    // A new wallet has nothing to pay with: the link is dropped, and said so.
    await f.press(page, 'Create New Wallet');
    await page.fill('#c-pw1', 'password123');
    await page.fill('#c-pw2', 'password123');
    await f.press(page, 'Generate Wallet');
    await page.locator('.seed-grid').waitFor({ timeout: f.SETTLE_MS });
    const { words, nums } = await page.evaluate(() => ({
      words: ClientState.session.seed.split(' '), nums: ClientState.verifyNums,
    }));
    await f.press(page, 'I Saved My Seed →');
    for (const [i, n] of nums.entries()) await page.fill(`#v${i + 1}`, words[n - 1]);
    await f.press(page, 'Open Wallet');
    await page.locator('#content .bal-total').waitFor({ timeout: f.SETTLE_MS });
    assert.match(await f.text(page, '#link-dropped'), /payment link was dropped/);
    assert.equal(await page.evaluate(() => ClientState.paymentLink), null);
    // Said once.
    await f.goTo(page, 'Send');
    await f.goTo(page, 'Wallet');
    assert.equal(await page.locator('#link-dropped').count(), 0);
  });
});
