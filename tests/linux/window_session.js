'use strict';
// The set-up that every test of the real window shares, as harness.js is for
// the browser tests: one private Xvfb display (from tests/start_xvfb.sh) for
// the whole file, temporary home folders, private session buses and keyrings
// in them, and, when asked, the development wallet service on the port that
// the page's API base names. Everything it starts it also ends, in reverse
// order, and the homes are removed last.
//
// In a node:test file:   const session = useWindowSession({ service: true });
// In a plain script:     const session = await startWindowSession(); ...; await session.stop();

const { before, after } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./host_driver.js');

const SCREENSHOTS = path.join(h.BUILD_DIR, 'screenshots');

/** The page settings of the build under test (its API base, whether the page is private). */
function pageSettings() {
  return JSON.parse(fs.readFileSync(path.join(h.BUILD_DIR, 'page-settings.json'), 'utf8'));
}

/**
 * Starts a session; resolves with:
 *   display           the private Xvfb display, such as ":21"
 *   home              a temporary home folder (more with newHome)
 *   settings          the page settings, when `service` asked for them
 *   service           the development wallet service, or null
 *   newHome(prefix)   another temporary home, removed at the end
 *   open(t, options)  h.openWindow on this display, in `home` unless the
 *                     options name another; with a test context `t`, the
 *                     program is killed when that test ends, whatever state
 *                     the test left it in
 *   sessionBus(t, home)  a private session bus without services (no
 *                     keyring), in `home` or the session's home
 *   keyringSession(t, home)  a private bus with an unlocked keyring whose
 *                     reads can be refused (h.startKeyringSession)
 *                     Both are stopped when test `t` ends (or, without one,
 *                     with the session).
 *   screenshot(run, name) a picture of the run's window in the build's
 *                     screenshots folder; resolves to its file name
 *   stop()            ends all of it
 * `service` is false, true, or the development service's own options
 * ({ devControls: true }).
 */
async function startWindowSession({ homePrefix = 'kestran-host-', service = false } = {}) {
  const homes = [];
  const stops = [];  // run in reverse order by stop()
  const newHome = (prefix = homePrefix) => {
    const home = h.tempHome(prefix);
    homes.push(home);
    return home;
  };
  // `started` (a bus, a keyring) is stopped when test `t` ends, or with the session.
  const ended = async (t, started) => {
    const helper = await started;
    if (t) t.after(() => helper.stop());
    else stops.push(() => helper.stop());
    return helper;
  };
  const session = {
    display: null,
    home: null,
    settings: null,
    service: null,
    newHome,
    async open(t, options = {}) {
      const run = await h.openWindow({ display: session.display, home: session.home, ...options });
      if (t) t.after(() => run.kill());
      return run;
    },
    sessionBus: (t, home = session.home) => ended(t, h.startSessionBus(home)),
    keyringSession: (t, home = session.home) => ended(t, h.startKeyringSession(home)),
    screenshot(run, name) {
      fs.mkdirSync(SCREENSHOTS, { recursive: true });
      const file = path.join(SCREENSHOTS, name);
      h.x('import', ['-window', run.window, file], session.display);
      return file;
    },
    async stop() {
      while (stops.length) await stops.pop()();
      for (const home of homes.splice(0)) fs.rmSync(home, { recursive: true, force: true });
    },
  };
  try {
    const xvfb = await h.startXvfb();
    stops.push(() => xvfb.stop());
    session.display = xvfb.display;
    session.home = newHome();
    if (service) {
      const { startDevService } = require('../../devservice/server.js');
      session.settings = pageSettings();
      session.service = await startDevService({ ...(service === true ? {} : service),
        port: Number(new URL(session.settings.apiBase).port) });
      stops.push(() => session.service.close());
    }
  } catch (e) {
    await session.stop();
    throw e;
  }
  return session;
}

/**
 * A session for the node:test file that calls it: started before its first
 * test and stopped after its last. The object it returns is filled in when
 * the session has started.
 */
function useWindowSession(options) {
  const session = {};
  before(async () => Object.assign(session, await startWindowSession(options)));
  after(() => session.stop?.());
  return session;
}

module.exports = { startWindowSession, useWindowSession, pageSettings };
