// Packs in the tests: read with the page's own reader (site/pack.js), and
// written back by the format of formats/pack.h.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const source = fs.readFileSync(path.join(root, 'backends/web/site/pack.js'), 'utf8');
export const readPack = new Function(source + '\nreturn readPack;')();

// [[path, bytes]] of a whole pack.
export function filesOf(bytes) {
  const r = readPack(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  if (r.why) throw new Error('a damaged pack: ' + r.why);
  return r.files;
}

export function writePack(files) {
  const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };
  const parts = [Buffer.from('VMPK'), u32(files.length)];
  for (const [name, bytes] of files) {
    const p = Buffer.from(name, 'utf8');
    parts.push(u32(p.length), p, u32(bytes.length), Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  }
  return Buffer.concat(parts);
}
