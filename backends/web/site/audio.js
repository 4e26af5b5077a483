'use strict';
// Music and wave sounds of the browser edition, through Web Audio.
//
// Every tune was rendered when the site was built, by the desktop's own
// synthesizer with its settings and soundfont, and is known by the FNV-1a
// hash of the tune file the game hands over. The game sees the device as
// the desktop's: a tune plays, then reports "stopped" once its last tick
// has passed; a looping tune is restarted by the game at that moment. The
// game says beforehand whether it will loop a tune, so the audio graph
// loops it by itself, without a gap, and the game's restart only moves the
// end of the pass on.
//
// Each tune is there in two encodings: Ogg Opus, and AAC in MP4 for an
// engine that cannot decode Opus, fetched only when Opus fails to decode
// (and from then on in its place). A tune that cannot play in either is a
// silent pass of its length, and the page is told (onTrouble).
//
// With a manual clock (tests), time is the page's virtual time and a tune
// ends after its length on that clock, as in a headless run.
class GameAudio {
  constructor(tunes, base, manualClock) {
    this.tunes = tunes;            // hash -> {name, opus, aac, frames, rate}
    this.base = base;
    this.encoding = 'opus';        // 'aac' once Opus did not decode here
    this.onTrouble = null;         // (kind, tune, why): 'tune' that cannot play, or 'sound' that stays off
    this.onPlaying = null;         // () => void: sound plays (what was told is no longer true)
    this.manual = manualClock;     // null, or () => virtual ms
    this.ctx = null;
    this.compressed = new Map();   // file -> Promise<ArrayBuffer>, the fetched tune
    this.buffers = new Map();      // file -> Promise<AudioBuffer|null>
    this.decoded = new Map();      // file -> AudioBuffer|null
    this.waveBuffers = new Map();  // game path -> AudioBuffer
    this.loopBuffers = new Map();  // file -> the looped pass, with the last pass's tail in its start
    this.music = this.makeMusic();
    this.waves = this.makeWaves();
    this.onTuneEnd = null;         // the page wakes the game's pump then
  }

  // Made on the player's first gesture: browsers allow sound only then.
  start() {
    if (this.ctx || this.manual) return;
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return;
    try {
      // Buffers as long as the desktop mixer's (46 ms): fewer wake-ups of the
      // audio thread than the interactive default, sounds as prompt.
      this.ctx = new Ctx({ latencyHint: 0.046 });
      this.out = this.ctx.destination;
      this.resume();
      // A context that stays suspended after the gesture (a browser without
      // a sound device keeps it so) plays nothing: the page says so.
      const check = () => {
        if (!this.ctx) return;
        if (this.ctx.state === 'running') { if (this.onPlaying) this.onPlaying('sound'); } else if (this.onTrouble) this.onTrouble('sound', '', this.ctx.state);
      };
      this.ctx.addEventListener('statechange', check);
      setTimeout(check, 1500);
    } catch (e) {
      this.ctx = null;
      if (this.onTrouble) this.onTrouble('sound', '', e && e.message ? e.message : String(e));
    }
  }

  // A context the browser suspended (no gesture yet, a phone's call)
  // plays again on the next gesture.
  resume() {
    if (this.ctx && this.ctx.state !== 'running' && this.ctx.state !== 'closed') this.ctx.resume().catch(() => {});
  }

  now() { return this.manual ? this.manual() : this.ctx ? this.ctx.currentTime * 1000 : performance.now(); }
  available() { return !!(this.manual || this.ctx); }

  // A tune's file is fetched once and kept (a few hundred kilobytes); it is
  // decoded when played, and only the tune that plays stays decoded (a
  // decoded tune takes some 30 MB).
  fetchTune(tune, encoding) {
    const key = tune.name + '.' + encoding;
    if (!this.compressed.has(key)) {
      const url = this.base + tune[encoding];
      this.compressed.set(key, fetch(url)
        .then(r => { if (!r.ok) throw new Error('"' + tune[encoding] + '": ' + r.status + ' ' + r.statusText); return r.arrayBuffer(); }));
    }
    return this.compressed.get(key);
  }

  // Decoding takes its input away: it is given a copy.
  decode(tune, encoding) {
    return this.fetchTune(tune, encoding).then(b => (this.ctx ? this.ctx.decodeAudioData(b.slice(0)) : null));
  }

