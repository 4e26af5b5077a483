// The browser edition at the edges: the picture on every screen (whole
// scales, else sharp-bilinear; a phone held upright), the words the picture
// shows in a live region for a screen reader, music where Ogg Opus does not
// decode (AAC), sound that stays off, every site file that cannot load
// named in the game's words, the start prompt before the game folder, and
// offline play from the service worker's keep (a new version on the next
// visit, a game in progress unbroken).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { openPage, waitState, answerSettings, chromiumSession } from './harness.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const session = chromiumSession();
const server = session.server;
const noProblems = (page) => assert.deepEqual(page.problems, [], 'the page logged errors');

test('the picture fits every screen: whole scales while they fill most of it, else sharp-bilinear', async () => {
  const s = await server();
  // [width, height, device pixel ratio, whole scale or null, prescale]
  const cases = [
    [731, 544, 1, 1, 1], [1500, 1100, 1, 2, 1], [3840, 2160, 2, 7, 1],
    [1461, 1087, 1, null, 2], [1280, 720, 1, null, 2], [1366, 768, 1, null, 2],
    [640, 360, 3, null, 2], [360, 640, 3, null, 2], [600, 400, 1, null, 1],
  ];
  for (const [w, h, dpr, whole, k] of cases) {
    const context = await session.browser.newContext({ viewport: { width: w, height: h }, deviceScaleFactor: dpr, hasTouch: dpr > 1 });
    const page = await openPage(context, s.url + '?clock=manual', { width: w, height: h });
    await waitState(page, 'ready');
    await page.mouse.click(2, 2);
    await waitState(page, 'running');
    await page.evaluate(() => window.valmerio.advance(3000));
    const got = await page.evaluate(() => {
      const c = document.getElementById('screen'), r = c.getBoundingClientRect();
      return { scale: window.valmerio.scale, k: window.valmerio.prescale, r: [r.x, r.y, r.width, r.height],
        backing: [c.width, c.height], rendering: getComputedStyle(c).imageRendering };
    });
    const label = `${w}x${h}@${dpr}`;
    const room = Math.min(w * dpr / 731, h * dpr / 544);
    if (whole) {
      assert.equal(got.scale, whole, label);
      assert.equal(got.rendering, 'pixelated', label);
    } else {
      assert.ok(Math.abs(got.scale - room) < 1e-9, `${label}: scale ${got.scale}, room ${room}`);
      assert.equal(got.rendering, 'auto', label);
    }
    assert.equal(got.k, k, label);
    assert.deepEqual(got.backing, [731 * k, 544 * k], label);
    // The whole picture inside the window, centred.
    assert.ok(got.r[0] >= -0.5 && got.r[1] >= -0.5 && got.r[0] + got.r[2] <= w + 0.5 && got.r[1] + got.r[3] <= h + 0.5, label);
    if (w === 360) assert.ok(got.r[2] >= 0.98 * 360, `${label}: the picture takes ${got.r[2]} of 360`);
    if (k > 1) {
      // Enlarged by a whole number: each picture pixel a k x k square.
      const whole = await page.evaluate((kk) => {
        const c = document.getElementById('screen').getContext('2d');
        const d = c.getImageData(0, 0, 731 * kk, 544 * kk).data, row = 731 * kk * 4;
        for (let y = 0; y < 544 * kk; y += 7) for (let x = 0; x < 731 * kk; x += 5) {
          const bx = x - (x % kk), by = y - (y % kk);
          for (let ch = 0; ch < 3; ++ch) if (d[y * row + x * 4 + ch] !== d[by * row + bx * 4 + ch]) return [x, y];
        }
        return null;
      }, k);
      assert.equal(whole, null, `${label}: a picture pixel is not one square`);
    }
    if (h > w) assert.match(await page.evaluate(() => window.valmerio.notices().join()), /横向き/, label);
    noProblems(page);
    await context.close();
  }
});

