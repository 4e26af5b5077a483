// The browser edition in another engine than Chromium (VALMERIO_ENGINE:
// firefox or webkit; chromium runs it too): the golden walk's frames pixel
// for pixel, the answers kept over a reload, keys, a click and a tile
// click, one tab at a time, a tune decoded and playing on the audio graph,
// and no console error or uncaught exception in any of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serve, readGolden } from './harness.mjs';
import { startEngine, clickGame } from './engines.mjs';
import { goldenWalks, playWalk } from './walk.mjs';

const name = process.env.VALMERIO_ENGINE;
let engine;
const opened = [];
before(async () => { engine = await startEngine(name); });
after(async () => {
  for (const c of opened.reverse()) await c.close().catch(() => {});
  if (engine) await engine.close();
});

// Each test its own server, so its own origin: a fresh storage.
async function server(rewrite) {
  const own = engine.serverRewrite;
  const s = await serve({ rewrite: (rel, data) => (own ? own(rel, rewrite ? rewrite(rel, data) : data) : rewrite ? rewrite(rel, data) : data) });
  opened.push(s);
  return s;
}
async function context() {
  const c = await engine.newContext();
  opened.push(c);
  return c;
}

const pageState = () => document.documentElement.dataset.state;
async function waitState(page, want, timeout = 60000) {
  await page.waitFor((w) => w.includes(document.documentElement.dataset.state), [want].flat(), timeout);
  return page.evaluate(pageState);
}
const st = (page) => page.evaluate(() => window.valmerio.state());
async function noProblems(page) {
  assert.deepEqual(await page.problems(), [], `the page logged errors in ${name}`);
}

async function readyPage(url) {
  const c = await context();
  const page = await c.newPage();
  await page.goto(url);
  assert.equal(await waitState(page, ['ready', 'error', 'already-open']), 'ready');
  return { c, page };
}

test(`${name}: every golden moment is the desktop frame, pixel for pixel`, async () => {
  const golden = readGolden();
  const s = await server();
  const { c, page } = await readyPage(s.url + '?clock=manual');
  await clickGame(page, 10, 10);
  await waitState(page, 'running');
  // The walk of tests/golden/walk.txt, as the headless tests and Chromium play it.
  const walk = goldenWalks().get('golden');
  const got = await playWalk(page, walk);
  // (WebDriver hands an object back with its keys in an order of its own.)
  assert.deepEqual(Object.keys(got).sort(), [...walk.moments].sort(), 'the moments reached');
  for (const moment of walk.moments) assert.equal(got[moment], golden.get(moment), moment);
  await noProblems(page);
  await c.close();
});

test(`${name}: the answers survive a reload; keys, a click and a tile click act`, async () => {
  const s = await server();
  const c = await context();
  let page = await c.newPage();
  await page.goto(s.url);
  await waitState(page, 'ready');
  await clickGame(page, 5, 5);
  await waitState(page, 'running');
  await page.waitFor(() => window.valmerio.state().selectScreen === 12);
  // Keys: down to the second speed class, Enter; on the font page down to
  // the second face, Enter.
  await page.press('ArrowDown');
  await page.waitFor(() => window.valmerio.state().settingsCursor === 1);
  await page.press('Enter');
  await page.waitFor(() => window.valmerio.state().selectScreen === 23);
  await page.press('ArrowDown');
  await page.waitFor(() => window.valmerio.state().settingsCursor === 1);
  await page.press('Enter');
  await page.waitFor(() => window.valmerio.state().eventNo === 1);
  const answered = await st(page);
  assert.equal(answered.cpuClass, 1);
  assert.equal(answered.fontChoice, 1);
  await page.evaluate(() => window.valmerio.storage.settled());
  await noProblems(page);
  // Loaded again in the same profile: no settings screen, the same answers
  // (kept in IndexedDB).
  await page.goto('about:blank');
  await page.goto(s.url);
  await waitState(page, 'ready');
  await page.press('Space');
  await waitState(page, 'running');
  await page.waitFor(() => window.valmerio.state().eventNo === 1);
  const again = await st(page);
  assert.equal(again.cpuClass, 1);
  assert.equal(again.fontChoice, 1);
  // A click reads the title screen on, to the greeting.
  await page.waitFor(() => window.valmerio.state().eventNo === 2 && window.valmerio.state().stepNo === 4, null, 60000);
  await clickGame(page, 365, 272);
  await page.waitFor(() => window.valmerio.state().eventNo === 3, null, 60000);
  // Read the greeting on with clicks until the main menu, each click
  // waiting for the game to move on (a new step, or the menu). Every change
  // of state seen on the way counts, and how many are seen depends on the
  // pace of the driver's polls: the bound is well above the 80 to 100 of a
  // usual run.
  for (let i = 0; i < 400; ++i) {
    const x = await st(page);
    if (x.tickMode === 3 && x.selectScreen === 3) break;
    if (x.tickMode === 4 && x.visiblePanels.includes('msgbx')) {
      await clickGame(page, 365, 272);
      await page.waitFor((was) => {
        const n = window.valmerio.state();
        return n.stepNo !== was.stepNo || n.eventNo !== was.eventNo || n.tickMode !== 4;
      }, x);
    } else {
      await page.waitFor((was) => JSON.stringify(window.valmerio.state()) !== JSON.stringify(was), x);
    }
  }
  assert.equal((await st(page)).selectScreen, 3, 'the main menu after the greeting');
  // A click on a tile chooses it: the submenu (tile 2) opens.
  const tile = await page.evaluate(() => {
    for (let y = 0; y < 544; y += 4) for (let x = 0; x < 731; x += 4) if (window.valmerio.choiceAt(x, y) === 2) return [x + 8, y + 8];
    return null;
  });
  assert.ok(tile, 'no point of the main menu chooses tile 2');
  await clickGame(page, tile[0], tile[1]);
  await page.waitFor(() => window.valmerio.state().selectScreen === 5);
  await noProblems(page);
  await c.close();
});