  load(file) {
    if (!this.buffers.has(file)) {
      for (const other of [...this.buffers.keys()]) if (other !== file) this.forget(other);
      const tune = Object.values(this.tunes).find(t => t.name === file);
      const first = this.encoding;
      const p = this.decode(tune, first)
        .catch(e => {
          if (first !== 'opus' || !tune.aac) throw e;
          // Opus does not decode here: AAC, now and for every tune after.
          return this.decode(tune, 'aac').then(buf => { this.encoding = 'aac'; return buf; });
        })
        .catch(e => {
          const why = e && e.message ? e.message : String(e);
          console.warn('tune ' + file + ' cannot be played: ' + why);
          if (this.onTrouble) this.onTrouble('tune', file, why);
          return null;
        })
        .then(buf => {
          if (buf && this.onPlaying) this.onPlaying('tune');
          if (this.buffers.get(file) === p) this.decoded.set(file, buf);
          return buf;
        });
      this.buffers.set(file, p);
    }
    return this.buffers.get(file);
  }

  forget(file) {
    this.buffers.delete(file);
    this.decoded.delete(file);
    this.loopBuffers.delete(file);
  }

  // The bytes of decoded audio the page holds now.
  heldBytes() {
    let n = 0;
    for (const b of [...this.decoded.values(), ...this.loopBuffers.values(), ...this.waveBuffers.values()])
      if (b) n += b.length * b.numberOfChannels * 4;
    return n;
  }

  makeMusic() {
    const a = this;
    const m = {
      tune: null, loop: false, playing: false,
      passStart: 0, passEnd: Infinity, source: null, waiting: false,
      open(hash) {
        m.close();
        const t = a.tunes[hash];
        if (!t || !a.available()) return false;
        m.tune = t;
        if (!a.manual) a.load(t.name);
        return true;
      },
      willLoop(loop) { m.loop = loop; },
      length() { return m.tune.frames / m.tune.rate * 1000; },
      play() {
        if (!m.tune) return false;
        if (m.playing && m.source && m.loop && a.now() >= m.passEnd - 1) {
          // The game restarts the tune at its end: the graph has looped it
          // already; this pass ends one length after the last.
          const len = m.length();
          while (m.passEnd <= a.now()) m.passEnd += len;
          m.passStart = m.passEnd - len;
          return true;
        }
        m.stopSource();
        m.playing = true;
        if (a.manual) {
          m.passStart = a.now();
          m.passEnd = m.passStart + m.length();
          return true;
        }
        const buf = a.decoded.get(m.tune.name);
        if (buf === undefined) {          // still on its way: plays when it arrives
          m.passEnd = Infinity;
          m.waiting = true;
          const tune = m.tune;
          a.load(tune.name).then(() => { if (m.tune === tune && m.waiting) { m.waiting = false; m.startSource(); } });
          return true;
        }
        // A tune that cannot be played is a silent pass of its length, as
        // a device without a soundfont would keep the game's time.
        if (buf === null) { m.passStart = a.now(); m.passEnd = m.passStart + m.length(); return true; }
        m.startSource();
        return true;
      },
      startSource() {
        const buf = a.decoded.get(m.tune.name);
        if (!buf) {
          m.passStart = a.now();
          m.passEnd = m.passStart + m.length();
          if (a.onTuneEnd) a.onTuneEnd();
          return;
        }
        const at = a.ctx.currentTime, len = Math.min(buf.duration, m.length() / 1000);
        const play = (buffer, when, offset, duration) => {
          const s = a.ctx.createBufferSource();
          s.buffer = buffer;
          s.connect(a.out);
          if (a.listen) s.connect(a.analyser);
          if (duration === undefined) s.start(when, offset); else s.start(when, offset, duration);
          m.sources.push(s);
          return s;
        };
        const tail = Math.min(buf.duration - len, len / 2);
        if (m.loop && tail > 0) {
          // The first pass as rendered; from its end on, a pass whose start
          // has the last pass's release ringing in it, looped: the notes a
          // pass ends on die away over the next, as the game's synthesizer
          // plays them on.
          play(buf, at, 0, tail);
          const s = play(a.loopBuffer(m.tune.name, buf, len, tail), at + tail, tail);
          s.loop = true;
          s.loopStart = 0;
          s.loopEnd = len;
          m.source = s;
        } else {
          const s = play(buf, at, 0);
          if (m.loop) { s.loop = true; s.loopStart = 0; s.loopEnd = len; }
          m.source = s;
        }
        m.passStart = at * 1000;
        m.passEnd = m.passStart + m.length();
        if (a.onTuneEnd) a.onTuneEnd();
      },
      sources: [],
      stopSource() {
        m.waiting = false;
        for (const s of m.sources) { try { s.stop(); } catch (e) { /* already ended */ } s.disconnect(); }
        m.sources = [];
        m.source = null;
      },
      stopped() { return !m.playing || a.now() >= m.passEnd; },
      seekToStart() {},
      stop() { m.stopSource(); m.playing = false; },
      close() { m.stop(); m.tune = null; },
      // When, in performance.now() milliseconds, the game should look again.
      endsAt() {
        if (!m.playing || m.passEnd === Infinity) return Infinity;
        return performance.now() + Math.max(0, m.passEnd - a.now());
      },
    };
    return m;
  }