test('on a phone held upright a tap on a choice chooses it, and turning the phone drops the hint', async () => {
  const s = await server();
  const context = await session.browser.newContext({ viewport: { width: 360, height: 640 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  const page = await openPage(context, s.url, { width: 360, height: 640 });
  await waitState(page, 'ready');
  await page.touchscreen.tap(180, 320);
  await waitState(page, 'running');
  await page.waitForFunction(() => window.valmerio.state().selectScreen === 12);
  // The third row of the settings panel, found through the game's own map of its choices.
  const at = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    for (let y = 0; y < 544; y += 2) for (let x = 0; x < 731; x += 2)
      if (window.valmerio.choiceAt(x, y) === 2) return [r.x + (x + 8) * r.width / 731, r.y + (y + 8) * r.height / 544];
    return null;
  });
  assert.ok(at);
  await page.touchscreen.tap(at[0], at[1]);
  await page.waitForFunction(() => window.valmerio.state().selectScreen === 23, null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.valmerio.state().cpuClass), 2);
  assert.match(await page.evaluate(() => window.valmerio.notices().join()), /横向き/);
  await page.setViewportSize({ width: 640, height: 360 });
  await page.waitForFunction(() => !window.valmerio.notices().join().includes('横向き'));
  noProblems(page);
  await context.close();
});

// A scenario text as a reader hears it: no codes, "#" a line break, "＠" the quote mark.
function plain(text) {
  return text.replace(/[ＣｃC](?=\d)\d|[ＳｓＶｖ].{4}|[Ｑｑ]/gu, '').replace(/[ 　]+/gu, ' ').split('#')
    .map((l) => l.trim()).filter((l, i, all) => l || i < all.length - 1).join('\n').replace(/＠/g, '”').trim();
}
function scenarioRows() {
  const rows = new Map();
  for (const line of fs.readFileSync(path.join(source, 'game/data/scenario.tsv'), 'utf8').split('\n')) {
    const [column, row, ...text] = line.split('\t');
    if (!line.startsWith(';') && text.length) rows.set(column + ' ' + row, text.join('\t'));
  }
  return rows;
}

test('a screen reader hears the message, the settings question and the choice under the cursor', async () => {
  const s = await server();
  const context = await session.browser.newContext();
  const page = await openPage(context, s.url + '?clock=manual');
  await waitState(page, 'ready');
  await page.evaluate(() => { window.valmerio.traced = []; window.valmerio.trace = (l) => window.valmerio.traced.push(l); });
  await page.keyboard.press('Enter');
  await waitState(page, 'running');
  const region = await page.evaluate(() => {
    const w = document.getElementById('words'), r = w.getBoundingClientRect();
    return { live: w.getAttribute('aria-live'), described: document.getElementById('screen').getAttribute('aria-describedby'), size: r.width * r.height };
  });
  assert.deepEqual([region.live, region.described], ['polite', 'words']);
  assert.ok(region.size <= 1, 'the live region is seen');
  const words = () => page.evaluate(() => document.getElementById('words').textContent);
  await page.evaluate(() => window.valmerio.advance(2000));
  assert.equal(await words(), 'ゲームの前の設定を行います。\nあなたのマシンのCPUの速度に応じて\n↑↓キーで選択肢を選んで\nリターンキーを押してください。\n▶ 167MHz～500MHz');
  await page.evaluate(() => { window.valmerio.key(true, 40); window.valmerio.advance(100); window.valmerio.key(false, 40); window.valmerio.advance(100); });
  assert.match(await words(), /\n▶ 500MHz～1．5GHz$/);
  // Through the opening to the greeting: each message as the scenario holds it.
  const rows = scenarioRows();
  const heard = await page.evaluate(() => {
    const v = window.valmerio, out = [];
    const tap = () => { v.key(true, 13); v.advance(60); v.key(false, 13); v.advance(200); };
    tap();
    for (let i = 0; i < 200 && !(v.state().eventNo === 2 && v.state().stepNo === 4); ++i) v.advance(100);
    v.advance(500);
    for (let i = 0; i < 12; ++i) {
      tap();
      for (let j = 0; j < 40; ++j) v.advance(50);
      const m = v.traced.filter((l) => l.startsWith('message ')).pop();
      if (m) out.push([m.slice(8), document.getElementById('words').textContent]);
    }
    return out;
  });
  assert.ok(heard.length >= 5, 'messages heard: ' + heard.length);
  let compared = 0;
  for (const [at, text] of heard) {
    if (!rows.has(at)) continue;  // a row made of parts
    assert.equal(text, plain(rows.get(at)), 'message ' + at);
    compared++;
  }
  assert.ok(compared >= 3);
  noProblems(page);
  await context.close();
});

