// What the browser tests share: a static server of the built site on
// 127.0.0.1 (under a sub-path, as a host may put it), the system's
// Chromium driven over its DevTools protocol, and a player that walks the
// game on the page's manual clock the way the desktop's headless player
// does. Every server and browser a test starts is closed on every way out.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

export const site = process.env.VALMERIO_WEB_SITE;
export const goldenFile = process.env.VALMERIO_GOLDEN_FRAMES;
if (!site || !fs.existsSync(path.join(site, 'index.html'))) throw new Error('VALMERIO_WEB_SITE names no built site');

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
    const answer = () => fs.readFile(file, (e, data) => {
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
export async function openPage(context, url, viewport = { width: 731, height: 544 }) {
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
  await page.waitForFunction(() => window.valmerio.state().selectScreen === 12);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.valmerio.state().selectScreen === 23);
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

// The player of the desktop's golden-frame walk, in the page, on its
// manual clock: the same presses at the same virtual times.
export const player = `
  const v = window.valmerio;
  const P = {
    s: () => v.state(),
    until(done, maxMs = 300000) {
      const limit = v.now() + maxMs;
      while (!done(P.s())) { if (v.now() > limit) return false; v.advance(10); }
      return true;
    },
    tap(vk) {
      v.key(true, vk);
      const before = v.ticks();
      while (v.ticks() === before) v.advance(1);
      v.key(false, vk);
    },
    press(vk) { P.tap(vk); v.advance(60); },
    readUntil(done, maxPresses = 200) {
      for (let i = 0; i < maxPresses; ++i) { if (done(P.s())) return true; P.tap(13); v.advance(100); }
      return done(P.s());
    },
    on: (s, screen) => s.tickMode === 3 && s.selectScreen === screen,
    mainMenu: (s) => P.on(s, 3), submenu: (s) => P.on(s, 5), collection: (s) => P.on(s, 4),
    chooseMenuTile(t) { for (let i = 0; i < 3; ++i) P.press(37); for (let i = 0; i < t; ++i) P.press(39); P.press(13); },
    chooseCell(r, c) { for (let i = 0; i < r; ++i) P.press(40); for (let i = 0; i < c; ++i) P.press(39); P.press(13); },
    take(name, at, out) {
      if (!P.until(at, 200000)) throw new Error('never reached ' + name);
      v.advance(500);
      out[name] = v.frameHash();
    },
  };
`;
