// Two of the browser edition's figures in one engine, through the engine
// layer of the browser tests (so measured alike in each):
//  - the first game frame, cold (a fresh profile each time): from
//    navigation, and from the start gesture;
//  - CPU of the engine's processes idle on the main menu, music playing
//    (for WebKit, the Xvfb it draws to is given on its own), beside its
//    anchor: a page that only plays one looping sound.
// usage: node bench/web_engine_figures.mjs ENGINE   (chromium, firefox or webkit)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
const here = path.dirname(fileURLToPath(import.meta.url));
const { serve } = await import(path.resolve(here, '../tests/web/harness.mjs'));
const { startEngine, clickGame } = await import(path.resolve(here, '../tests/web/engines.mjs'));

const name = process.argv[2];
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const fmt = (v, d = 0) => Number(v).toFixed(d);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The processes under this one, by /proc: [pid, command name].
function tree() {
  const parent = new Map(), comm = new Map();
  for (const p of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      comm.set(p, stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
      parent.set(p, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch { /* gone */ }
  }
  const out = new Set([String(process.pid)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, pp] of parent) if (out.has(pp) && !out.has(p)) { out.add(p); grew = true; }
  }
  out.delete(String(process.pid));
  return [...out].map((p) => [p, comm.get(p)]);
}
const ticks = (pids) => pids.reduce((n, p) => {
  try { const f = fs.readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' '); return n + Number(f[11]) + Number(f[12]); } catch { return n; }
}, 0);


// The anchor: a page that plays one looping sound through the same kind of
// audio graph and does nothing else, which is what the engine itself needs
// while any tune plays.
const anchorPage = `<!doctype html><html><body style="margin:0">
<canvas id="screen" width="731" height="544" style="background:#000"></canvas>
<script>
addEventListener('pointerdown', () => {
  if (window.ctx) return;
  const ctx = window.ctx = new AudioContext({ latencyHint: 0.046 });
  const buf = ctx.createBuffer(2, ctx.sampleRate * 10, ctx.sampleRate);
  for (let c = 0; c < 2; ++c) { const d = buf.getChannelData(c); for (let i = 0; i < d.length; ++i) d[i] = 0.1 * Math.sin(i * 0.05 * (c + 1)); }
  const s = ctx.createBufferSource(); s.buffer = buf; s.loop = true; s.connect(ctx.destination); s.start();
  ctx.resume().then(() => { document.documentElement.dataset.state = 'playing'; });
});
</script></body></html>`;

// CPU of the engine's processes over three 10 s windows (its Xvfb apart).
async function idle() {
  const all = tree();
  const xvfb = all.filter(([, comm]) => comm === 'Xvfb').map(([p]) => p);
  const browser = all.filter(([, comm]) => comm !== 'Xvfb').map(([p]) => p);
  const windows = [], xwindows = [];
  for (let i = 0; i < 3; ++i) {
    const b0 = ticks(browser), x0 = ticks(xvfb), t0 = Date.now();
    await sleep(10000);
    const secs = (Date.now() - t0) / 1000;
    windows.push((ticks(browser) - b0) / 100 / secs * 100);
    xwindows.push((ticks(xvfb) - x0) / 100 / secs * 100);
  }
  return { windows, xwindows, processes: browser.length, xvfb: xvfb.length > 0 };
}
const said = (m) => `${fmt(median(m.windows), 1)} % (median of three 10 s windows: ${m.windows.map((w) => fmt(w, 1)).join(', ')}; ` +
  `${m.processes} processes)` + (m.xvfb ? `; its Xvfb ${fmt(median(m.xwindows), 1)} %` : '');

const engine = await startEngine(name);
const s = await serve({ rewrite: engine.serverRewrite, pages: { 'anchor.html': anchorPage } });
try {
  const fromNavigation = [], fromGesture = [];
  for (let i = 0; i < 5; ++i) {
    const c = await engine.newContext();
    const page = await c.newPage();
    await page.goto(s.url);
    await page.waitFor(() => document.documentElement.dataset.state === 'ready', null, 60000);
    // The moment of the gesture: its event's own time stamp (the driver's
    // round trips are not counted; the page's handler runs before this one).
    await page.evaluate(() => {
      for (const t of ['pointerdown', 'keydown']) addEventListener(t, (e) => { window.gestureAt ??= e.timeStamp; }, true);
    });
    await clickGame(page, 5, 5);
    await page.waitFor(() => window.valmerio.firstFrameAt, null, 60000);
    const [first, gesture] = await page.evaluate(() => [window.valmerio.firstFrameAt, window.gestureAt]);
    fromNavigation.push(first);
    fromGesture.push(first - gesture);
    await c.close();
  }
  console.log(`${name} ${engine.version}: first game frame, cold cache, localhost (goal <= 1500 ms): ` +
    `${fmt(median(fromGesture))} ms after the gesture, ${fmt(median(fromNavigation))} ms from navigation (medians of 5)`);

  // Idle on the main menu: a first start played in real time, read on by keys.
  const c = await engine.newContext();
  const page = await c.newPage();
  await page.goto(s.url);
  await page.waitFor(() => document.documentElement.dataset.state === 'ready', null, 60000);
  await clickGame(page, 5, 5);
  await page.waitFor(() => document.documentElement.dataset.state === 'running', null, 60000);
  const st = () => page.evaluate(() => window.valmerio.state());
  await page.waitFor(() => window.valmerio.state().selectScreen === 12, null, 60000);
  await page.press('Enter');
  await page.waitFor(() => window.valmerio.state().selectScreen === 23);
  await page.press('Enter');
  await page.waitFor(() => window.valmerio.state().eventNo === 2 && window.valmerio.state().stepNo === 4, null, 60000);
  await page.press('Enter');
  for (let i = 0; i < 200; ++i) {
    const x = await st();
    if (x.tickMode === 3 && x.selectScreen === 3) break;
    if (x.tickMode === 4 && x.visiblePanels.includes('msgbx')) await page.press('Enter');
    await page.waitFor((was) => JSON.stringify(window.valmerio.state()) !== JSON.stringify(was), x);
  }
  await page.waitFor(() => window.valmerio.audio.music.source !== null, null, 30000);
  const audio = await page.evaluate(() => window.valmerio.audio.ctx.state);
  // Settled: the menu's tune decoded and looping, the ones before it let go,
  // and the controller watch let go half a minute after the last key.
  await sleep(35000);
  const game = await idle();
  console.log(`${name}: the browser's processes idle on the main menu, music playing, audio context ${audio} ` +
    `(goal <= 2 % of a core): ${said(game)}`);
  await c.close();

  // The anchor, in a context of its own after the game's has gone.
  const ac = await engine.newContext();
  const anchor = await ac.newPage();
  await anchor.goto(s.url + 'anchor.html');
  await clickGame(anchor, 5, 5);
  await anchor.waitFor(() => document.documentElement.dataset.state === 'playing', null, 30000);
  await sleep(5000);
  console.log(`${name}: the anchor, a page playing one looping sound and nothing else: ${said(await idle())}`);
  await ac.close();
  await c.close();
} finally {
  await s.close();
  await engine.close();
}
