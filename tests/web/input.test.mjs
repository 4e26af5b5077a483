// Keys in the browser edition as the driver takes them: a key pressed and
// let go within one task (before the game's timer looked) is still a key.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serve, launch, openPage, waitState } from './harness.mjs';

let browser, server;
before(async () => {
  browser = await launch();
  server = await serve();
});
after(async () => {
  if (server) await server.close();
  if (browser) await browser.close();
});

test('a tap quicker than the game\'s timer is a key', async () => {
  const context = await browser.newContext();
  const page = await openPage(context, server.url);
  await waitState(page, 'ready');
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  await page.waitForFunction(() => window.valmerio.state().selectScreen === 12);
  // Down and up in the same task: no pump runs between them.
  await page.evaluate(() => {
    for (const type of ['keydown', 'keyup'])
      window.dispatchEvent(new KeyboardEvent(type, { code: 'Enter', key: 'Enter', bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => window.valmerio.state().selectScreen === 23, null, { timeout: 30000 });
  assert.deepEqual(page.problems, []);
  await context.close();
});
