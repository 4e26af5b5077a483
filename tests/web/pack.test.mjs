// The page's pack reader (backends/web/site/pack.js) on the seeds of the
// C++ reader's fuzzer: each read as tests/fuzz/pack_reasons.txt says, as
// the C++ reader is held to in the fuzz replay; a whole pack's files are
// the pack again, byte for byte, when written back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root, readPack, writePack } from './packs.mjs';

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
    const r = readPack(bytes);
    assert.equal(r.why || 'whole', reasons.get(name), name);
    if (r.why) assert.equal(r.files.length, 0, name + ': files kept from a damaged pack');
    else assert.deepEqual(writePack(r.files), Buffer.from(bytes), name + ' written back');
  }
});
