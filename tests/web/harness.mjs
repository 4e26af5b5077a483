// What the browser tests share: a static server of the built site on
// 127.0.0.1 (under a sub-path, as a host may put it), the system's
// Chromium driven over its DevTools protocol, and the game's numbers by
// name as the site's page has them. Every server and browser a test starts
// is closed on every way out.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import { before, after } from 'node:test';

export const site = process.env.VALMERIO_WEB_SITE;
export const goldenFile = process.env.VALMERIO_GOLDEN_FRAMES;
if (!site || !fs.existsSync(path.join(site, 'index.html'))) throw new Error('VALMERIO_WEB_SITE names no built site');

// The site's names.js (written from the game's own lists), the script the
// page itself runs: valmerioNames.
function siteNames() {
  const script = /<script src="(names-[0-9a-f]+\.js)"/.exec(fs.readFileSync(path.join(site, 'index.html'), 'utf8'));
  if (!script) throw new Error('the site\'s index.html loads no names script');
  const context = {};
  vm.runInNewContext(fs.readFileSync(path.join(site, script[1]), 'utf8'), context);
  return context.valmerioNames;
}
export const names = siteNames();
const { picture } = names;

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png', '.gz': 'application/gzip',
  '.opus': 'audio/ogg', '.m4a': 'audio/mp4', '.webmanifest': 'application/manifest+json' };

// options.rewrite(urlPath, bytes) may change a file; options.missing lists
// files answered with 404.
export async function serve(options = {}) {
  const prefix = options.prefix ?? '/games/valmerio/';
  const root = path.resolve(site) + path.sep;
  let bytesSent = 0;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (!url.pathname.startsWith(prefix)) { res.writeHead(404); res.end(); return; }
    let rel;
    try { rel = decodeURIComponent(url.pathname.slice(prefix.length)) || 'index.html'; } catch {
      res.writeHead(400); res.end(); return;
    }
    const file = path.resolve(root, rel);
    if (!file.startsWith(root) || (options.missing || []).some((m) => rel.startsWith(m))) {
      res.writeHead(404); res.end(); return;
    }
    // options.delay(rel) may hold a file back until a promise it gives settles.
    const wait = (options.delay && options.delay(rel)) || null;
    // options.pages: pages of the caller's own, by name, beside the site's.
    const own = options.pages && Object.hasOwn(options.pages, rel) ? Buffer.from(options.pages[rel]) : null;
    const read = (done) => (own ? done(null, own) : fs.readFile(file, done));
    const answer = () => read((e, data) => {
      if (e) { res.writeHead(404); res.end(); return; }
      if (options.rewrite) data = options.rewrite(rel, data);
      bytesSent += data.length;
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store' });
      res.end(data);
    });
    if (wait) wait.then(answer, answer); else answer();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}${prefix}`,
    bytesSent: () => bytesSent,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}

export function chromiumPath() {
  if (process.env.VALMERIO_CHROMIUM) return process.env.VALMERIO_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { /* next */ }
  }
  throw new Error('no Chromium on PATH (set VALMERIO_CHROMIUM)');
}

export async function launch() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  return chromium.launch({ executablePath: chromiumPath(), args, timeout: 60000 });
}

// A page that records what went wrong in it: console errors and uncaught exceptions.
export async function openPage(context, url, viewport = { width: picture.width, height: picture.height }) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  page.problems = [];
  page.on('console', (m) => { if (m.type() === 'error') page.problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => page.problems.push('page error: ' + e.message));
  if (url) await page.goto(url);
  return page;
}

export const state = (page) => page.evaluate(() => document.documentElement.dataset.state);
export async function waitState(page, want, timeout = 30000) {
  await page.waitForFunction((w) => w.includes(document.documentElement.dataset.state), [want].flat(), { timeout });
  return state(page);
}

// A first start's settings screen answered with Enter on both pages, by keys.
export async function answerSettings(page) {
  await page.waitForFunction(() => window.valmerio.state().selectScreen === valmerioNames.screen.SettingsSpeed);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.valmerio.state().selectScreen === valmerioNames.screen.SettingsFont);
  await page.keyboard.press('Enter');
}

export function readGolden() {
  const out = new Map();
  for (const line of fs.readFileSync(goldenFile, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [name, hash] = line.trim().split(/\s+/);
    out.set(name, hash);
  }
  return out;
}

// A test file's Chromium and the servers its tests start, all ended after
// its last test however it went: session.browser, session.server(options).
export function chromiumSession() {
  const session = { browser: null, opened: [] };
  before(async () => { session.browser = await launch(); });
  after(async () => {
    for (const s of session.opened) await s.close();
    if (session.browser) await session.browser.close();
  });
  session.server = async (options) => {
    const s = await serve(options);
    session.opened.push(s);
    return s;
  };
  return session;
}
