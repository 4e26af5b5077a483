// The browser edition in real headless Chromium: the start gesture, the
// frames of the desktop's golden walk pixel for pixel, the answers kept
// over a reload, keys, clicks and a pad, a tune that plays and loops, one
// tab at a time, storage that is not there, and a page that says why when
// it cannot start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, state, waitState, readGolden, answerSettings, names, chromiumSession } from './harness.mjs';
import { goldenWalks, readWalks, playWalk } from './walk.mjs';
import { filesOf, writePack } from './packs.mjs';

const { picture: { width: W, height: H }, screen, tick } = names;

const session = chromiumSession();
const server = session.server;

// A fresh profile (no stored files) with a page at the start prompt.
async function readyPage(url, viewport) {
  const context = await session.browser.newContext({ viewport });
  const page = await openPage(context, url, viewport);
  assert.equal(await waitState(page, ['ready', 'error', 'already-open']), 'ready');
  return { context, page };
}

function noProblems(page) {
  assert.deepEqual(page.problems, [], 'the page logged errors');
}

test('the first gesture only starts the game, on a canvas at whole scales', async () => {
  const s = await server();
  const { context, page } = await readyPage(s.url, { width: W, height: H });
  assert.equal(await page.title(), 'ヴァルメリオ');
  assert.ok(await page.evaluate(() => document.querySelector('link[rel=icon]').href.endsWith('icon.png')));
  await page.keyboard.press('ArrowDown');
  assert.equal(await waitState(page, 'running'), 'running');
  // The settings screen: the key that started the game did not move its cursor.
  await page.waitForFunction(() => window.valmerio.state().selectScreen === valmerioNames.screen.SettingsSpeed);
  const st = await page.evaluate(() => window.valmerio.state());
  assert.equal(st.settingsCursor, 0);
  assert.equal(await page.evaluate(() => window.valmerio.scale), 1);
  const box = await page.locator('#screen').boundingBox();
  assert.deepEqual([box.width, box.height], [W, H]);
  for (const [w, h, scale] of [[1500, 1100, 2], [2200, 1700, 3], [1600, 1400, 2]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForFunction((sc) => window.valmerio.scale === sc, scale);
    const b = await page.locator('#screen').boundingBox();
    // Centred, its corner on a whole pixel.
    assert.deepEqual([b.width, b.height, b.x, b.y],
      [W * scale, H * scale, Math.round((w - W * scale) / 2), Math.round((h - H * scale) / 2)]);
  }
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('screen')).imageRendering), 'pixelated');
  noProblems(page);
  await context.close();
});

// A fresh profile's page at a first start on the manual clock.
async function startedManually(s) {
  const { context, page } = await readyPage(s.url + '?clock=manual');
  await page.mouse.click(10, 10);
  await waitState(page, 'running');
  return { context, page };
}

test('every golden moment is the desktop frame, pixel for pixel', async () => {
  const golden = readGolden();
  const walk = goldenWalks().get('golden');
  const s = await server();
  const { context, page } = await startedManually(s);
  const got = await playWalk(page, walk);
  assert.deepEqual(Object.keys(got), walk.moments);
  for (const name of walk.moments) assert.equal(got[name], golden.get(name), name);

  // An episode was seen: the portraits arrive, and the director's copy
  // offers all eighteen as one download.
  await page.evaluate(() => window.valmerio.bonusLoaded);
  const download = page.waitForEvent('download', { timeout: 60000 });
  download.catch(() => {});  // awaited below; a failure before it is the one to report
  await playWalk(page, readWalks(`
    walk portrait_copy
    read tickMode=Selecting selectScreen=MainMenu
    press Left*3 Right*2 Enter
    until tickMode=Selecting selectScreen=Submenu
    press Left*2 Right*2 Enter
    # Step 12 waits for a key after "the copy is complete".
    read eventNo=PortraitCopy stepNo=12
  `).get('portrait_copy'));
  assert.equal(await page.evaluate(() => window.valmerio.downloads), 1);
  assert.deepEqual(await page.evaluate(() => window.valmerio.lastDownload),
    Array.from({ length: 18 }, (_, i) => 'Captive' + (i + 1) + '.png'));
  const zip = await download;
  assert.equal(zip.suggestedFilename(), 'valmerio-portraits.zip');
  noProblems(page);
  await context.close();
});

test('the other golden walks (the system faces) are the desktop frames, pixel for pixel', async () => {
  const golden = readGolden();
  const s = await server();
  for (const walk of goldenWalks().values()) {
    if (walk.name === 'golden') continue;
    const { context, page } = await startedManually(s);
    const got = await playWalk(page, walk);
    assert.deepEqual(Object.keys(got), walk.moments);
    for (const name of walk.moments) assert.equal(got[name], golden.get(name), name);
    noProblems(page);
    await context.close();
  }
});

