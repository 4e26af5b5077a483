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
  const wordsRegion = document.getElementById('words');
  const loading = document.getElementById('loading');
  const params = new URLSearchParams(location.search);
  const manualClock = params.get('clock') === 'manual';  // tests step virtual time
  // Two copies of the game under two paths of one host are two games.
  const scope = location.pathname.replace(/[^/]*$/, '');
  const page = window.valmerio = { trace: () => {}, warn: (l) => console.warn('valmerio: ' + l) };
  page.stop = (why, detail) => fail(why, detail);  // the game's loop stops its timers too, once it runs

  function setState(s) { root.dataset.state = s; }
  // The game cannot start or go on: one sentence in the page, the
  // browser's own words only as a detail after it.
  function fail(why, detail) {
    if (status.dataset.missing) return;  // a page file that did not load was named already
    setState('error');
    prompt.hidden = true;
    loading.hidden = true;
    status.className = 'error';
    status.textContent = 'ゲームを始められません: ' + why + (detail ? ' (' + detail + ')' : '');
    console.error('valmerio: ' + why + (detail ? ' (' + detail + ')' : ''));
  }

  // Notices: one line at a time, in Japanese, outside the picture (below
  // it, or over the black border above it when there is no room below),
  // each known by what it is about and gone when no longer true.
  const notices = new Map();  // topic -> {text, detail, until}
  let noticeTimer = 0;
  function say(topic, text, detail, forMs) {
    notices.set(topic, { text, detail: detail || '', until: forMs ? performance.now() + forMs : Infinity });
    showNotice();
  }
  function unsay(topic) {
    if (notices.delete(topic)) showNotice();
  }
  function showNotice() {
    clearTimeout(noticeTimer);
    const now = performance.now();
    for (const [k, n] of notices) if (n.until <= now) notices.delete(k);
    const last = [...notices.values()].pop();
    if (!last) { notice.classList.add('gone'); return; }
    notice.classList.remove('gone');
    notice.querySelector('.text').textContent = last.text;
    notice.querySelector('.detail').textContent = last.detail;
    notice.title = last.detail;
    page.notice = last.text;
    const next = Math.min(...[...notices.values()].map((n) => n.until));
    if (next < Infinity) noticeTimer = setTimeout(showNotice, next - now + 10);
  }
  page.notices = () => [...notices.values()].map((n) => n.text);
  showNotice();

  // The picture's size. Whole scales, counted in device pixels, while the
  // largest one fills most of the room (every picture pixel the same square
  // of screen pixels); below that (phones, small laptop tabs) the largest
  // size that fits, drawn enlarged by a whole number and sampled down
  // smoothly, so that strokes stay whole. The picture's corner lies on a
  // whole device pixel; a notice takes the border below or above it.
  const MOST = 0.8;
  const shown = document.createElement('canvas');  // the game's frame at its own size
  shown.width = W;
  shown.height = H;
  let prescale = 1;
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const room = Math.min(innerWidth * dpr / W, innerHeight * dpr / H);
    const whole = Math.floor(room);
    const s = whole >= 1 && whole >= MOST * room ? whole : room;
    const k = s === whole ? 1 : Math.max(1, Math.ceil(s));
    if (k !== prescale || canvas.width !== W * k) {
      prescale = k;
      canvas.width = W * k;
      canvas.height = H * k;
      redraw();
    }
    canvas.classList.toggle('smooth', k > 1 || s < 1);
    const left = Math.round((innerWidth * dpr - W * s) / 2) / dpr, top = Math.round((innerHeight * dpr - H * s) / 2) / dpr;
    canvas.style.width = (W * s / dpr) + 'px';
    canvas.style.height = (H * s / dpr) + 'px';
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    page.scale = s;
    page.prescale = k;
    // Notices below the picture when a line fits there, else over the border above it, else over its top edge.
    const below = innerHeight - (top + H * s / dpr), line = 22;
    notice.classList.toggle('over', below < line && top < line);
    if (below >= line || below >= top) { notice.style.top = ''; notice.style.bottom = Math.max(0, (below - line) / 2) + 'px'; }
    else { notice.style.bottom = ''; notice.style.top = Math.max(0, (top - line) / 2) + 'px'; }
    // A phone held upright: the picture takes the width; turning it gives more.
    if (innerHeight > innerWidth * 1.2 && root.dataset.state === 'running') say('turn', '横向きにすると大きく表示されます', '', 10000);
    else unsay('turn');
  }
  // The last frame drawn, enlarged into the visible canvas.
  function redraw() {
    const c = canvas.getContext('2d', { alpha: false });
    c.imageSmoothingEnabled = false;
    c.drawImage(shown, 0, 0, W * prescale, H * prescale);
  }
  addEventListener('resize', fit);
  fit();

  // A file of the site that could not be loaded, named in the game's words.
  class SiteFileError extends Error {
    constructor(url, detail, damaged) {
      super('ゲームのファイル「' + url + '」' + (damaged ? 'が壊れています。' : 'を読み込めませんでした。') + 'ページを読み込み直してください。');
      this.detail = detail || '';
    }
  }

  // `onBytes(n)` hears of every piece as it arrives (the progress bar).
  async function fetchBytes(url, options, onBytes) {
    let r;
    try { r = await fetch(url, options); } catch (e) { throw new SiteFileError(url, e && e.message); }
    if (!r.ok) throw new SiteFileError(url, r.status + ' ' + r.statusText);
    let bytes;
    try {
      if (onBytes && r.body && r.body.getReader) {
        const reader = r.body.getReader(), parts = [];
        let n = 0;
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          parts.push(value);
          n += value.length;
          onBytes(value.length);
        }
        bytes = new Uint8Array(n);
        let at = 0;
        for (const p of parts) { bytes.set(p, at); at += p.length; }
      } else {
        bytes = new Uint8Array(await r.arrayBuffer());
        if (onBytes) onBytes(bytes.length);
      }
    } catch (e) { throw new SiteFileError(url, e && e.message); }
    page.bytes = (page.bytes || 0) + bytes.length;
    // Stored gzipped; a host that already undid the gzip is fine too.
    if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
      try {
        const s = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
        bytes = new Uint8Array(await new Response(s).arrayBuffer());
      } catch (e) { throw new SiteFileError(url, e && e.message, true); }
    }
    return bytes;
  }

  // A pack of the game folder (formats/pack.h, read by pack.js): its files
  // are handed on only when all are whole.
  function unpack(bytes, url, each) {
    const r = readPack(bytes);
    if (r.why) throw new SiteFileError(url, r.why, true);
    for (const [path, data] of r.files) each(path, data);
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

  // The browser can run the game: WebAssembly with vector instructions,
  // gzip streams, and every page script.
  function browserCan() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('このブラウザは WebAssembly に対応していません。新しいブラウザで開いてください。 (This browser has no WebAssembly: please open the game in a current browser.)');
      return false;
    }
    // The game is built with WebAssembly's vector instructions: a module
    // that uses one must validate.
    const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
      65, 0, 253, 15, 253, 98, 11]);
    if (typeof DecompressionStream !== 'function' || !WebAssembly.validate(simd)) {
      fail('このブラウザは古すぎます。新しいブラウザで開いてください。 (This browser is too old to load the game: please open it in a current browser.)');
      return false;
    }
    for (const [name, there] of [['audio', typeof GameAudio], ['storage', typeof PlayerStorage], ['zip', typeof storedZip],
      ['wasm', typeof GameModule], ['valmerio', typeof createValmerio]]) {
      if (there !== 'function') {
        const el = [...document.scripts].find((e) => (e.getAttribute('src') || '').startsWith(name + '-') || e.getAttribute('src') === name + '.js');
        if (el) window.valmerioMissing(el); else fail('ページのファイルが足りません (' + name + ')');
        return false;
      }
    }
    return true;
  }

  // The progress of what must load before the game can start: a bar of
  // bytes, in the prompt's place once the player has given the gesture.
  function makeProgress() {
    const bar = document.getElementById('progress'), text = document.getElementById('progress-text');
    const p = {
      total: 0, done: 0,
      expect(n) { p.total += n; p.show(); },
      add(n) { p.done += n; p.show(); },
      show() {
        bar.max = Math.max(1, p.total);
        bar.value = Math.min(p.done, p.total);
        text.textContent = '読み込み中… ' + Math.floor(100 * Math.min(1, p.done / Math.max(1, p.total))) + '%';
        page.progress = { done: p.done, total: p.total };
      },
    };
    return p;
  }

  // The files the first frame needs, fetched at once: the module, the
  // first part of the game folder, the first glyph file, the player's files.
  // The rest of the folder follows (loadRest).
  function loadFirst(assets, storage, progress, pageHooks) {
    const need = [assets.wasm, assets.start, assets.glyphsStart];
    for (const f of need) progress.expect(f.bytes);
    const count = (n) => progress.add(n);
    const wasm = fetchBytes(assets.wasm.file, undefined, count);
    const module = wasm.then((bytes) => createValmerio({
      // The module is given its bytes: a file that cannot be loaded is the
      // page's to name, and no toolchain message reaches the player.
      instantiateWasm: (imports, ready) => {
        WebAssembly.instantiate(bytes, imports).then((r) => ready(r.instance, r.module))
          .catch((e) => { throw new SiteFileError(assets.wasm.file, e && e.message, true); });
        return {};
      },
      print: () => {}, printErr: (l) => console.warn('valmerio: ' + l),
      page: pageHooks,
    })).catch((e) => { throw e instanceof SiteFileError ? e : new SiteFileError(assets.wasm.file, e && e.message, true); });
    return Promise.all([module, fetchBytes(assets.start.file, undefined, count),
      fetchBytes(assets.glyphsStart.file, undefined, count), storage.open()]);
  }

  // Hands a pack of the game folder to the game.
  function addPack(game, bytes, url) { unpack(bytes, url, (path, data) => game.addAsset(path, data)); }

  async function main() {
    if (!browserCan()) return;
    status.textContent = '読み込み中… (loading)';
    const alreadyOpen = () => {
      setState('already-open');
      status.textContent = 'ヴァルメリオはすでに別のタブで開いています。そちらで遊んでください。 (The game is already open in another tab.)';
    };
    if (!(await takeInstanceLock(alreadyOpen))) return alreadyOpen();
    setState('loading');
    status.textContent = '読み込み中… (loading)';
    let virtualNow = 0;
    const audio = new GameAudio({}, '', manualClock ? () => virtualNow : null);
    tellAboutSound(audio);
    const storage = new PlayerStorage('valmerio:' + scope, (why) => {
      say('storage', '設定と進み具合はこのページを開いている間だけ覚えています', 'ブラウザの保存領域が使えません: ' + why, 15000);
    });
    page.storage = storage;
    page.audio = audio;
    const progress = makeProgress();
    const downloads = [];
    const hooks = {
      music: audio.music, waves: audio.waves, storage, clock: (ms) => { virtualNow = ms; }, trace: (l) => page.trace(l), warn: (l) => page.warn(l),
      download: {
        add: (name, bytes) => downloads.push({ name, bytes }),
        done: () => offerDownloads(downloads.splice(0)),
      },
    };

    // The start prompt as soon as the page can take the gesture; what the
    // first frame needs loads behind it.
    const gesture = askForGesture(audio);
    showPrompt();
    const assets = JSON.parse(new TextDecoder().decode(await fetchBytes('assets.json', { cache: 'no-cache' })));
    audio.tunes = assets.tunes;
    page.assets = assets;
    const first = loadFirst(assets, storage, progress, hooks);
    // A file that cannot be loaded is named at once, gesture or not.
    first.catch((e) => fail(e.message, e.detail));
    await gesture;
    prompt.hidden = true;
    loading.hidden = false;
    storage.keep();
    const [mod, startPack, glyphsStart, stored] = await first;
    loading.hidden = true;

    const game = new GameModule(mod, (why, detail) => page.stop(why, detail));
    page.module = mod;
    page.game = game;
    addPack(game, startPack, assets.start.file);
    if (!game.setGlyphs(glyphsStart)) throw new SiteFileError(assets.glyphsStart.file, '', true);
    for (const [name, bytes] of stored) game.addPlayerFile(name, bytes);
    const rest = loadRest(game, assets, () => (manualClock ? virtualNow : performance.now() - (page.t0 || 0)));
    // On a manual clock (tests) virtual time does not wait for the
    // network: the whole folder is in before the start.
    if (manualClock) await rest.all;
    if (game.ended) return;
    run(game, audio, rest, () => virtualNow, (t) => { virtualNow = t; });
  }

  function showPrompt() {
    setState('ready');
    page.readyAt = performance.now();
    status.textContent = '';
    prompt.hidden = false;
  }

  // A mouse press, the end of a tap or a key of the game's (the browser's
  // own keys stay the browser's): the moments a browser lets a page start
  // its sound, so the sound starts here, in the handler.
  function askForGesture(audio) {
    return new Promise((resolve) => {
      const go = (e) => {
        if (e.type === 'keydown' && !virtualKey(e)) return;
        if (e.type === 'pointerdown' && e.pointerType !== 'mouse') return;
        if (e.type === 'pointerup' && e.pointerType === 'mouse') return;
        if (root.dataset.state !== 'ready') return;
        e.preventDefault();
        e.stopPropagation();
        for (const t of ['pointerdown', 'pointerup', 'keydown']) removeEventListener(t, go, true);
        if (e.type === 'keydown') swallowUp.add(e.code);
        page.gestureAt = performance.now();
        audio.start();
        // What still loads shows in the prompt's place.
        prompt.hidden = true;
        loading.hidden = false;
        resolve();
      };
      for (const t of ['pointerdown', 'pointerup', 'keydown']) addEventListener(t, go, true);
    });
  }

  // Sound that cannot be heard is said in one line, and the game plays on.
  function tellAboutSound(audio) {
    audio.onTrouble = (kind, tune, why) => {
      if (kind === 'sound') say('sound', '音が出せません（ブラウザが音声を止めています）。ゲームはそのまま遊べます', why);
      else say('tune:' + tune, '曲「' + tune + '」を再生できません。ゲームはそのまま遊べます', why, 12000);
    };
    audio.onPlaying = (kind) => {
      if (kind === 'sound') unsay('sound');
      else for (const k of [...notices.keys()]) if (k.startsWith('tune:')) unsay(k);
    };
  }

  // The rest of the game folder, behind the first frame; the whole glyph
  // atlas once the game draws in a system face; the bonus pictures after an
  // episode. While the rest is on its way, the game holds an input that
  // could lead past what is here (vm_files_pending).
  function loadRest(game, assets, now) {
    const r = { restIn: false, glyphsIn: false, glyphsWanted: false };
    const pending = () => !r.restIn || (r.glyphsWanted && !r.glyphsIn);
    const settle = () => { if (!pending()) { unsay('rest'); game.filesPending(false, now()); } };
    let shownAt = 0;
    const progress = { total: assets.rest.bytes, done: 0 };
    const tell = (n) => {
      progress.done += n;
      // Said only when it takes a while (a slow link).
      if (!shownAt) shownAt = performance.now();
      else if (performance.now() - shownAt > 700 && pending())
        say('rest', '続きを読み込み中… ' + Math.floor(100 * progress.done / Math.max(1, progress.total)) + '%');
    };
    const failed = (e) => page.stop(e.message, e.detail);
    const restBytes = fetchBytes(assets.rest.file, undefined, tell);
    // Fetched at once on a manual clock, else when the game wants them.
    let glyphBytes = null;
    r.glyphs = () => {
      if (glyphBytes) return;
      if (r.glyphBytesNow) {  // a manual clock: already here, set at once
        glyphBytes = Promise.resolve();
        if (!game.setGlyphs(r.glyphBytesNow)) failed(new SiteFileError(assets.glyphs.file, '', true));
        r.glyphBytesNow = null;
        return;
      }
      {
        r.glyphsWanted = true;
        game.filesPending(true, now());
        glyphBytes = fetchBytes(assets.glyphs.file);
        glyphBytes.then((b) => {
          if (!game.setGlyphs(b)) throw new SiteFileError(assets.glyphs.file, '', true);
          r.glyphsIn = true;
          settle();
        }).catch(failed);
      }
    };
    game.filesPending(true, now());
    r.rest = restBytes.then((b) => { addPack(game, b, assets.rest.file); r.restIn = true; settle(); });
    r.rest.catch(failed);
    r.all = manualClock ? Promise.all([r.rest, fetchBytes(assets.glyphs.file).then((b) => { r.glyphBytesNow = b; })]) : r.rest;
    // The bonus portraits are wanted only after an episode: they are
    // fetched once one has been seen.
    r.bonus = () => {
      if (!page.bonusLoaded) {
        page.bonusLoaded = fetchBytes(assets.bonus.file).then((b) => addPack(game, b, assets.bonus.file))
          .catch((e) => { page.bonusLoaded = null; say('bonus', 'おまけ画像を読み込めません', e.message, 12000); });
      }
      return page.bonusLoaded;
    };
    page.loadBonus = r.bonus;
    return r;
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
    say('download', files.length + ' 枚のおまけ画像を valmerio-portraits.zip にまとめてダウンロードしました', '', 10000);
  }

  // The game on the page: its clock, its pump on the page's timers, its
  // frames on animation frames, the words it shows, and the player's keys,
  // pointer and pads.
  function run(game, audio, rest, getVirtual, setVirtual) {
    const t0 = page.t0 = performance.now();
    const now = () => (manualClock ? getVirtual() : performance.now() - t0);
    const loop = gameLoop(game, audio, rest, now);
    page.stop = (why, detail) => loop.stop(why, detail);
    installKeys(game, loop, now);
    installPointer(game, loop, now);

    if (!game.start(now())) return;
    setState('running');
    fit();
    page.state = () => game.state();
    page.frameHash = () => game.frameHash();
    page.words = () => wordsRegion.textContent;
    // Tests: with ?clock=manual the game's time moves only when told, one
    // due timer after another, as a headless run moves it.
    page.advance = (ms) => {
      const end = getVirtual() + ms;
      game.advanceTo(end);
      loop.takeNews();
      setVirtual(end);
      loop.draw(true);
      return end;
    };
    page.now = now;
    page.ticks = () => game.totalTicks();
    page.key = (down, vk) => loop.key(down, vk);
    page.choiceAt = (x, y) => game.choiceAt(x, y);
    loop.takeNews();
    loop.draw(true);
    if (!manualClock) loop.pump();
    keepForOffline(rest, audio);
    // Kept in the back/forward cache, the page comes back as it was.
    addEventListener('pagehide', (e) => { if (!e.persisted) game.close(); });
  }

  // Wakes at the next deadline of the game's timers (or a tune's end), and
  // acts on what the game says after it moved.
  function gameLoop(game, audio, rest, now) {
    const ctx = canvas.getContext('2d', { alpha: false });
    const shownCtx = shown.getContext('2d', { alpha: false });
    const image = shownCtx.createImageData(W, H);
    let timer = 0, pumping = false, framePending = false;
    const pads = gamepads(game, now, () => l.repump());
    const l = {
      stop(why, detail) {
        clearTimeout(timer);
        game.ended = true;
        audio.music.stop();
        audio.waves.stop();
        fail(why, detail);
      },
      pump() {
        clearTimeout(timer);
        timer = 0;
        pumping = true;
        // The pads are looked at as often as the game looks at its keys.
        if (!game.ended) { try { pads.read(); } catch (e) { /* pads refused to this page */ } }
        const next = game.pump(now());
        pumping = false;
        if (next < 0) return;
        l.takeNews();
        if (manualClock) return;
        // A tune's end already past is the watch's to act on: its deadline
        // is in `next` then.
        let tuneEnd = audio.music.endsAt() - page.t0;
        if (tuneEnd <= now()) tuneEnd = Infinity;
        let wait = Math.max(0, Math.min(next, tuneEnd) - now());
        // A game controller is read on the game's own cadence, idle or not.
        if (pads.connected()) wait = Math.min(wait, 50);
        timer = setTimeout(l.pump, Math.min(wait, 1000));
      },
      // After a key, a click or a tune's end: the game acts on it now.
      // Inside a pump (a pad read there) the pump itself sets the next wake.
      repump() {
        if (game.ended || manualClock || pumping) return;
        l.pump();
      },
      // What the game says after it moved: a new frame to draw, the bonus
      // pictures wanted, new words, the glyphs of a system face wanted.
      takeNews() {
        const news = game.news();
        if (news & News.frame) l.wantFrame();
        if ((news & News.bonus) && !page.bonusLoaded) rest.bonus();
        if (news & News.words) wordsRegion.textContent = game.words();
        if (news & News.systemFont) rest.glyphs();
      },
      // A frame is drawn on the display's next refresh when the game made a
      // new one, and only then: an idle game costs the page nothing.
      wantFrame() {
        if (framePending) return;
        framePending = true;
        requestAnimationFrame(() => { framePending = false; l.draw(false); });
      },
      draw(force) {
        const px = game.frame(force, W, H);
        if (!px) return;
        image.data.set(px);
        shownCtx.putImageData(image, 0, 0);
        if (prescale === 1) ctx.putImageData(image, 0, 0); else redraw();
        if (!page.firstFrameAt) page.firstFrameAt = performance.now();
      },
      // Keys go to the game as they come; it holds back a release that comes
      // before its timer has seen the press, so a quick tap is never lost.
      key(down, vk) {
        if (game.ended) return;
        game.key(down, vk, now());
        l.repump();
      },
      click(x, y, secondary) {
        if (game.ended) return;
        game.pointer(x, y, secondary, now());
        l.repump();
      },
    };
    audio.onTuneEnd = l.repump;
    return l;
  }

  function installKeys(game, loop) {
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
      loop.key(true, vk);
    });
    addEventListener('keyup', (e) => {
      const vk = virtualKey(e);
      if (!vk) return;
      e.preventDefault();
      loop.key(false, vk);
    });
  }

  // Pointer and touch: a click or tap is Enter, a right click or a
  // two-finger tap is Shift; on a menu tile or a collection cell the game
  // walks its cursor there first.
  function installPointer(game, loop) {
    const at = (clientX, clientY) => {
      const r = canvas.getBoundingClientRect();
      return [Math.floor((clientX - r.left) * W / r.width), Math.floor((clientY - r.top) * H / r.height)];
    };
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    const touches = new Map();
    let maxTouches = 0, moved = false;
    canvas.addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'touch') {
        touches.set(e.pointerId, [e.clientX, e.clientY]);
        maxTouches = Math.max(maxTouches, touches.size);
        if (touches.size === 1) moved = false;
        return;
      }
      if (e.button !== 0 && e.button !== 2) return;
      e.preventDefault();
      const [x, y] = at(e.clientX, e.clientY);
      loop.click(x, y, e.button === 2);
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
      const [x, y] = at(first[0], first[1]);
      loop.click(x, y, n >= 2);
    };
    canvas.addEventListener('pointerup', touchEnd);
    canvas.addEventListener('pointercancel', touchEnd);
  }

  // Game controllers through the Gamepad interface: what each holds is
  // handed to the game, which maps it as on the desktop (d-pad and left
  // stick the arrows, A Enter, B Shift).
  // Game controllers. A browser looks for them as long as the page listens
  // (Chromium 250 times a second, more than the whole idle game costs), so
  // the page listens while one is connected, in a browser where one was
  // used before, and for half a minute after the player's last key, click or
  // touch; a controller first picked up after that is seen at the next one.
  function gamepads(game, now, wake) {
    // ?padwatch=MS: another half minute (tests).
    const listenMs = Number(params.get('padwatch')) || 30000, usedKey = 'valmerio-pad-used';
    const padsSeen = new Set();
    let used = false;
    try { used = localStorage.getItem(usedKey) === '1'; } catch (e) { /* storage refused: listen by input only */ }
    let listening = false, quietTimer = 0;
    const listen = () => {
      if (!listening) {
        listening = true;
        addEventListener('gamepadconnected', wake);
      }
      clearTimeout(quietTimer);
      if (!used) quietTimer = setTimeout(quiet, listenMs);
    };
    // Let go (the browser stops looking). Never once a controller was read:
    // that makes `used` and ends the timer.
    function quiet() {
      listening = false;
      removeEventListener('gamepadconnected', wake);
    }
    for (const t of ['keydown', 'pointerdown', 'touchstart']) addEventListener(t, listen, { capture: true, passive: true });
    document.addEventListener('visibilitychange', () => { if (!document.hidden) listen(); });
    listen();
    const list = () => (listening && navigator.getGamepads ? navigator.getGamepads() : []);
    return {
      connected() {
        for (const gp of list()) if (gp && gp.connected !== false) return true;
        return false;
      },
      read() {
        const here = new Set();
        for (const gp of list()) {
          if (!gp || gp.mapping !== 'standard' || gp.connected === false) continue;
          here.add(gp.index);
          const b = (i) => (gp.buttons[i] && gp.buttons[i].pressed ? 1 : 0);
          const bits = b(12) | b(13) << 1 | b(14) << 2 | b(15) << 3 | b(0) << 4 | b(1) << 5;
          game.pad(gp.index, bits, gp.axes[0] || 0, gp.axes[1] || 0, now());
        }
        for (const index of padsSeen) if (!here.has(index)) game.padGone(index, now());
        padsSeen.clear();
        for (const index of here) padsSeen.add(index);
        if (here.size && !used) {
          used = true;
          clearTimeout(quietTimer);
          try { localStorage.setItem(usedKey, '1'); } catch (e) { /* remembered for this visit only */ }
        }
      },
    };
  }

  // The service worker keeps the site for offline play, once the game runs
  // (it takes no bytes from the first frame): the whole site, with the tunes
  // in the encoding this browser plays. Tests wait on page.offlineReady.
  function keepForOffline(rest, audio) {
    page.offlineReady = new Promise((resolve) => {
      if (!('serviceWorker' in navigator) || manualClock) { resolve(false); return; }
      const ask = async () => {
        try {
          const reg = await navigator.serviceWorker.register('sw.js');
          await rest.rest;
          const worker = reg.active || (await navigator.serviceWorker.ready).active;
          const tunes = Object.values(page.assets.tunes).map((t) => t[audio.encoding]);
          navigator.serviceWorker.addEventListener('message', (e) => {
            if (e.data && 'kept' in e.data) resolve(e.data.failed === 0);
          });
          worker.postMessage({ keep: [...page.assets.keep, ...tunes] });
        } catch (e) {
          console.warn('valmerio: no offline copy: ' + (e && e.message ? e.message : e));
          resolve(false);
        }
      };
      ask();
    });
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

  main().catch((e) => (e instanceof SiteFileError ? fail(e.message, e.detail) : fail('ゲームが止まりました。ページを読み込み直してください。', e && e.message ? e.message : String(e))));
})();
