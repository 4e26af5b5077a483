// The walks of tests/golden/walk.txt (that file says what its lines mean),
// read here and played in the page on its manual clock, as
// tests/support/walk.cpp plays them on a headless run: the same steps at
// the same virtual times.
import fs from 'node:fs';
import { names } from './harness.mjs';

export const walkFile = process.env.VALMERIO_GOLDEN_WALKS;

// How long a walk waits before it gives up: game time, presses.
const WAIT_MS = 300000, READ_PRESSES = 400, SETTLE_MS = 500;

function valueOf(field, text) {
  if (/^-?[0-9]+$/.test(text)) return Number(text);
  const group = names.fields[field];
  if (!group) throw new Error(`"${text}" is not a whole number, and the values of ${field} have no names`);
  if (!(text in names[group])) throw new Error(`"${text}" is no value of ${field} (${Object.keys(names[group]).join(' ')})`);
  return names[group][text];
}

function when(words) {
  if (!words.length) throw new Error('no condition');
  return words.map((w) => {
    const eq = w.indexOf('=');
    if (eq <= 0 || eq === w.length - 1) throw new Error(`"${w}" is not FIELD=VALUE`);
    const field = w.slice(0, eq), value = w.slice(eq + 1);
    return field === 'panel' ? { panel: value } : { field, value: valueOf(field, value) };
  });
}

function step(words) {
  const [verb, ...rest] = words;
  switch (verb) {
    case 'take': case 'roll':
      if (!rest.length) throw new Error(verb + ' names no moment');
      return { verb, moment: rest[0], when: when(rest.slice(1)) };
    case 'until': case 'read': case 'expect':
      return { verb, when: when(rest) };
    case 'press': {
      const keys = [];
      for (const k of rest) {
        const [name, times = '1', extra] = k.split('*');
        if (extra !== undefined || !/^[1-9][0-9]*$/.test(times)) throw new Error(`"${k}" is not KEY*N`);
        if (!(name in names.vk)) throw new Error(`"${name}" is no key (${Object.keys(names.vk).join(' ')})`);
        for (let i = 0; i < Number(times); ++i) keys.push(names.vk[name]);
      }
      if (!keys.length) throw new Error('press names no key');
      return { verb, keys };
    }
    case 'pause':
      if (rest.length !== 1 || !/^[0-9]+$/.test(rest[0])) throw new Error('pause wants MS');
      return { verb, ms: Number(rest[0]) };
    default:
      throw new Error(`"${verb}" is no step of a walk`);
  }
}

// The walks of a walk file's text by name, each with its steps and the
// moments it takes. A line that cannot be read is an error naming it.
export function readWalks(text, source = 'walk') {
  const walks = new Map();
  let current = null;
  text.split('\n').forEach((raw, i) => {
    const words = raw.trim().split(/\s+/).filter(Boolean);
    if (!words.length || words[0].startsWith('#')) return;
    try {
      if (words[0] === 'walk') {
        if (words.length !== 2) throw new Error('walk wants one NAME');
        current = { name: words[1], steps: [], moments: [] };
        walks.set(current.name, current);
        return;
      }
      if (!current) throw new Error('a step before the first walk');
      const s = step(words);
      s.line = i + 1;
      current.steps.push(s);
      if (s.moment) current.moments.push(s.moment);
    } catch (e) {
      throw new Error(`${source}:${i + 1}: ${e.message}`);
    }
  });
  return walks;
}

export function goldenWalks() {
  if (!walkFile) throw new Error('VALMERIO_GOLDEN_WALKS names no walk file');
  return readWalks(fs.readFileSync(walkFile, 'utf8'), walkFile);
}

// Plays `walk` in a page whose game has just started on the manual clock;
// the frame hash of each moment by name.
export function playWalk(page, walk) {
  return page.evaluate(([w, limits]) => {
    const v = window.valmerio;
    const holds = (parts) => {
      const s = v.state();
      return parts.every((p) => (p.panel ? s.visiblePanels.includes(p.panel) : s[p.field] === p.value));
    };
    const until = (parts) => {
      const limit = v.now() + limits.wait;
      while (!holds(parts)) { if (v.now() > limit) return false; v.advance(10); }
      return true;
    };
    const tick = () => { const before = v.ticks(); while (v.ticks() === before) v.advance(1); };
    // A release before the game's timer has seen the press is held back
    // until it has, as on every backend.
    const tap = (vk) => { v.key(true, vk); v.key(false, vk); };
    const out = {};
    for (const s of w.steps) {
      const where = `walk ${w.name}, line ${s.line}: `;
      switch (s.verb) {
        case 'take':
          if (!until(s.when)) throw new Error(where + 'never reached ' + s.moment);
          v.advance(limits.settle);
          out[s.moment] = v.frameHash();
          break;
        case 'until':
          if (!until(s.when)) throw new Error(where + 'the game never got there');
          break;
        case 'read': {
          for (let i = 0; i < limits.presses && !holds(s.when); ++i) { tap(valmerioNames.vk.Enter); v.advance(100); }
          if (!holds(s.when)) throw new Error(where + 'read to no end');
          break;
        }
        case 'press': for (const vk of s.keys) { tap(vk); v.advance(60); } break;
        case 'pause': v.advance(s.ms); break;
        case 'expect':
          if (!holds(s.when)) throw new Error(where + 'does not hold: ' + JSON.stringify(v.state()));
          break;
        case 'roll': {
          // The page's test needs only the roll's moment, not the rest of the roll.
          while (v.state().tickMode === valmerioNames.tick.Credits && !(s.moment in out)) {
            tick();
            if (holds(s.when)) out[s.moment] = v.frameHash();
          }
          if (!(s.moment in out)) throw new Error(where + 'the roll ended before ' + s.moment);
          break;
        }
        default: throw new Error(where + 'no step ' + s.verb);
      }
    }
    return out;
  }, [walk, { wait: WAIT_MS, presses: READ_PRESSES, settle: SETTLE_MS }]);
}
