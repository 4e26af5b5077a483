// The page's pack reader (backends/web/site/pack.js) on the seeds of the
// C++ reader's fuzzer: each read as tests/fuzz/pack_reasons.txt says, as
// the C++ reader is held to in the fuzz replay; a whole pack's files are
// the pack again, byte for byte, when written back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root, unpack, writePack } from './packs.mjs';

test('the page reads every pack seed as the C++ reader does', () => {
  const seeds = path.join(root, 'tests/fuzz/seeds/fuzz_pack');
  const reasons = new Map();
  for (const line of fs.readFileSync(path.join(root, 'tests/fuzz/pack_reasons.txt'), 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const tab = line.indexOf('\t');
    reasons.set(line.slice(0, tab), line.slice(tab + 1));
  }
  const names = fs.readdirSync(seeds).sort();
  assert.deepEqual(names, [...reasons.keys()].sort(), 'pack_reasons.txt names every seed and nothing else');
  for (const name of names) {
    const bytes = new Uint8Array(fs.readFileSync(path.join(seeds, name)));
    const files = [];
    let got = 'whole';
    try {
      unpack(bytes, 'core.pack.gz', (p, b) => files.push([p, b]));
    } catch (e) {
      const m = /^"core\.pack\.gz" is damaged \((.*)\)$/.exec(e.message);
      assert.ok(m, name + ': ' + e.message + ' does not name the pack');
      got = m[1];
      assert.equal(files.length, 0, name + ': files handed on from a damaged pack');
    }
    assert.equal(got, reasons.get(name), name);
    if (got === 'whole') assert.deepEqual(writePack(files), Buffer.from(bytes), name + ' written back');
  }
});