  // The tune's pass of `len` seconds with the release after it (`tail`
  // seconds) added over its start.
  loopBuffer(file, buf, len, tail) {
    if (!this.loopBuffers.has(file)) {
      const frames = Math.round(len * buf.sampleRate), tailFrames = Math.round(tail * buf.sampleRate);
      const out = this.ctx.createBuffer(buf.numberOfChannels, frames, buf.sampleRate);
      for (let c = 0; c < buf.numberOfChannels; ++c) {
        const from = buf.getChannelData(c), to = out.getChannelData(c);
        to.set(from.subarray(0, frames));
        for (let i = 0; i < tailFrames && frames + i < from.length; ++i) to[i] += from[frames + i];
      }
      this.loopBuffers.set(file, out);
    }
    return this.loopBuffers.get(file);
  }

  makeWaves() {
    const a = this;
    const w = {
      source: null,
      play(path, bytes) {
        w.stop();
        if (!a.ctx) return;
        let buf = a.waveBuffers.get(path);
        if (!buf) {
          buf = pcmWave(a.ctx, bytes);
          if (!buf) { console.warn('wave ' + path + ' cannot be played'); return; }
          a.waveBuffers.set(path, buf);
        }
        const s = a.ctx.createBufferSource();
        s.buffer = buf;
        s.connect(a.out);
        s.start();
        w.source = s;
      },
      stop() {
        if (w.source) { try { w.source.stop(); } catch (e) { /* ended */ } w.source.disconnect(); }
        w.source = null;
      },
    };
    return w;
  }

  // Signal on the output now (tests): the loudest sample of the last block.
  level() {
    if (!this.ctx) return 0;
    if (!this.analyser) {
      // Made when first asked: it listens beside the output, for tests only.
      this.analyser = this.ctx.createAnalyser();
      this.analyser.fftSize = 2048;
      for (const s of this.music.sources) s.connect(this.analyser);
      this.listen = true;
    }
    const d = new Float32Array(this.analyser.fftSize);
    this.analyser.getFloatTimeDomainData(d);
    let peak = 0;
    for (const v of d) peak = Math.max(peak, Math.abs(v));
    return peak;
  }
}

// An 8- or 16-bit PCM wave file as an AudioBuffer, decoded at once (the
// game plays a sound on the tick that asks for it); null for anything else.
function pcmWave(ctx, bytes) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (o) => String.fromCharCode(bytes[o], bytes[o + 1], bytes[o + 2], bytes[o + 3]);
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;
  let fmt = null;
  for (let o = 12; o + 8 <= bytes.length;) {
    const id = tag(o), size = v.getUint32(o + 4, true), body = o + 8;
    if (id === 'fmt ' && size >= 16) {
      fmt = { format: v.getUint16(body, true), channels: v.getUint16(body + 2, true),
              rate: v.getUint32(body + 4, true), bits: v.getUint16(body + 14, true) };
    } else if (id === 'data' && fmt) {
      if (fmt.format !== 1 || (fmt.bits !== 8 && fmt.bits !== 16) || fmt.channels < 1 || fmt.channels > 2) return null;
      const step = fmt.bits / 8 * fmt.channels;
      const frames = Math.floor(Math.min(size, bytes.length - body) / step);
      if (frames === 0) return null;
      const buf = ctx.createBuffer(fmt.channels, frames, fmt.rate);
      for (let c = 0; c < fmt.channels; ++c) {
        const out = buf.getChannelData(c);
        for (let i = 0; i < frames; ++i) {
          const at = body + i * step + c * fmt.bits / 8;
          out[i] = fmt.bits === 16 ? v.getInt16(at, true) / 32768 : (bytes[at] - 128) / 128;
        }
      }
      return buf;
    }
    o = body + size + (size & 1);
  }
  return null;
}