// The tunes undecodable in one or both encodings, as in an engine without them.
const spoil = (exts) => (rel, data) => (exts.some((e) => rel.endsWith(e)) ? Buffer.from('not a tune at all') : data);
async function toTheTitle(s, init) {
  const context = await session.browser.newContext();
  if (init) await context.addInitScript(init);
  const page = await openPage(context, s.url);
  await waitState(page, 'ready');
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  await answerSettings(page);
  await page.waitForFunction(() => window.valmerio.state().eventNo === 2 && window.valmerio.state().stepNo === 4, null, { timeout: 60000 });
  return { context, page };
}

test('where Opus does not decode the tunes play in AAC; where nothing plays the page says so and the game goes on', async () => {
  {
    const { context, page } = await toTheTitle(await server({ rewrite: spoil(['.opus']) }));
    await page.waitForFunction(() => window.valmerio.audio.music.source !== null, null, { timeout: 30000 });
    await page.waitForFunction(() => window.valmerio.audio.level() > 0.01, null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.valmerio.audio.encoding), 'aac');
    assert.deepEqual(await page.evaluate(() => window.valmerio.notices()), []);
    noProblems(page);
    await context.close();
  }
  {
    const { context, page } = await toTheTitle(await server({ rewrite: spoil(['.opus', '.m4a']) }));
    await page.waitForFunction(() => window.valmerio.notices().some((n) => n.includes('曲「title」を再生できません')), null, { timeout: 30000 });
    // One line, in the border outside the picture.
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.valmerio.state().eventNo === 3, null, { timeout: 60000 });
    noProblems(page);
    await context.close();
  }
  {
    // Sound that stays suspended after the gesture (no sound device): told, and gone once it plays.
    const { context, page } = await toTheTitle(await server(), () => {
      const Real = window.AudioContext;
      window.AudioContext = class extends Real {
        constructor(o) { super(o); this.suspend(); window.realResume = () => Real.prototype.resume.call(this); }
        resume() { return Promise.resolve(); }
      };
    });
    await page.waitForFunction(() => window.valmerio.notices().some((n) => n.includes('音が出せません')), null, { timeout: 10000 });
    await page.evaluate(() => window.realResume());
    await page.waitForFunction(() => !window.valmerio.notices().some((n) => n.includes('音が出せません')), null, { timeout: 10000 });
    noProblems(page);
    await context.close();
  }
});

test('every site file that cannot load is named in one sentence of the game', async () => {
  const cases = [
    [{ missing: ['page-'] }, /「page-[0-9a-f]+\.js」を読み込めませんでした/],
    [{ missing: ['storage-'] }, /「storage-[0-9a-f]+\.js」を読み込めませんでした/],
    [{ missing: ['valmerio-'] }, /「valmerio-[0-9a-f]+\.(js|wasm\.gz)」を読み込めませんでした/],
    [{ missing: ['assets.json'] }, /「assets\.json」を読み込めませんでした/],
    [{ rewrite: (rel, d) => (rel.endsWith('.wasm.gz') ? d.subarray(0, 5000) : d) }, /「valmerio-[0-9a-f]+\.wasm\.gz」が壊れています/],
    [{ rewrite: (rel, d) => (rel.startsWith('glyphs-start-') ? Buffer.from('x') : d) }, /「glyphs-start-[0-9a-f]+\.bin\.gz」が壊れています/],
    // A pack cut inside its first file's name: named, with where (the reader reads nothing past its end).
    [{ rewrite: (rel, d) => (rel.startsWith('start-') ? gunzipSync(d).subarray(0, 15) : d) },
      /「start-[0-9a-f]+\.pack\.gz」が壊れています.*\(it ends inside the name of file 1 of \d+\)/],
  ];
  for (const [options, want] of cases) {
    const s = await server(options);
    const context = await session.browser.newContext();
    const page = await openPage(context, s.url);
    // A page at the prompt is given the gesture: a failure after it is named too.
    await page.waitForFunction(() => ['ready', 'error'].includes(document.documentElement.dataset.state), null, { timeout: 30000 });
    if (await page.evaluate(() => document.documentElement.dataset.state) === 'ready') await page.mouse.click(5, 5);
    await waitState(page, 'error');
    const said = await page.textContent('#status');
    assert.match(said, want, JSON.stringify(Object.keys(options)) + ': ' + said);
    assert.doesNotMatch(said, /Aborted|ASSERTIONS|is not defined|undefined/);
    await context.close();
  }
});

