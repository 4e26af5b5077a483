// The browser engines the browser edition is tried in, behind one small
// page API, so that a test reads the same in each:
//   chromium  the system's Chromium over its DevTools protocol (playwright-core)
//   firefox   Debian's Firefox ESR over WebDriver BiDi (puppeteer-core, headless)
//   webkit    WebKitGTK's MiniBrowser over WebDriver (WebKitWebDriver, under
//             an Xvfb of the engine's own)
// Each browser is found on PATH, or named by a setting (VALMERIO_CHROMIUM,
// VALMERIO_FIREFOX, VALMERIO_WEBKIT_DRIVER).
//
//   const engine = await startEngine(name);
//   const context = await engine.newContext();   // a fresh profile
//   const page = await context.newPage();
//   await page.goto(url); await page.evaluate(fn or expression, arg);
//   await page.waitFor(fn, arg, timeoutMs); await page.press('Enter');
//   await page.click(x, y);                      // CSS pixels of the viewport
//   page.problems()                              // console errors, uncaught exceptions
//   await context.close(); await engine.close();
// engine.close() ends every process the engine started, whatever state it
// is in; a test calls it on every way out (node:test's after()).
import net from 'node:net';
import { spawn, execFileSync } from 'node:child_process';
import { chromiumPath } from './harness.mjs';

export const engineNames = ['chromium', 'firefox', 'webkit'];