test('the answers survive a reload; keys, a click, a tile click and a pad act', async () => {
  const s = await server();
  const context = await session.browser.newContext();
  // A virtual game controller, pressed by the test.
  await context.addInitScript(() => {
    const pad = { index: 0, id: 'test pad', mapping: 'standard', connected: true, axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.testPad = pad;
    navigator.getGamepads = () => [pad];
  });
  let page = await openPage(context, s.url);
  await waitState(page, 'ready');
  await page.evaluate(() => { window.valmerio.traced = []; window.valmerio.trace = (l) => window.valmerio.traced.push(l); });
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  const st = () => page.evaluate(() => window.valmerio.state());
  await page.waitForFunction(() => window.valmerio.state().selectScreen === valmerioNames.screen.SettingsSpeed);
  // Keys: down to the second speed class, Enter; the font page.
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => window.valmerio.state().settingsCursor === 1);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.valmerio.state().selectScreen === valmerioNames.screen.SettingsFont);
  // The pad: down once (d-pad), A to answer.
  // Held until the game has acted on it, as a player holds a button.
  const padPress = async (button, acted) => {
    await page.evaluate((b) => { window.testPad.buttons[b].pressed = true; }, button);
    await page.waitForFunction(acted, null, { timeout: 30000 }).catch(async (e) => {
      throw new Error(e.message + ' in state ' + JSON.stringify(await st()) + (await page.evaluate(() => window.valmerio.traced.slice(-20).join('\n'))));
    });
    await page.evaluate((b) => { window.testPad.buttons[b].pressed = false; }, button);
  };
  await padPress(13, () => window.valmerio.state().settingsCursor === 1);
  await padPress(0, () => window.valmerio.state().eventNo === valmerioNames.scene.Rights);
  const answered = await st();
  assert.equal(answered.cpuClass, 1);
  assert.equal(answered.fontChoice, 1);
  await page.evaluate(() => window.valmerio.storage.settled());
  // Reloaded: no settings screen, the same answers.
  await page.close();
  page = await openPage(context, s.url);
  await waitState(page, 'ready');
  await page.keyboard.press('Space');
  await waitState(page, 'running');
  await page.waitForFunction(() => window.valmerio.state().eventNo === valmerioNames.scene.Rights);
  const again = await st();
  assert.equal(again.cpuClass, 1);
  assert.equal(again.fontChoice, 1);
  // A click reads the rights and title screens on, to the greeting.
  await page.waitForFunction(() => window.valmerio.state().eventNo === valmerioNames.scene.Title && window.valmerio.state().stepNo === 4, null, { timeout: 60000 });
  await page.mouse.click(365, 272);
  await page.waitForFunction(() => window.valmerio.state().eventNo === valmerioNames.scene.Greeting, null, { timeout: 60000 });
  // Read the greeting on with clicks until the main menu.
  // Each click waits for the game to move on (a new step, or the menu).
  // Every change of state seen counts, as many as the polls' pace finds:
  // the bound is well above a usual run's 80 to 100.
  for (let i = 0; i < 400; ++i) {
    const x = await st();
    if (x.tickMode === tick.Selecting && x.selectScreen === screen.MainMenu) break;
    if (x.tickMode === tick.Scene && x.visiblePanels.includes('msgbx')) {
      await page.mouse.click(365, 272);
      await page.waitForFunction((was) => {
        const n = window.valmerio.state();
        return n.stepNo !== was.stepNo || n.eventNo !== was.eventNo || n.tickMode !== valmerioNames.tick.Scene;
      }, x, { timeout: 30000 });
    } else {
      await page.waitForFunction((was) => JSON.stringify(window.valmerio.state()) !== JSON.stringify(was), x, { timeout: 30000 });
    }
  }
  assert.equal((await st()).selectScreen, screen.MainMenu);
  // A click on a tile chooses it: the submenu (tile 2) opens.
  const tile = await page.evaluate(() => {
    const { width, height } = valmerioNames.picture;
    for (let y = 0; y < height; y += 4) for (let x = 0; x < width; x += 4) if (window.valmerio.choiceAt(x, y) === 2) return [x + 8, y + 8];
    return null;
  });
  assert.ok(tile, 'no point of the main menu chooses tile 2');
  await page.mouse.click(tile[0], tile[1]);
  await page.waitForFunction(() => window.valmerio.state().selectScreen === valmerioNames.screen.Submenu, null, { timeout: 30000 });
  noProblems(page);
  await context.close();
});

test('a second tab says the game is open in the first and starts nothing', async () => {
  const s = await server();
  const context = await session.browser.newContext();
  const first = await openPage(context, s.url);
  await waitState(first, 'ready');
  const second = await openPage(context, s.url);
  assert.equal(await waitState(second, ['already-open', 'ready', 'error']), 'already-open');
  assert.match(await second.textContent('#status'), /別のタブ/);
  assert.equal(await second.evaluate(() => !!window.valmerio.module), false);
  // Closing the first lets the waiting tab load and play.
  await first.close();
  assert.equal(await waitState(second, ['ready', 'error'], 60000), 'ready');
  noProblems(second);
  await context.close();
});

