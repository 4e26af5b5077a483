// The browser edition's figures, in the system's Chromium, each beside its
// goal and the desktop's figure measured in the same run:
//  - the first screen, cold cache (the first game frame after the start
//    gesture; the start prompt and that frame from navigation), at
//    localhost and on a 1.6 Mb/s, 150 ms link;
//  - the picture on a 360 x 640 phone at ratio 3; a second start offline;
//  - the bytes fetched up to the greeting, and the whole site;
//  - a credits tick and an effect frame with the composition of the frame
//    to show, in the browser, against the same in the desktop build
//    (BM_credits_tick/BM_effect_frame back to back, given by the caller);
//  - the page's memory idle on the main menu.
// usage: node bench/web_figures.mjs NATIVE_CREDITS_MS NATIVE_EFFECT_MS
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
const tests = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../tests/web');
const harness = await import(path.join(tests, 'harness.mjs'));
const { readWalks, playWalk } = await import(path.join(tests, 'walk.mjs'));
const { serve, launch, openPage, waitState } = harness;
const { tick: ticks, screen } = harness.names;

const [nativeCredits, nativeEffect] = process.argv.slice(2).map(Number);
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const fmt = (v, d = 2) => Number(v).toFixed(d);

const browser = await launch();
const s = await serve();
try {
  // First screen, cold: a new profile each time; the gesture given as soon
  // as the prompt shows. `link` (CDP network conditions) slows the link.
  const firstScreen = async (url, link, runs) => {
    const ready = [], first = [], afterGesture = [], shown = [];
    for (let i = 0; i < runs; ++i) {
      const context = await browser.newContext({ serviceWorkers: 'block' });
      const page = await openPage(context, null);
      if (link) {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions', { offline: false, ...link });
      }
      await page.goto(url);
      await waitState(page, 'ready', 120000);
      ready.push(await page.evaluate(() => window.valmerio.readyAt));
      await page.mouse.click(5, 5);
      shown.push(await page.waitForFunction(() => !document.getElementById('loading').hidden || window.valmerio.firstFrameAt,
        null, { timeout: 2000 }).then(() => page.evaluate(() => !window.valmerio.firstFrameAt || 'no need'), () => false));
      await page.waitForFunction(() => window.valmerio.firstFrameAt, null, { timeout: 120000 });
      first.push(await page.evaluate(() => window.valmerio.firstFrameAt));
      afterGesture.push(await page.evaluate(() => window.valmerio.firstFrameAt - window.valmerio.gestureAt));
      await context.close();
    }
    return { ready: median(ready), first: median(first), afterGesture: median(afterGesture), shown };
  };
  {
    const f = await firstScreen(s.url, null, 5);
    console.log(`first game frame after the gesture, cold cache, localhost (goal <= 1500 ms): ${fmt(f.afterGesture, 0)} ms; ` +
      `from navigation: start prompt ${fmt(f.ready, 0)} ms, first game frame ${fmt(f.first, 0)} ms (medians of 5; the gesture comes at once)`);
  }
  {
    // 1.6 Mb/s down and up, 150 ms latency.
    const link = { latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 };
    const f = await firstScreen(s.url, link, 3);
    console.log(`on a 1.6 Mb/s, 150 ms link, cold (goal: prompt <= 3 s, first frame <= 10 s, progress shown): start prompt ${fmt(f.ready / 1000, 2)} s, ` +
      `first game frame ${fmt(f.first / 1000, 2)} s from navigation (medians of 3; progress bar shown after the gesture: ${f.shown.join(', ')})`);
  }

  // The picture on a phone held upright, 360 x 640 at ratio 3.
  {
    const context = await browser.newContext({ viewport: { width: 360, height: 640 }, deviceScaleFactor: 3, hasTouch: true, serviceWorkers: 'block' });
    const page = await openPage(context, s.url, { width: 360, height: 640 });
    await waitState(page, 'ready');
    await page.touchscreen.tap(100, 100);
    await waitState(page, 'running');
    const r = await page.evaluate(() => ({ w: document.getElementById('screen').getBoundingClientRect().width,
      k: window.valmerio.prescale, scale: window.valmerio.scale }));
    console.log(`picture on a 360x640 portrait phone at ratio 3 (goal: the whole width, >= 98 %, strokes whole): ${fmt(100 * r.w / 360, 1)} % ` +
      `of the width, ${fmt(r.scale, 3)} device pixels a picture pixel, drawn at ${r.k}x and sampled down`);
    await context.close();
  }

  // A second start offline, from the service worker's keep.
  {
    const site = await serve();
    const context = await browser.newContext();
    let page = await openPage(context, site.url);
    await waitState(page, 'ready');
    await page.mouse.click(5, 5);
    await page.waitForFunction(() => window.valmerio.offlineReady);
    const kept = await page.evaluate(() => window.valmerio.offlineReady);
    await page.close();
    await site.close();
    const times = [];
    for (let i = 0; i < 3; ++i) {
      page = await openPage(context, null);
      const t0 = Date.now();
      await page.goto(site.url);
      await waitState(page, 'ready');
      await page.mouse.click(5, 5);
      await page.waitForFunction(() => window.valmerio.firstFrameAt, null, { timeout: 30000 });
      const f = await page.evaluate(() => ({ first: window.valmerio.firstFrameAt, gesture: window.valmerio.firstFrameAt - window.valmerio.gestureAt }));
      times.push({ ...f, wall: Date.now() - t0 });
      await page.close();
    }
    console.log(`second start offline, from the service worker (goal <= 0.5 s to the first frame): ${fmt(median(times.map((t) => t.first)) / 1000, 2)} s ` +
      `from navigation, ${fmt(median(times.map((t) => t.gesture)), 0)} ms after the gesture (medians of 3; kept: ${kept})`);
    await context.close();
  }

  // Bytes up to the greeting: a first start played in real time.
  {
    const counted = await serve();
    // No service worker here: it would fetch the whole site for offline play.
    const context = await browser.newContext({ serviceWorkers: 'block' });
    const page = await openPage(context, counted.url);
    await waitState(page, 'ready');
    await page.mouse.click(5, 5);
    await waitState(page, 'running');
    const st = () => page.evaluate(() => window.valmerio.state());
    await harness.answerSettings(page);
    await page.waitForFunction(() => window.valmerio.state().eventNo === valmerioNames.scene.Title && window.valmerio.state().stepNo === 4, null, { timeout: 60000 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.valmerio.state().eventNo === valmerioNames.scene.Greeting && window.valmerio.state().stepNo === 4, null, { timeout: 60000 });
    await page.waitForTimeout(1500);  // the greeting's tune arrives
    void st;
    const total = fs.readdirSync(harness.site, { recursive: true }).map((f) => path.join(harness.site, f))
      .filter((f) => fs.statSync(f).isFile()).reduce((n, f) => n + fs.statSync(f).size, 0);
    console.log(`bytes fetched up to the greeting (goal <= 6 MB): ${fmt(counted.bytesSent() / 1e6)} MB; ` +
      `the whole volume (every file of the site): ${fmt(total / 1e6)} MB`);

    // Idle on the main menu: read the greeting on, then the page's memory.
    // Enter only while a message waits, then the game's next step.
    for (let i = 0; i < 200; ++i) {
      const x = await st();
      if (x.tickMode === ticks.Selecting && x.selectScreen === screen.MainMenu) break;
      if (x.tickMode === ticks.Scene && x.visiblePanels.includes('msgbx')) await page.keyboard.press('Enter');
      await page.waitForFunction((was) => JSON.stringify(window.valmerio.state()) !== JSON.stringify(was), x, { timeout: 30000 });
    }
    // Settled first: the menu's tune fetched, decoded and looping, the
    // tunes before it let go. (Its CPU is measured in each engine by
    // web_engine_figures.mjs.)
    await page.waitForFunction(() => window.valmerio.audio.music.source !== null, null, { timeout: 30000 });
    await page.waitForTimeout(8000);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const wasm = await page.evaluate(() => window.valmerio.module.HEAPU8.length);
    const audioHeld = await page.evaluate(() => window.valmerio.audio.heldBytes());
    console.log(`the page's memory on the main menu: JavaScript heap ${fmt(metrics.JSHeapUsedSize / 1e6, 1)} MB, ` +
      `the game's WebAssembly memory ${fmt(wasm / 1e6, 1)} MB, decoded sound ${fmt(audioHeld / 1e6, 1)} MB`);
    await context.close();
    await counted.close();
  }

  // A credits tick and an effect frame, on the manual clock, each with
  // the composition of the frame to show (as the page draws it).
  {
    const context = await browser.newContext();
    const page = await openPage(context, s.url + '?clock=manual');
    await waitState(page, 'ready');
    await page.mouse.click(5, 5);
    await waitState(page, 'running');
    // Ticks of the main timer one at a time, each timed with the
    // composition of the frame the page then shows (everything due before
    // the main timer first: the music watch). 'effect': the effect frames
    // from the settings screen to the main menu, Enter now and then to read
    // on; 'credits': ticks of the roll.
    const timedTicks = (kind, most) => page.evaluate(([kind, most]) => {
      const v = window.valmerio, mod = v.module, N = valmerioNames;
      const s = () => v.state();
      const done = kind === 'effect' ? () => s().tickMode === N.tick.Selecting && s().selectScreen === N.screen.MainMenu
        : () => s().tickMode !== N.tick.Credits;
      const inEffect = () => s().effectKind !== 0;
      const out = [];
      for (let i = 0; i < most && !done(); ++i) {
        const counts = kind === 'credits' || inEffect();
        const at = mod._vm_next_total();
        mod._vm_advance_to(at - 1);
        const t0 = performance.now();
        mod._vm_advance_to(at);
        mod._vm_frame(1);
        if (counts) out.push(performance.now() - t0);
        if (kind === 'effect' && i % 40 === 39 && !inEffect()) { v.key(true, N.vk.Enter); v.key(false, N.vk.Enter); }
      }
      return out;
    }, [kind, most]);
    const walk = (text) => playWalk(page, readWalks('walk bench\n' + text).get('bench'));
    // Every transition from the settings screen to the main menu, Enter
    // now and then to read on.
    await walk('press Enter*2');
    const effect = await timedTicks('effect', 6000);
    // The credits need an episode seen first: the spoiler guard otherwise.
    await walk(`press Left*3 Enter
      until tickMode=Selecting selectScreen=Collection
      press Enter
      read tickMode=Selecting selectScreen=Collection
      press Shift
      until tickMode=Selecting selectScreen=MainMenu
      press Left*3 Right*3 Enter
      until tickMode=Credits`);
    const credits = await timedTicks('credits', 600);
    const r = { effect, credits };
    const mean = (a) => a.reduce((x, y) => x + y, 0) / a.length;
    console.log(`credits tick with its composition, back to back (goal <= 2x the desktop): browser ${fmt(mean(r.credits), 3)} ms ` +
      `(mean of ${r.credits.length}), desktop ${fmt(nativeCredits, 3)} ms: ${fmt(mean(r.credits) / nativeCredits)}x`);
    console.log(`effect frame with its composition, back to back (goal <= 2x the desktop): browser ${fmt(mean(r.effect), 3)} ms ` +
      `(mean of ${r.effect.length}), desktop ${fmt(nativeEffect, 3)} ms: ${fmt(mean(r.effect) / nativeEffect)}x`);
    await context.close();
  }
} finally {
  await s.close();
  await browser.close();
}