function onPath(setting, names) {
  if (process.env[setting]) return process.env[setting];
  for (const name of names) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { /* next */ }
  }
  throw new Error(`none of ${names.join(', ')} on PATH (set ${setting})`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A function or an expression, with one argument, as the text of an
// expression that WebDriver and the DevTools protocol alike can run.
function callText(fn, arg) {
  if (typeof fn === 'string') return `(${fn})`;
  return `(${fn.toString()})(${JSON.stringify(arg ?? null)})`;
}

// Polls a condition of the page until it holds; the page's own error,
// or the last state seen on a timeout, is the message.
async function poll(check, timeout, what) {
  const limit = Date.now() + timeout;
  for (let wait = 5; ; wait = Math.min(wait * 2, 100)) {
    const v = await check();
    if (v) return v;
    if (Date.now() > limit) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await sleep(wait);
  }
}

// Key names as the tests use them (those of the DOM's KeyboardEvent.key).
const webdriverKeys = { Enter: '\uE007', Space: ' ', ArrowDown: '\uE015', ArrowUp: '\uE013',
  ArrowLeft: '\uE012', ArrowRight: '\uE014', Escape: '\uE00C', Shift: '\uE008' };

// What a page of Chromium or Firefox (Playwright's and Puppeteer's pages
// alike) logs as a problem: console errors and uncaught errors.
function problemsOf(page) {
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  return problems;
}

// ---------------------------------------------------------------- Chromium
async function startChromium() {
  const { launch } = await import('./harness.mjs');
  const browser = await launch();
  return {
    name: 'chromium',
    version: browser.version(),
    async newContext(viewport = { width: 731, height: 544 }) {
      const context = await browser.newContext({ viewport });
      return {
        async newPage() {
          const page = await context.newPage();
          const problems = problemsOf(page);
          return {
            goto: (url) => page.goto(url),
            evaluate: (fn, arg) => page.evaluate(callText(fn, arg)),
            waitFor: (fn, arg, timeout = 30000) => page.waitForFunction(callText(fn, arg), null, { timeout }),
            press: (key) => page.keyboard.press(key),
            click: (x, y) => page.mouse.click(x, y),
            problems: async () => problems,
            close: () => page.close(),
          };
        },
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// ---------------------------------------------------------------- Firefox
// Without a sound device Firefox keeps every AudioContext suspended (its
// currentTime stays 0) whatever the autoplay policy says; it is given its
// own stand-in device (the mock audio backend of its test builds' prefs),
// so that the audio graph runs as on a machine with a sound card. Given a
// sound server (PULSE_SERVER, as the benchmarks start one) it plays there.
async function startFirefox() {
  const { default: puppeteer } = await import('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: onPath('VALMERIO_FIREFOX', ['firefox-esr', 'firefox']),
    headless: true,
    protocolTimeout: 600000,
    timeout: 60000,
    extraPrefsFirefox: { 'media.cubeb.force_mock_context': !process.env.PULSE_SERVER, 'media.autoplay.default': 0 },
  });
  return {
    name: 'firefox',
    version: await browser.version(),
    async newContext(viewport = { width: 731, height: 544 }) {
      const context = await browser.createBrowserContext();
      return {
        async newPage() {
          const page = await context.newPage();
          await page.setViewport(viewport);
          const problems = problemsOf(page);
          return {
            goto: (url) => page.goto(url),
            evaluate: (fn, arg) => page.evaluate(callText(fn, arg)),
            waitFor: (fn, arg, timeout = 30000) =>
              page.waitForFunction(callText(fn, arg), { timeout, polling: 'raf' }),
            press: (key) => page.keyboard.press(key === 'Space' ? ' ' : key),
            click: (x, y) => page.mouse.click(x, y),
            problems: async () => problems,
            close: () => page.close(),
          };
        },
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// ---------------------------------------------------------------- WebKit
// What the page logs, recorded by the page itself: WebDriver has no
// console events. The server puts this first in index.html's head (see
// webkitRecorder), before any of the site's scripts.
export const recorder = `<script>(() => {
  const p = window.__problems = [];
  const text = (a) => a.map((x) => (x instanceof Error ? x.message : String(x))).join(' ');
  const error = console.error.bind(console);
  console.error = (...a) => { p.push('console: ' + text(a)); error(...a); };
  addEventListener('error', (e) => p.push('page error: ' + (e.message || (e.target && e.target.src) || 'a resource failed')), true);
  addEventListener('unhandledrejection', (e) => p.push('page error: ' + text([e.reason])));
})();</script>`;
export function webkitRecorder(rel, data) {
  if (rel !== 'index.html') return data;
  return Buffer.from(data.toString().replace('<head>', '<head>' + recorder));
}

// The process groups this module started (WebKitWebDriver with its
// browser, Xvfb): ended when node ends, by its own close or by a signal
// (a test runner's timeout), so that none outlives the test.
const groups = new Set();
const endGroups = (signal) => { for (const pid of groups) { try { process.kill(-pid, signal); } catch { /* gone */ } } };
process.on('exit', () => endGroups('SIGKILL'));
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => { endGroups('SIGKILL'); process.exit(128 + ({ SIGINT: 2, SIGTERM: 15, SIGHUP: 1 })[signal]); });
}

const freePort = () => new Promise((resolve, reject) => {
  const s = net.createServer();
  s.on('error', reject);
  s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
});

// A process of its own process group, so that it ends with all it started.
function own(command, args, env) {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  groups.add(child.pid);
  let err = '';
  child.stderr.on('data', (d) => { err = (err + d).slice(-4000); });
  const exited = new Promise((resolve) => child.on('exit', resolve)).finally(() => groups.delete(child.pid));
  return {
    child, exited, stderr: () => err,
    async end() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone */ }
      const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } }, 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}

async function startXvfb() {
  // -displayfd: Xvfb picks a free display and writes its number.
  const child = spawn(onPath('VALMERIO_XVFB', ['Xvfb']), ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { detached: true, stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  groups.add(child.pid);
  const exited = new Promise((resolve) => child.on('exit', resolve)).finally(() => groups.delete(child.pid));
  const display = await new Promise((resolve, reject) => {
    let out = '';
    child.stdio[3].on('data', (d) => { out += d; if (out.includes('\n')) resolve(':' + out.trim()); });
    child.on('exit', (code) => reject(new Error('Xvfb ended at start: ' + code)));
    setTimeout(() => reject(new Error('Xvfb gave no display in 30 s')), 30000).unref();
  });
  return {
    display,
    async end() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone */ }
      await exited;
    },
  };
}

async function startWebKit() {
  const ended = [];
  const endAll = async () => { while (ended.length) await ended.pop()(); };
  try {
    const xvfb = await startXvfb();
    ended.push(() => xvfb.end());
    const port = await freePort();
    const driver = own(onPath('VALMERIO_WEBKIT_DRIVER', ['WebKitWebDriver']), [`--port=${port}`, '--host=127.0.0.1'],
      { ...process.env, DISPLAY: xvfb.display, WAYLAND_DISPLAY: '' });
    ended.push(() => driver.end());
    const base = `http://127.0.0.1:${port}`;
    const call = async (method, path, body) => {
      const r = await fetch(base + path, { method, headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body) });
      const j = await r.json();
      if (j.value && j.value.error) throw new Error(`WebDriver ${path}: ${j.value.error}: ${j.value.message}`);
      return j.value;
    };
    await poll(() => fetch(base + '/status').then((r) => r.ok, () => false), 30000, 'WebKitWebDriver: ' + driver.stderr());
    let session = null, version = '';
    const engine = {
      name: 'webkit',
      serverRewrite: webkitRecorder,
      // A session is a browser of its own, with a fresh profile: one at a time.
      async newContext(viewport = { width: 731, height: 544 }) {
        if (session) await call('DELETE', `/session/${session}`).catch(() => {});
        session = null;
        const made = await call('POST', '/session', { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { args: ['--automation'] } } } });
        session = made.sessionId;
        version = made.capabilities.browserVersion;
        const s = `/session/${session}`;
        await call('POST', s + '/timeouts', { script: 600000, pageLoad: 60000 });
        // The window as large as the viewport wanted, less what the window draws around it.
        await call('POST', s + '/window/rect', { width: viewport.width, height: viewport.height });
        const inner = await call('POST', s + '/execute/sync', { script: 'return [innerWidth, innerHeight]', args: [] });
        await call('POST', s + '/window/rect', { width: 2 * viewport.width - inner[0], height: 2 * viewport.height - inner[1] });
        let current = await call('GET', s + '/window');
        let first = current;
        const on = async (handle) => { if (current !== handle) { await call('POST', s + '/window', { handle }); current = handle; } };
        const pages = [];
        return {
          async newPage() {
            let handle;
            if (first) { handle = first; first = null; } else handle = (await call('POST', s + '/window/new', { type: 'tab' })).handle;
            const run = async (fn, arg) => {
              await on(handle);
              return call('POST', s + '/execute/sync', { script: `return ${callText(fn, arg)};`, args: [] });
            };
            // A promise returned is waited for, as page.evaluate does.
            const evaluate = async (fn, arg) => {
              await on(handle);
              return call('POST', s + '/execute/async', {
                script: `const done = arguments[0];
                  try { Promise.resolve(${callText(fn, arg)}).then((v) => done({ v }), (e) => done({ e: String(e && e.message || e) })); }
                  catch (e) { done({ e: String(e && e.message || e) }); }`,
                args: [],
              }).then((r) => { if (r.e !== undefined) throw new Error(r.e); return r.v; });
            };
            const actions = async (list) => {
              await on(handle);
              await call('POST', s + '/actions', { actions: list });
              await call('DELETE', s + '/actions');
            };
            const page = {
              goto: async (url) => { await on(handle); await call('POST', s + '/url', { url }); },
              evaluate,
              waitFor: (fn, arg, timeout = 30000) => poll(() => run(fn, arg), timeout, callText(fn, arg).slice(0, 200)),
              press: (key) => actions([{ type: 'key', id: 'keyboard', actions: [
                { type: 'keyDown', value: webdriverKeys[key] ?? key }, { type: 'keyUp', value: webdriverKeys[key] ?? key }] }]),
              click: (x, y) => actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
                { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) },
                { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }]),
              problems: () => run(() => window.__problems || ['no recorder in the page']),
              async close() {
                await on(handle);
                await call('DELETE', s + '/window');
                current = null;
                pages.splice(pages.indexOf(page), 1);
              },
            };
            pages.push(page);
            return page;
          },
          async close() {
            if (session !== made.sessionId) return;
            await call('DELETE', s).catch(() => {});
            session = null;
          },
        };
      },
      get version() { return version; },
      async close() {
        if (session) await call('DELETE', `/session/${session}`).catch(() => {});
        session = null;
        await endAll();
      },
    };
    return engine;
  } catch (e) {
    await endAll();
    throw e;
  }
}

// A click at a point of the game's picture (731×544), on a page of any engine.
export async function clickGame(page, x, y) {
  const [px, py] = await page.evaluate(([gx, gy]) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + (gx + 0.5) * r.width / 731, r.top + (gy + 0.5) * r.height / 544];
  }, [x, y]);
  await page.click(px, py);
}

export async function startEngine(name) {
  switch (name) {
    case 'chromium': return startChromium();
    case 'firefox': return startFirefox();
    case 'webkit': return startWebKit();
    default: throw new Error(`no engine '${name}' (${engineNames.join(', ')})`);
  }
}
