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

// Chromium looks for game controllers as long as a page listens for them:
// the page lets go once the player has been quiet for a while, and listens
// (and reads the pads) again at the next key.
test('the page stops listening for controllers while the player is quiet', async () => {
  const server = await session.server();
  const context = await session.browser.newContext();
  await context.addInitScript(() => {
    window.padAsks = 0;
    window.padListeners = 0;
    navigator.getGamepads = () => { window.padAsks++; return []; };
    const add = window.addEventListener, remove = window.removeEventListener;
    window.addEventListener = function (type, ...rest) {
      if (type === 'gamepadconnected') window.padListeners++;
      return add.call(this, type, ...rest);
    };
    window.removeEventListener = function (type, ...rest) {
      if (type === 'gamepadconnected') window.padListeners--;
      return remove.call(this, type, ...rest);
    };
  });
  const page = await openPage(context, server.url + '?padwatch=500');
  await waitState(page, 'ready');
  await page.mouse.click(5, 5);
  await waitState(page, 'running');
  await page.waitForFunction((want) => window.valmerio.state().selectScreen === want, screen.SettingsSpeed);
  assert.equal(await page.evaluate(() => window.padListeners), 1);
  await page.waitForFunction(() => window.padListeners === 0, null, { timeout: 10000 });
  const asked = await page.evaluate(() => window.padAsks);
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => window.valmerio.state().settingsCursor === 1);
  assert.equal(await page.evaluate(() => window.padListeners), 1);
  await page.waitForFunction((n) => window.padAsks > n, asked, { timeout: 10000 });
  assert.deepEqual(page.problems, []);
  await context.close();
});
