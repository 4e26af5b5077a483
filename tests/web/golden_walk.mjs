// The desktop's golden-frame walk as one expression to run in the page (on
// its manual clock, after the start gesture): the frame hash of each
// moment, by name, as tests/golden/frames.txt names them. The engine
// tests run it in every engine.
import { player } from './harness.mjs';

export const goldenWalk = `(() => { ${player}
  const out = {};
  P.take('settings_speed', (s) => P.on(s, 12), out);
  P.press(40); P.press(13);
  P.take('settings_font', (s) => P.on(s, 23), out);
  P.press(13);
  P.take('rights', (s) => s.eventNo === 1 && s.stepNo === 4 && s.waitCount === 5, out);
  P.take('title', (s) => s.eventNo === 2 && s.stepNo === 4, out);
  P.press(13);
  P.take('greeting', (s) => s.eventNo === 3 && s.stepNo === 4, out);
  if (!P.readUntil(P.mainMenu)) throw new Error('no main menu after the greeting');
  P.take('main_menu', P.mainMenu, out);
  P.chooseMenuTile(2);
  P.take('submenu', P.submenu, out);
  P.press(16);
  P.until(P.mainMenu);
  P.chooseMenuTile(0);
  P.take('collection', P.collection, out);
  for (let column = 0; column < 3; ++column) {
    P.chooseCell(0, column);
    const scene = 7 + 2 * column;
    P.take('episode' + (column + 1), (s) => s.eventNo === scene && s.tickMode === 4 && s.visiblePanels.includes('msgbx'), out);
    if (!P.readUntil(P.collection, 400)) throw new Error('episode ' + (column + 1) + ' did not end');
  }
  P.press(16);
  P.until(P.mainMenu);
  P.chooseMenuTile(1);
  P.take('collection_costume', P.collection, out);
  P.press(16);
  P.until(P.mainMenu);
  P.chooseMenuTile(3);
  P.until((s) => s.tickMode === 7, 120000);
  for (;;) {
    const before = v.ticks();
    while (v.ticks() === before) v.advance(1);
    const s = P.s();
    if (s.creditRow === 60 && s.scrollStep === 0) { out.credits_mid_roll = v.frameHash(); break; }
    if (s.tickMode !== 7) break;
  }
  return out;
})()`;

// The moments the walk reaches, in its order.
export const goldenMoments = ['settings_speed', 'settings_font', 'rights', 'title', 'greeting', 'main_menu', 'submenu',
  'collection', 'episode1', 'episode2', 'episode3', 'collection_costume', 'credits_mid_roll'];
