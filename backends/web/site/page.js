'use strict';
// The browser edition's page: loads the game, takes the player's first
// gesture (browsers allow sound only after one), then runs the game on the
// page's timers and draws its frames on animation frames.
//
// Where the page is, for players and for tests:
// document.documentElement.dataset.state is loading, ready (the start
// prompt), running, already-open (another tab plays) or error (the reason
// is shown in the page).
(function () {
  // The game's numbers by name (names.js, written from the game's own lists).
  const VK = valmerioNames.vk;
  const W = valmerioNames.picture.width, H = valmerioNames.picture.height;
  const root = document.documentElement;
  const canvas = document.getElementById('screen');
  canvas.width = W;
  canvas.height = H;
  const prompt = document.getElementById('prompt');
  const status = document.getElementById('status');
  const notice = document.getElementById('notice');
  const params = new URLSearchParams(location.search);
  const manualClock = params.get('clock') === 'manual';  // tests step virtual time
  // Two copies of the game under two paths of one host are two games.
  const scope = location.pathname.replace(/[^/]*$/, '');
  const page = window.valmerio = { trace: () => {}, warn: (l) => console.warn('valmerio: ' + l) };

  function setState(s) { root.dataset.state = s; }
  function fail(why) {
    setState('error');
    prompt.hidden = true;
    status.className = 'error';
    status.textContent = 'ゲームを始められません: ' + why;
    console.error('valmerio: ' + why);
  }
  function say(line) {
    notice.textContent = line;
  }

  // The largest whole scale that fits, counted in device pixels so that
  // every picture pixel is the same number of screen pixels.
  // A tab smaller than the picture shows it whole, smaller (and no longer
  // sharp). The picture's corner lies on a whole device pixel.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const room = Math.min(innerWidth * dpr / W, innerHeight * dpr / H);
    const s = room >= 1 ? Math.floor(room) : room;
    canvas.style.width = (W * s / dpr) + 'px';
    canvas.style.height = (H * s / dpr) + 'px';
    canvas.style.left = (Math.round((innerWidth * dpr - W * s) / 2) / dpr) + 'px';
    canvas.style.top = (Math.round((innerHeight * dpr - H * s) / 2) / dpr) + 'px';
    page.scale = s;
  }
  addEventListener('resize', fit);
  fit();

  async function fetchBytes(url, options) {
    const r = await fetch(url, options);
    if (!r.ok) throw new Error('"' + url + '" could not be loaded (' + r.status + ' ' + r.statusText + ')');
    let bytes = new Uint8Array(await r.arrayBuffer());
    page.bytes = (page.bytes || 0) + bytes.length;
    // Stored gzipped; a host that already undid the gzip is fine too.
    if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
      const s = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      bytes = new Uint8Array(await new Response(s).arrayBuffer());
    }
    return bytes;
  }

  // A pack: "VMPK", a count, then for each file its path length, path,
  // size and bytes (little-endian 32-bit numbers).
  function unpack(bytes, url, each) {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const dec = new TextDecoder();
    if (bytes.length < 8 || dec.decode(bytes.subarray(0, 4)) !== 'VMPK') throw new Error('"' + url + '" is damaged');
    let at = 8;
    for (let n = v.getUint32(4, true); n > 0; --n) {
      if (at + 4 > bytes.length) throw new Error('"' + url + '" is damaged');
      const len = v.getUint32(at, true);
      const path = dec.decode(bytes.subarray(at + 4, at + 4 + len));
      const size = v.getUint32(at + 4 + len, true);
      const start = at + 8 + len;
      if (start + size > bytes.length) throw new Error('"' + url + '" is damaged at ' + path);
      each(path, bytes.subarray(start, start + size));
      at = start + size;
    }
  }

  // One tab plays; another tab of the same site says so and starts
  // nothing until the first is closed (then it loads as a first tab would).
  function takeInstanceLock(onWaiting) {
    const name = 'valmerio:' + scope;
    if (navigator.locks && navigator.locks.request) {
      return new Promise((resolve) => {
        const hold = () => new Promise(() => {});  // held while the tab lives
        navigator.locks.request(name, { ifAvailable: true }, (lock) => {
          if (lock) { resolve(true); return hold(); }
          onWaiting();
          navigator.locks.request(name, () => { resolve(true); return hold(); }).catch(() => resolve(true));
          return undefined;
        }).catch(() => resolve(true));
      });
    }
    // Without Web Locks: ask the other tabs whether one plays.
    if (!window.BroadcastChannel) return Promise.resolve(true);
    const ch = new BroadcastChannel(name);
    return new Promise((resolve) => {
      let taken = false;
      ch.onmessage = (e) => {
        if (e.data === 'playing?' && taken) ch.postMessage('playing');
        if (e.data === 'playing' && !taken) { ch.onmessage = null; resolve(false); }
      };
      ch.postMessage('playing?');
      setTimeout(() => { if (ch.onmessage) { taken = true; resolve(true); } }, 300);
    });
  }

  function withString(mod, s, f) {
    const n = mod.lengthBytesUTF8(s) + 1, p = mod._malloc(n);
    mod.stringToUTF8(s, p, n);
    try { return f(p); } finally { mod._free(p); }
  }
  function withBytes(mod, bytes, f) {
    const p = mod._malloc(Math.max(1, bytes.length));
    mod.HEAPU8.set(bytes, p);
    try { return f(p, bytes.length); } finally { mod._free(p); }
  }

  // Keys: the codes the game was written against. The browser keeps its own
  // keys (F1-F12, and Ctrl or Cmd with anything).
  const named = { Enter: VK.Enter, NumpadEnter: VK.Enter, ShiftLeft: VK.Shift, ShiftRight: VK.Shift,
    ArrowLeft: VK.Left, ArrowUp: VK.Up, ArrowRight: VK.Right, ArrowDown: VK.Down, Backspace: VK.Backspace,
    Tab: VK.Tab, ControlLeft: VK.Control, ControlRight: VK.Control, Pause: VK.Pause, CapsLock: VK.CapsLock,
    Escape: VK.Escape, Space: VK.Space, PageUp: VK.PageUp, PageDown: VK.PageDown, End: VK.End, Home: VK.Home,
    Insert: VK.Insert, Delete: VK.Delete, Numpad0: VK.Numpad0 };
  function virtualKey(e) {
    const c = e.code || '';
    if (/^F([1-9]|1[0-2])$/.test(c)) return 0;
    if ((e.ctrlKey || e.metaKey) && !/^Control/.test(c)) return 0;
    if (c === 'AltLeft' || c === 'AltRight' || c === 'MetaLeft' || c === 'MetaRight') return 0;
    if (named[c]) return named[c];
    let m;
    if ((m = /^Key([A-Z])$/.exec(c))) return VK.LetterA + m[1].charCodeAt(0) - 'A'.charCodeAt(0);
    if ((m = /^Digit([0-9])$/.exec(c))) return VK.Digit0 + Number(m[1]);
    if ((m = /^Numpad([1-9])$/.exec(c))) return VK.Numpad0 + Number(m[1]);
    // Any other key still counts as a key of its own.
    let h = 0;
    for (const ch of c) h = (h * 31 + ch.charCodeAt(0)) & 0x7F;
    return VK.OtherKeys + h;
  }

  async function main() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('このブラウザは WebAssembly に対応していません。新しいブラウザで開いてください。 (This browser has no WebAssembly: please open the game in a current browser.)');
      return;
    }
    // The game is built with WebAssembly's vector instructions: a module
    // that uses one must validate.
    const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
      65, 0, 253, 15, 253, 98, 11]);
    if (typeof DecompressionStream !== 'function' || !WebAssembly.validate(simd)) {
      fail('このブラウザは古すぎます。新しいブラウザで開いてください。 (This browser is too old to load the game: please open it in a current browser.)');
      return;
    }
    status.textContent = '読み込み中… (loading)';
    const alreadyOpen = () => {
      setState('already-open');
      status.textContent = 'ヴァルメリオはすでに別のタブで開いています。そちらで遊んでください。 (The game is already open in another tab.)';
    };
    if (!(await takeInstanceLock(alreadyOpen))) return alreadyOpen();
    setState('loading');
    status.textContent = '読み込み中… (loading)';
    const manifest = JSON.parse(new TextDecoder().decode(await fetchBytes('manifest.json', { cache: 'no-cache' })));
    let virtualNow = 0;
    const audio = new GameAudio(manifest.tunes, '', manualClock ? () => virtualNow : null);
    const storage = new PlayerStorage('valmerio:' + scope, (why) => {
      say('設定と進み具合はこの訪問の間だけ覚えています（ブラウザの保存領域が使えません: ' + why + '）');
    });
    const downloads = [];
    const [core, glyphs, stored, mod] = await Promise.all([
      fetchBytes(manifest.core), fetchBytes(manifest.glyphs), storage.open(),
      createValmerio({
        locateFile: (f) => (f.endsWith('.wasm') ? manifest.wasm : f),
        page: {
          music: audio.music, waves: audio.waves, storage, clock: (ms) => { virtualNow = ms; }, trace: (l) => page.trace(l), warn: (l) => page.warn(l),
          download: {
            add: (name, bytes) => downloads.push({ name, bytes }),
            done: () => offerDownloads(downloads.splice(0)),
          },
        },
      }),
    ]);
    page.module = mod;
    unpack(core, manifest.core, (path, bytes) => withString(mod, path, (p) => withBytes(mod, bytes, (d, n) => mod._vm_add_asset(p, d, n))));
    if (!withBytes(mod, glyphs, (d, n) => mod._vm_set_glyphs(d, n))) throw new Error('"' + manifest.glyphs + '" is damaged');
    for (const [name, bytes] of stored) withString(mod, name, (p) => withBytes(mod, bytes, (d, n) => mod._vm_add_player_file(p, d, n)));
    // The bonus portraits are wanted only after an episode: they are
    // fetched once one has been seen.
    page.loadBonus = () => {
      if (!page.bonusLoaded) {
        page.bonusLoaded = fetchBytes(manifest.bonus).then((b) => unpack(b, manifest.bonus, (path, bytes) =>
          withString(mod, path, (p) => withBytes(mod, bytes, (d, n) => mod._vm_add_asset(p, d, n)))))
          .catch((e) => { page.bonusLoaded = null; say('おまけの絵を読み込めません: ' + e.message); });
      }
      return page.bonusLoaded;
    };
    page.storage = storage;
    page.audio = audio;

    setState('ready');
    page.readyAt = performance.now();
    status.textContent = '';
    prompt.hidden = false;
    await new Promise((resolve) => {
      // A mouse press, the end of a tap or a key of the game's (the
      // browser's own keys stay the browser's): the moments a browser lets
      // a page start its sound, so the sound starts here, in the handler.
      const go = (e) => {
        if (e.type === 'keydown' && !virtualKey(e)) return;
        if (e.type === 'pointerdown' && e.pointerType !== 'mouse') return;
        if (e.type === 'pointerup' && e.pointerType === 'mouse') return;
        e.preventDefault();
        e.stopPropagation();
        for (const t of ['pointerdown', 'pointerup', 'keydown']) removeEventListener(t, go, true);
        if (e.type === 'keydown') swallowUp.add(e.code);
        audio.start();
        resolve();
      };
      for (const t of ['pointerdown', 'pointerup', 'keydown']) addEventListener(t, go, true);
    });
    prompt.hidden = true;
    storage.keep();
    run(mod, audio, () => virtualNow, (t) => { virtualNow = t; });
  }

  // The release of the key that started the game, and of an Alt+Enter,
  // is no key of the game's either.
  const swallowUp = new Set();
  addEventListener('keyup', (e) => {
    if (swallowUp.delete(e.code)) { e.preventDefault(); e.stopImmediatePropagation(); }
  }, true);
  // The start key held down repeats: its repeats are no key of the game's.
  addEventListener('keydown', (e) => {
    if (e.repeat && swallowUp.has(e.code)) { e.preventDefault(); e.stopImmediatePropagation(); }
  }, true);
  // A browser may suspend the sound (a phone's call, a hidden tab): any
  // gesture wakes it again.
  for (const t of ['pointerup', 'keydown']) addEventListener(t, () => page.audio && page.audio.resume(), true);
  document.addEventListener('visibilitychange', () => page.audio && page.audio.resume());

  function offerDownloads(files) {
    if (!files.length) return;
    const blob = new Blob([storedZip(files)], { type: 'application/zip' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'valmerio-portraits.zip';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    page.downloads = (page.downloads || 0) + 1;
    page.lastDownload = files.map((f) => f.name);
    say(files.length + ' 枚の絵を valmerio-portraits.zip にまとめてダウンロードしました');
  }

  function run(mod, audio, getVirtual, setVirtual) {
    const t0 = performance.now();
    const now = () => (manualClock ? getVirtual() : performance.now() - t0);
    const ctx = canvas.getContext('2d', { alpha: false });
    const image = ctx.createImageData(W, H);
    let timer = 0, ended = false;

    function failed() {
      ended = true;
      clearTimeout(timer);
      audio.music.stop();
      audio.waves.stop();
      fail(mod.UTF8ToString(mod._vm_error()));
    }

    // Wakes at the next deadline of the game's timers (or a tune's end).
    let pumping = false;
    function pump() {
      clearTimeout(timer);
      timer = 0;
      pumping = true;
      let next;
      try {
        // The pads are looked at as often as the game looks at its keys.
        if (!ended) { try { pads(); } catch (e) { /* pads refused to this page */ } }
        next = mod._vm_pump(now());
      } catch (e) {
        pumping = false;
        ended = true;
        fail('ゲームが止まりました (the game stopped): ' + (e && e.message ? e.message : String(e)));
        return;
      }
      pumping = false;
      takeNews();
      if (next < 0) { if (mod.UTF8ToString(mod._vm_error())) failed(); else ended = true; return; }
      if (manualClock) return;
      // A tune's end already past is the watch's to act on: its deadline
      // is in `next` then.
      let tuneEnd = audio.music.endsAt() - t0;
      if (tuneEnd <= now()) tuneEnd = Infinity;
      let wait = Math.max(0, Math.min(next, tuneEnd) - now());
      // A game controller is read on the game's own cadence, idle or not.
      if (padConnected()) wait = Math.min(wait, 50);
      timer = setTimeout(pump, Math.min(wait, 1000));
    }
    // What the game says after it moved: a new frame to draw, the bonus
    // pictures wanted.
    function takeNews() {
      const news = mod._vm_news();
      if (news & 1) wantFrame();
      if ((news & 2) && !page.bonusLoaded) page.loadBonus();
    }
    // After a key, a click or a tune's end: the game acts on it now. Inside
    // a pump (a pad read there) the pump itself sets the next wake.
    function repump() {
      if (ended || manualClock || pumping) return;
      pump();
    }
    audio.onTuneEnd = repump;

    function draw(force) {
      const p = mod._vm_frame(force ? 1 : 0);
      if (!p) return;
      image.data.set(mod.HEAPU8.subarray(p, p + W * H * 4));
      ctx.putImageData(image, 0, 0);
      if (!page.firstFrameAt) page.firstFrameAt = performance.now();
    }

    // Keys go to the game as they come; it holds back a release that comes
    // before its timer has seen the press, so a quick tap is never lost.
    function key(down, vk) {
      if (ended) return;
      send(down, vk);
    }
    function send(down, vk) {
      mod._vm_key(down ? 1 : 0, vk, now());
      if (mod.UTF8ToString(mod._vm_error())) return failed();
      repump();
    }
    // A frame is drawn on the display's next refresh when the game made a
    // new one, and only then: an idle game costs the page nothing.
    let framePending = false;
    function wantFrame() {
      if (framePending) return;
      framePending = true;
      requestAnimationFrame(() => { framePending = false; draw(false); });
    }
    addEventListener('keydown', (e) => {
      if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
        e.preventDefault();
        if (!e.repeat) toggleFullscreen();
        swallowUp.add(e.code);
        return;
      }
      const vk = virtualKey(e);
      if (!vk) return;
      e.preventDefault();
      key(true, vk);
    });
    addEventListener('keyup', (e) => {
      const vk = virtualKey(e);
      if (!vk) return;
      e.preventDefault();
      key(false, vk);
    });

    // Pointer and touch: a click or tap is Enter, a right click or a
    // two-finger tap is Shift; on a menu tile or a collection cell the game
    // walks its cursor there first.
    function point(e) {
      const r = canvas.getBoundingClientRect();
      return [Math.floor((e.clientX - r.left) * W / r.width), Math.floor((e.clientY - r.top) * H / r.height)];
    }
    function click(x, y, secondary) {
      if (ended || !mod._vm_pointer) return;
      mod._vm_pointer(x, y, secondary ? 1 : 0, now());
      if (mod.UTF8ToString(mod._vm_error())) return failed();
      repump();
    }
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    let touches = new Map(), maxTouches = 0, moved = false;
    canvas.addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'touch') {
        touches.set(e.pointerId, [e.clientX, e.clientY]);
        maxTouches = Math.max(maxTouches, touches.size);
        if (touches.size === 1) moved = false;
        return;
      }
      if (e.button !== 0 && e.button !== 2) return;
      e.preventDefault();
      const [x, y] = point(e);
      click(x, y, e.button === 2);
    });
    canvas.addEventListener('pointermove', (e) => {
      const t = touches.get(e.pointerId);
      if (t && Math.hypot(e.clientX - t[0], e.clientY - t[1]) > 12) moved = true;
    });
    const touchEnd = (e) => {
      if (!touches.has(e.pointerId)) return;
      const first = touches.get(e.pointerId);
      touches.delete(e.pointerId);
      if (touches.size > 0) return;
      const n = maxTouches;
      maxTouches = 0;
      if (moved || e.type === 'pointercancel') return;
      const r = canvas.getBoundingClientRect();
      click(Math.floor((first[0] - r.left) * W / r.width), Math.floor((first[1] - r.top) * H / r.height), n >= 2);
    };
    canvas.addEventListener('pointerup', touchEnd);
    canvas.addEventListener('pointercancel', touchEnd);

    // Game controllers through the Gamepad interface: what each holds is
    // handed to the game, which maps it as on the desktop (d-pad and left
    // stick the arrows, A Enter, B Shift).
    const padsSeen = new Set();
    function padConnected() {
      const list = navigator.getGamepads ? navigator.getGamepads() : [];
      for (const gp of list) if (gp && gp.connected !== false) return true;
      return false;
    }
    function pads() {
      const list = navigator.getGamepads ? navigator.getGamepads() : [];
      const here = new Set();
      for (const gp of list) {
        if (!gp || gp.mapping !== 'standard' || gp.connected === false) continue;
        here.add(gp.index);
        const b = (i) => (gp.buttons[i] && gp.buttons[i].pressed ? 1 : 0);
        const bits = b(12) | b(13) << 1 | b(14) << 2 | b(15) << 3 | b(0) << 4 | b(1) << 5;
        mod._vm_pad(gp.index, bits, gp.axes[0] || 0, gp.axes[1] || 0, now());
      }
      for (const index of padsSeen) if (!here.has(index)) mod._vm_pad_gone(index, now());
      padsSeen.clear();
      for (const index of here) padsSeen.add(index);
    }


    if (!mod._vm_start(now())) return failed();
    setState('running');
    page.state = () => JSON.parse(mod.UTF8ToString(mod._vm_state()));
    page.frameHash = () => mod.UTF8ToString(mod._vm_frame_hash());
    // Tests: with ?clock=manual the game's time moves only when told, one
    // due timer after another, as a headless run moves it.
    page.advance = (ms) => {
      const end = getVirtual() + ms;
      if (!ended && mod._vm_advance_to(end) < 0 && mod.UTF8ToString(mod._vm_error())) failed();
      takeNews();
      setVirtual(end);
      draw(true);
      return end;
    };
    page.now = now;
    page.ticks = () => mod._vm_total_ticks();
    page.key = key;
    page.choiceAt = (x, y) => mod._vm_choice_at(x, y);
    draw(true);
    if (!manualClock) pump();
    // Kept in the back/forward cache, the page comes back as it was.
    addEventListener('pagehide', (e) => { if (!e.persisted) mod._vm_close(); });
  }

  function toggleFullscreen() {
    const quiet = (p) => { if (p && p.catch) p.catch(() => {}); };
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      quiet((document.exitFullscreen || document.webkitExitFullscreen).call(document));
    } else {
      const enter = root.requestFullscreen || root.webkitRequestFullscreen;
      if (enter) quiet(enter.call(root));
    }
  }

  main().catch((e) => fail(e && e.message ? e.message : String(e)));
})();
