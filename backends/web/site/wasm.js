'use strict';
// The contract between the page and the game's WebAssembly module, in one
// place: every entry point the module exports (web_main.cpp, `vm_*`) and
// every callback it makes into the page (the `EM_JS` functions of
// web_main.cpp and web_audio.cpp, all through `Module.page`). The page calls
// the module only through a GameModule, and every call is guarded: a throw
// (the module aborted, ran out of memory) or a failure the game reports
// (vm_error) ends the game with one sentence in the page, never an
// unhandled error.
//
// What the module calls, as `Module.page.…` (the page hands this object to
// createValmerio; each returns at once):
//   storage.put(name, bytes) -> bool   a player file written whole (false: refused)
//   storage.erase(name)                a player file removed
//   trace(line), warn(line)            the game's trace and its warnings
//   download.add(name, bytes), download.done()   bonus pictures to offer as one download
//   clock(ms)                          a virtual clock's time while a handler runs (tests)
//   music.open(hash) -> bool, music.willLoop(loop), music.play() -> bool,
//   music.stopped() -> bool, music.seekToStart(), music.stop(), music.close()
//                                      the tune device (audio.js), a tune known by its FNV-1a hash
//   waves.play(path, bytes), waves.stop()   the wave player (audio.js)
//
// What vm_news answers after a pump, one bit each:
const News = Object.freeze({
  frame: 1,        // a new frame to draw (vm_frame)
  bonus: 2,        // the bonus pictures are wanted (an episode was seen)
  words: 4,        // the words the picture shows changed (vm_words)
  systemFont: 8,   // the game draws its texts in a system font: the glyph atlas is wanted
});

class GameModule {
  // `onFail(sentence)` is told once when the game can go on no longer.
  constructor(mod, onFail) {
    this.mod = mod;
    this.onFail = onFail;
    this.ended = false;
  }

  // One call into the module. Afterwards, a failure the game reported ends it.
  call(name, args, checkError) {
    if (this.ended) return undefined;
    let result;
    try {
      result = this.mod['_' + name](...args);
    } catch (e) {
      this.end('ゲームが止まりました。ページを読み込み直してください。', e && e.message ? e.message : String(e));
      return undefined;
    }
    if (checkError) {
      const why = this.error();
      if (why) this.end(why);
    }
    return result;
  }

  end(sentence, detail) {
    if (this.ended) return;
    this.ended = true;
    this.onFail(sentence, detail);
  }

  string(p) { return p ? this.mod.UTF8ToString(p) : ''; }
  error() {
    try { return this.string(this.mod._vm_error()); } catch (e) { return 'the game stopped'; }
  }

  withString(s, f) {
    const n = this.mod.lengthBytesUTF8(s) + 1, p = this.mod._malloc(n);
    this.mod.stringToUTF8(s, p, n);
    try { return f(p); } finally { this.mod._free(p); }
  }
  withBytes(bytes, f) {
    const p = this.mod._malloc(Math.max(1, bytes.length));
    this.mod.HEAPU8.set(bytes, p);
    try { return f(p, bytes.length); } finally { this.mod._free(p); }
  }
  // Copies into the module's memory may fail (memory cannot grow): guarded too.
  guardedCopy(f) {
    if (this.ended) return undefined;
    try { return f(); } catch (e) {
      this.end('ゲームのためのメモリが足りません。ほかのタブを閉じて読み込み直してください。', e && e.message ? e.message : String(e));
      return undefined;
    }
  }

  // ---- the game folder and the player's files, before the start ----
  addAsset(path, bytes) {
    this.guardedCopy(() => this.withString(path, (p) => this.withBytes(bytes, (d, n) => this.mod._vm_add_asset(p, d, n))));
  }
  addPlayerFile(name, bytes) {
    this.guardedCopy(() => this.withString(name, (p) => this.withBytes(bytes, (d, n) => this.mod._vm_add_player_file(p, d, n))));
  }
  // False: not a glyph file.
  setGlyphs(bytes) { return !!this.guardedCopy(() => this.withBytes(bytes, (d, n) => this.mod._vm_set_glyphs(d, n))); }

  // ---- the game's life ----
  start(now) { return !!this.call('vm_start', [now], false) || (this.end(this.error() || 'the game did not start'), false); }
  // The next wake-up (ms), Infinity when only an input or a tune's end moves the game, -1 when it ended.
  pump(now) {
    const next = this.call('vm_pump', [now], false);
    if (next === undefined) return -1;
    if (next < 0) { const why = this.error(); if (why) this.end(why); else this.ended = true; }
    return next;
  }
  news() { return this.call('vm_news', [], false) || 0; }
  // Tests: virtual time up to `ms`; the next deadline, or -1 when the game ended.
  advanceTo(ms) { const next = this.call('vm_advance_to', [ms], true); return next === undefined ? -1 : next; }
  filesPending(pending, now) { this.call('vm_files_pending', [pending ? 1 : 0, now], true); }
  key(down, vk, now) { this.call('vm_key', [down ? 1 : 0, vk, now], true); }
  pointer(x, y, secondary, now) { this.call('vm_pointer', [x, y, secondary ? 1 : 0, now], true); }
  pad(index, bits, x, y, now) { this.call('vm_pad', [index, bits, x, y, now], true); }
  padGone(index, now) { this.call('vm_pad_gone', [index, now], true); }
  close() { this.call('vm_close', [], false); this.ended = true; }

  // ---- what the game shows ----
  // The frame's RGBA bytes when it changed (or `force`), else null.
  frame(force, width, height) {
    const p = this.call('vm_frame', [force ? 1 : 0], false);
    return p ? this.mod.HEAPU8.subarray(p, p + width * height * 4) : null;
  }
  words() { return this.string(this.call('vm_words', [], false)); }
  frameHash() { return this.string(this.call('vm_frame_hash', [], false)); }
  state() { return JSON.parse(this.string(this.call('vm_state', [], false)) || '{}'); }
  choiceAt(x, y) { const c = this.call('vm_choice_at', [x, y], false); return c === undefined ? -1 : c; }
  totalTicks() { return this.call('vm_total_ticks', [], false) || 0; }
  nextTotal() { return this.call('vm_next_total', [], false) || 0; }
}
