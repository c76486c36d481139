// @ts-check
'use strict';
// One local chain for every test that needs real Monero: its first blocks are
// made once per build folder (the service's first start, then a clean stop),
// and each test runs its own kestran-service on a copy of that state folder,
// on its own ports, so tests run beside each other and none pays for the
// first blocks again.
//
// As a program (the CTest fixture): node local_chain.js prepares the folder
// named by KESTRAN_TEST_CHAIN (default build/test-chain) unless it is ready.

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const BUILD = process.env.KESTRAN_BUILD_DIR || path.join(__dirname, '..', '..', 'build');
const PROGRAM = process.env.KESTRAN_SERVICE || path.join(BUILD, 'kestran-service');
const CHAIN = process.env.KESTRAN_TEST_CHAIN || path.join(BUILD, 'test-chain');
const READY = 'prepared';  // written last: the folder is whole, made by this program
const FIRST_START_MS = 15 * 60 * 1000;  // the chain's first blocks on a busy machine
const START_MS = 5 * 60 * 1000;         // a later start: daemon and funding wallet
const STOP_MS = 90 * 1000;
// The tests' wallets are made in quick succession from one client.
const TEST_FLAGS = ['--block-interval', '1', '--create-limit', '1000'];

/**
 * A running kestran-service.
 * @typedef {{ base: string, child: import('node:child_process').ChildProcess,
 *   output: () => string, stop: () => Promise<number | null> }} Service
 */

/**
 * Starts kestran-service on `state`; resolves once it listens.
 * @param {string} state
 * @param {{ listen?: string, flags?: string[], timeoutMs?: number, testFlags?: boolean,
 *   onOutput?: (text: string) => void }} [options]
 * @returns {Promise<Service>}
 */
function startService(state, { listen = '127.0.0.1:0', flags = [], timeoutMs = START_MS, testFlags = true, onOutput } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(PROGRAM,
      ['--state', state, '--listen', listen, ...(testFlags ? TEST_FLAGS : []), ...flags],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    let settled = false;
    const stop = () => stopChild(child);
    const fail = (/** @type {string} */ why) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      stop().then(() => reject(new Error(`kestran-service ${why}:\n${output}`)));
    };
    const timer = setTimeout(() => fail(`did not listen within ${timeoutMs} ms`), timeoutMs);
    const onData = (/** @type {Buffer} */ chunk) => {
      output += chunk.toString();
      if (onOutput) onOutput(chunk.toString());
      const m = /listening on (https?:\/\/[\d.]+:\d+)/.exec(output);
      if (m && !settled) {
        settled = true;
        clearTimeout(timer);
        resolve({ base: m[1], child, output: () => output, stop });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('error', (e) => fail(`could not start: ${e.message}`));
    child.on('exit', (code) => fail(`exited (${code})`));
  });
}

/**
 * SIGTERM, then SIGKILL if the service does not end in time; resolves with its exit code.
 * @param {import('node:child_process').ChildProcess} child
 * @returns {Promise<number | null>}
 */
async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return child.exitCode;
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), STOP_MS);
  const code = /** @type {number | null} */ (await exited);
  clearTimeout(timer);
  return code;
}

/**
 * Makes the shared chain unless it is ready: a first start of the service in
 * a folder of its own, a clean stop, then the folder moved into place.
 * Returns the first start's duration in ms, or 0 when it was ready.
 */
async function prepareChain(log = (/** @type {string} */ _line) => {}) {
  // Made again when the program has changed since: its first start is then a new one to check.
  const program = fs.statSync(PROGRAM);
  const stamp = `${program.size} ${program.mtimeMs}\n`;
  const ready = path.join(CHAIN, READY);
  if (fs.existsSync(ready) && fs.readFileSync(ready, 'utf8') === stamp) return 0;
  const partial = fs.mkdtempSync(`${CHAIN}.partial-`);
  const started = Date.now();
  const service = await startService(partial, { timeoutMs: FIRST_START_MS, onOutput: log });
  const firstStart = Date.now() - started;
  // The first start reports its progress on the way (a test of its own).
  if (!/first/i.test(service.output())) {
    await service.stop();
    throw new Error(`the first start reported no progress:\n${service.output()}`);
  }
  const code = await service.stop();
  if (code !== 0) throw new Error(`kestran-service stopped with ${code}:\n${service.output()}`);
  fs.writeFileSync(path.join(partial, READY), stamp);
  fs.rmSync(CHAIN, { recursive: true, force: true });
  fs.renameSync(partial, CHAIN);
  return firstStart;
}

/**
 * A private copy of the shared chain in a new temporary folder (prepared
 * first when it is not); the caller removes it.
 */
async function copyChain() {
  await prepareChain();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestran-chain-'));
  const state = path.join(dir, 'state');
  execFileSync('cp', ['-a', CHAIN, state], { timeout: 5 * 60 * 1000 });
  return { dir, state, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

module.exports = { startService, copyChain, prepareChain, PROGRAM };

if (require.main === module) {
  prepareChain((text) => process.stdout.write(text)).then(
    (ms) => console.log(ms ? `first start of the local chain: ${(ms / 1000).toFixed(1)} s`
      : `the local chain in ${CHAIN} is ready`),
    (e) => {
      console.error(e.message);
      process.exitCode = 1;
    });
}