test(`${name}: a second tab says the game is open in the first and starts nothing`, async () => {
  const s = await server();
  const c = await context();
  const first = await c.newPage();
  await first.goto(s.url);
  await waitState(first, 'ready');
  const second = await c.newPage();
  await second.goto(s.url);
  assert.equal(await waitState(second, ['already-open', 'ready', 'error']), 'already-open');
  assert.match(await second.evaluate(() => document.getElementById('status').textContent), /別のタブ/);
  assert.equal(await second.evaluate(() => !!window.valmerio.module), false);
  await noProblems(first);
  // Closing the first lets the waiting tab load and play.
  await first.close();
  assert.equal(await waitState(second, ['ready', 'error']), 'ready');
  await noProblems(second);
  await c.close();
});

test(`${name}: a tune is decoded and plays on the running audio graph`, async () => {
  const s = await server();
  const { c, page } = await readyPage(s.url);
  await clickGame(page, 5, 5);
  await waitState(page, 'running');
  // The settings screen plays no tune; answered, the title's plays.
  await page.waitFor(() => window.valmerio.state().selectScreen === 12);
  await page.press('Enter');
  await page.waitFor(() => window.valmerio.state().selectScreen === 23);
  await page.press('Enter');
  await page.waitFor(() => window.valmerio.audio.music.source !== null, null, 60000);
  const playing = await page.evaluate(() => {
    const a = window.valmerio.audio, src = a.music.source;
    return { ctx: a.ctx.state, channels: src.buffer.numberOfChannels, seconds: src.buffer.duration, loop: src.loop };
  });
  // Decoded from Ogg Opus into a buffer of the tune's length, and the
  // context running (its clock moves), not merely allowed.
  assert.equal(playing.ctx, 'running');
  assert.ok(playing.channels >= 1 && playing.seconds > 1, JSON.stringify(playing));
  const t0 = await page.evaluate(() => window.valmerio.audio.ctx.currentTime);
  await page.waitFor((t) => window.valmerio.audio.ctx.currentTime > t + 0.2, t0, 10000);
  // Signal on the output.
  await page.waitFor(() => window.valmerio.audio.level() > 0.01, null, 10000);
  await noProblems(page);
  await c.close();
});

test(`${name}: what the page logs wrong is seen by the test`, async () => {
  // Without this the other tests' "no error" would say nothing.
  const s = await server();
  const { c, page } = await readyPage(s.url);
  await page.evaluate(() => { console.error('probe one'); setTimeout(() => { throw new Error('probe two'); }, 0); });
  await page.waitFor(() => true);
  const seen = await (async () => {
    for (const limit = Date.now() + 10000; Date.now() < limit; await new Promise((r) => setTimeout(r, 20))) {
      const p = await page.problems();
      if (p.some((l) => l.includes('probe one')) && p.some((l) => l.includes('probe two'))) return p;
    }
    return page.problems();
  })();
  assert.ok(seen.some((l) => l.startsWith('console: ') && l.includes('probe one')), JSON.stringify(seen));
  assert.ok(seen.some((l) => l.startsWith('page error: ') && l.includes('probe two')), JSON.stringify(seen));
  await c.close();
});
