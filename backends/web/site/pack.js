'use strict';
// A pack (formats/pack.h): "VMPK", a count, then for each file its path
// length, path (UTF-8, not empty), size and bytes, in little-endian 32-bit
// numbers; nothing after the last file. Read by the C++ reader's rules,
// with its reasons (tests/fuzz/pack_reasons.txt holds both to them).
// bytes -> {files: [[path, bytes]], why: ''}, or no files and why it is damaged.
function readPack(bytes) {
  const damaged = (why) => ({ files: [], why });
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const names = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
  if (bytes.length < 8 || String.fromCharCode(...bytes.subarray(0, 4)) !== 'VMPK') return damaged('not a pack (no VMPK at its start)');
  const n = v.getUint32(4, true);
  const files = [];
  let at = 8;
  for (let i = 1; i <= n; ++i) {
    const which = 'file ' + i + ' of ' + n;
    if (at + 4 > bytes.length) return damaged('it ends before ' + which);
    const len = v.getUint32(at, true);
    if (at + 8 + len > bytes.length) return damaged('it ends inside the name of ' + which);
    if (len === 0) return damaged('file ' + i + ' has no name');
    let path;
    try { path = names.decode(bytes.subarray(at + 4, at + 4 + len)); } catch { return damaged('the name of file ' + i + ' is not UTF-8'); }
    const size = v.getUint32(at + 4 + len, true);
    const start = at + 8 + len;
    if (start + size > bytes.length) return damaged('it ends inside ' + path);
    files.push([path, bytes.subarray(start, start + size)]);
    at = start + size;
  }
  if (at !== bytes.length) return damaged((bytes.length - at) + ' bytes after the last file');
  return { files, why: '' };
}