test('the start prompt comes before the game folder, with the progress of what the first frame needs', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const s = await server({ delay: (rel) => (rel.startsWith('start-') || rel.startsWith('rest-') ? held : null) });
  const context = await session.browser.newContext();
  const page = await openPage(context, s.url);
  assert.equal(await waitState(page, ['ready', 'error']), 'ready');
  await page.mouse.click(5, 5);
  await page.waitForFunction(() => !document.getElementById('loading').hidden);
  const p = await page.evaluate(() => window.valmerio.progress);
  assert.ok(p.total > 500000 && p.done < p.total, JSON.stringify(p));
  assert.equal(await page.evaluate(() => document.documentElement.dataset.state), 'ready');
  release();
  await waitState(page, 'running');
  await answerSettings(page);
  await page.waitForFunction(() => window.valmerio.state().eventNo === 1, null, { timeout: 30000 });
  noProblems(page);
  await context.close();
});

test('after a first visit the game starts and plays without a network, and a new version shows on the next visit', async () => {
  const site = await server();
  const context = await session.browser.newContext();
  let page = await openPage(context, site.url);
  await waitState(page, 'ready');
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  assert.equal(await page.evaluate(() => window.valmerio.offlineReady), true);
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => window.valmerio.state().settingsCursor === 1);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.valmerio.state().selectScreen === 23);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.valmerio.state().eventNo === 1);
  await page.evaluate(() => window.valmerio.storage.settled());
  await page.close();
  // The network cut: nothing answers at the site's address any more.
  await site.close();
  page = await openPage(context, site.url);
  assert.equal(await waitState(page, ['ready', 'error']), 'ready');
  await page.keyboard.press('Enter');
  await waitState(page, 'running');
  await page.waitForFunction(() => window.valmerio.state().eventNo === 1, null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.valmerio.state().cpuClass), 1, 'the answers were kept');
  // On past the title into the greeting: the rest of the folder and a tune from the keep.
  await page.waitForFunction(() => window.valmerio.state().eventNo === 2 && window.valmerio.state().stepNo === 4, null, { timeout: 60000 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.valmerio.state().eventNo === 3 && window.valmerio.audio.music.source !== null, null, { timeout: 60000 });
  noProblems(page);
  await page.close();
  await context.close();
});

test('a new version shows on the next visit, and a game in progress keeps its own files', async () => {
  let version = 1;
  const gone = [];
  const s = await server({
    missing: gone,
    rewrite: (rel, data) => (version === 2 && rel === 'index.html' ? Buffer.from(data.toString().replace('<html lang="ja"', '<html lang="ja" data-build="2"')) : data),
  });
  const context = await session.browser.newContext();
  const page = await openPage(context, s.url);
  await waitState(page, 'ready');
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  assert.equal(await page.evaluate(() => window.valmerio.offlineReady), true);
  // The host now has a new build: the old tune files are gone from it.
  gone.push(...(await page.evaluate(() => Object.values(window.valmerio.assets.tunes).map((t) => t.opus))));
  version = 2;
  await answerSettings(page);
  await page.waitForFunction(() => window.valmerio.state().eventNo === 2 && window.valmerio.audio.music.source !== null, null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => document.documentElement.dataset.build), undefined);
  const next = await openPage(context, null);
  await page.close();
  await next.goto(s.url);
  await waitState(next, ['ready', 'already-open']);
  assert.equal(await next.evaluate(() => document.documentElement.dataset.build), '2');
  await context.close();
});