test('without storage the game plays and says it keeps the answers for this visit', async () => {
  const s = await server();
  const context = await session.browser.newContext();
  await context.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('blocked', 'SecurityError'); } });
  });
  const page = await openPage(context, s.url);
  assert.equal(await waitState(page, ['ready', 'error']), 'ready');
  await page.keyboard.press('Enter');
  await waitState(page, 'running');
  assert.match(await page.textContent('#notice'), /このページを開いている間だけ/);
  await answerSettings(page);
  await page.waitForFunction(() => window.valmerio.state().eventNo === valmerioNames.scene.Rights);
  await context.close();
});

test('a page that cannot start says why', async () => {
  const context = await session.browser.newContext();
  // A missing part of the site is named.
  const s = await server({ missing: ['start-'] });
  let page = await openPage(context, s.url);
  assert.equal(await waitState(page, ['error']), 'error');
  assert.match(await page.textContent('#status'), /start-[0-9a-f]+\.pack\.gz.*404/);
  await page.close();
  // No WebAssembly: a sentence, not a blank page.
  await context.addInitScript(() => { delete window.WebAssembly; });
  page = await openPage(context, s.url);
  assert.equal(await waitState(page, ['ready', 'error']), 'error');
  assert.match(await page.textContent('#status'), /WebAssembly/);
  await context.close();
});

test('a tune plays, and loops on the audio graph without a new start', async () => {
  // The tunes made two seconds long for the test, so that it loops soon.
  const s = await server({
    rewrite: (rel, data) => {
      if (rel !== 'assets.json') return data;
      const m = JSON.parse(data.toString());
      for (const t of Object.values(m.tunes)) t.frames = 2 * t.rate;
      return Buffer.from(JSON.stringify(m));
    },
  });
  const context = await session.browser.newContext();
  const page = await openPage(context, s.url);
  await waitState(page, 'ready');
  await page.evaluate(() => { window.valmerio.traced = []; window.valmerio.trace = (l) => window.valmerio.traced.push(l); });
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  // The settings screen plays no tune; answer it to reach the title's.
  await answerSettings(page);
  await page.waitForFunction(() => window.valmerio.audio.music.source !== null, null, { timeout: 60000 });
  const first = await page.evaluate(() => {
    const m = window.valmerio.audio.music;
    m.firstSource = m.source;
    return { loop: m.source.loop, loopEnd: m.source.loopEnd, ctx: window.valmerio.audio.ctx.state };
  });
  assert.equal(first.loop, true);
  assert.equal(first.loopEnd, 2);
  assert.equal(first.ctx, 'running');
  // Signal on the output, and two restarts seen by the game's music watch
  // while the same source goes on playing.
  await page.waitForFunction(() => window.valmerio.audio.level() > 0.01, null, { timeout: 10000 });
  await page.waitForFunction(() => window.valmerio.traced.filter((l) => l.startsWith('tune restart')).length >= 2, null, { timeout: 15000 });
  assert.equal(await page.evaluate(() => window.valmerio.audio.music.source === window.valmerio.audio.music.firstSource), true);
  noProblems(page);
  await context.close();
});

test('a tab held back (as a browser throttles a hidden one) slows the game and breaks nothing', async () => {
  const s = await server();
  const context = await session.browser.newContext();
  const page = await openPage(context, s.url);
  await waitState(page, 'ready');
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  await answerSettings(page);
  // The title waits for a key, its main timer at 50 ms.
  await page.waitForFunction(() => window.valmerio.state().eventNo === valmerioNames.scene.Title && window.valmerio.state().stepNo === 4, null, { timeout: 60000 });
  // The page's thread held for two seconds, as a browser holds a hidden
  // tab's timers back: the firings it missed are not made up afterwards.
  const fired = await page.evaluate(() => new Promise((resolve) => {
    const v = window.valmerio, start = v.ticks(), t = performance.now();
    while (performance.now() - t < 2000) { /* the tab is away */ }
    // The first firing after the hold is one firing, not forty made up.
    const look = () => (v.ticks() === start ? setTimeout(look, 1) : resolve(v.ticks() - start));
    look();
  }));
  assert.ok(fired <= 2, `the main timer fired ${fired} times at once after a held 2 s`);
  // And the game goes on: the title takes a key.
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.valmerio.state().eventNo === valmerioNames.scene.Greeting, null, { timeout: 60000 });
  assert.equal(await state(page), 'running');
  noProblems(page);
  await context.close();
});

test('a damaged picture of the game folder ends the game with its name in the page', async () => {
  // The site's pack of the game folder, with the rights screen's picture
  // cut to a few bytes.
  const { gunzipSync, gzipSync } = await import('node:zlib');
  const damage = (bytes) => gzipSync(writePack(filesOf(gunzipSync(bytes)).map(([p, b]) =>
    [p, p === 'graphic/event/author.dsg' ? b.subarray(0, 40) : b])));
  const s = await server({ rewrite: (rel, data) => (rel.startsWith('start-') ? damage(data) : data) });
  const context = await session.browser.newContext();
  const page = await openPage(context, s.url);
  await waitState(page, 'ready');
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  await answerSettings(page);
  assert.equal(await waitState(page, ['error'], 30000), 'error');
  assert.match(await page.textContent('#status'), /author\.dsg/);
  await context.close();
});
