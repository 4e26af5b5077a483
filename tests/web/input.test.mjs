// Keys in the browser edition as the driver takes them: a key pressed and
// let go within one task (before the game's timer looked) is still a key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, waitState, chromiumSession, names } from './harness.mjs';

const { screen } = names;

const session = chromiumSession();

test('a tap quicker than the game\'s timer is a key', async () => {
  const server = await session.server();
  const context = await session.browser.newContext();
  const page = await openPage(context, server.url);
  await waitState(page, 'ready');
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  await page.waitForFunction((want) => window.valmerio.state().selectScreen === want, screen.SettingsSpeed);
  // Down and up in the same task: no pump runs between them.
  await page.evaluate(() => {
    for (const type of ['keydown', 'keyup'])
      window.dispatchEvent(new KeyboardEvent(type, { code: 'Enter', key: 'Enter', bubbles: true, cancelable: true }));
  });
  await page.waitForFunction((want) => window.valmerio.state().selectScreen === want, screen.SettingsFont, { timeout: 30000 });
  assert.deepEqual(page.problems, []);
  await context.close();
});
