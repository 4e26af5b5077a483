// The page-wasm contract is stated in one file (backends/web/site/wasm.js):
// every vm_* entry point the module exports and every Module.page callback
// of its EM_JS functions is named there, and the page reaches the module
// only through it (no `_vm_` call elsewhere in the page's scripts).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../backends/web');
const read = (f) => fs.readFileSync(path.join(web, f), 'utf8');
const cpp = fs.readdirSync(web).filter((f) => f.endsWith('.cpp')).map(read).join('\n');
const contract = read('site/wasm.js');

test('every export of the module is called through wasm.js, and only there', () => {
  const exports = [...cpp.matchAll(/EMSCRIPTEN_KEEPALIVE[^(]*?\b(vm_\w+)\s*\(/g)].map((m) => m[1]);
  assert.ok(exports.length >= 20, exports.join(' '));
  for (const name of exports) assert.match(contract, new RegExp(`['_]${name}\\b`), name + ' is not in wasm.js');
  for (const f of fs.readdirSync(path.join(web, 'site')).filter((f) => f.endsWith('.js') && f !== 'wasm.js'))
    assert.doesNotMatch(read('site/' + f), /\._vm_\w+\(/, f + ' calls the module around wasm.js');
});

test('every callback the module makes into the page is stated in wasm.js', () => {
  const calls = new Set([...cpp.matchAll(/Module\.page\.([\w.]+)\(/g)].map((m) => m[1]));
  assert.ok(calls.size >= 15, [...calls].join(' '));
  const stated = contract.split('\n').filter((l) => l.startsWith('//')).join('\n');
  for (const call of calls) {
    const last = call.split('.').pop();
    assert.match(stated, new RegExp(`\\b${last}\\(`), 'Module.page.' + call + ' is not stated in wasm.js');
  }
});
