// Real sound on two streams. The music plays into SDL_mixer's music hook on
// a stream with long buffers, so that the audio thread sleeps a third of a
// second at a time while a tune plays: a tune's render (made once by the
// asset build through the game's synthesizer path) where one names the tune
// file, else a FluidSynth synthesizer with its MIDI file player, loaded at
// the first such tune. A tune the game loops is restarted by the audio
// thread itself on the frame it ends, so the long buffers put no gap into
// the loop. The wave sounds play on a second stream with short buffers,
// opened at the first sound and closed once they have been quiet a while.
//
// SDL_mixer's own MIDI player is not used: the one shipped with Debian 12
// cannot seek, resumes where it was stopped and reports the end of a tune
// seconds late. FluidSynth's player is driven directly instead, on the
// sample clock of the synthesizer (player.timing-source "sample"), so the
// tune advances exactly with the frames the mixer asks for.
#include "backends/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/null_devices.h"
#include "backends/synth/offline_synth.h"
#include "backends/synth/synth_settings.h"
#include "formats/fnv1a.h"
#include "formats/smf.h"
#include "formats/tune_pcm.h"

namespace vm {

namespace {

// 22050 Hz: the rate of the game's wave sounds, and enough for the General
// MIDI samples; the synthesizer costs half of what it does at 44100 Hz, which
// keeps the game within a few percent of one core while a tune plays.
constexpr int kRate = kGameAudioRate;
// About 371 ms a music callback: the audio thread wakes under three times a
// second. A tune starts or stops at most that much later.
constexpr int kMusicChunkFrames = 8192;
// About 46 ms a wave callback: a wave sound starts at most that much later,
// which a key press at the game's 50 ms tick hides.
constexpr int kWaveChunkFrames = 1024;
// The wave stream's thread wakes 22 times a second while it is open.
constexpr int kWaveQuietSeconds = 5;
constexpr int kEndBlockFrames = kTuneEndBlockFrames;
constexpr uint64_t kTailSeconds = 4;  // longer than any reverb or chorus tail

// What the synthesizer says (a damaged soundfont makes it say a lot): kept
// off the terminal, and summed up by the game in one line.
struct SynthLog {
    std::mutex m;
    int count = 0;
    std::string first;
    static void collect(int level, const char* message, void* data) {
        if (level != FLUID_PANIC && level != FLUID_ERR && level != FLUID_WARN) return;  // chatter
        auto* log = static_cast<SynthLog*>(data);
        std::lock_guard<std::mutex> lock(log->m);
        if (log->count++ == 0 && message) log->first = message;
    }
    // The soundfont loader's own library reports through GLib's log.
    static void collectGlib(const char*, int, const char* message, void* data) { collect(FLUID_ERR, message, data); }
    void listen() {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, &SynthLog::collect, this);
    }
    static void silence() {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    }
    // GLib's default log handler while the soundfonts load (GLib is there
    // only as the synthesizer's own library, so it is looked up, not linked).
    using GlibHandler = void (*)(const char*, int, const char*, void*);
    struct GlibLogTaken {
        using Setter = GlibHandler (*)(GlibHandler, void*);
        Setter set = reinterpret_cast<Setter>(::dlsym(RTLD_DEFAULT, "g_log_set_default_handler"));
        GlibHandler old = nullptr;
        void* oldData = nullptr;
        explicit GlibLogTaken(SynthLog& log) {
            if (set) old = set(&SynthLog::collectGlib, &log);
        }
        ~GlibLogTaken() {
            if (set) set(old, oldData);
        }
    };
    // The messages so far, in words, and forgotten.
    std::string take() {
        std::lock_guard<std::mutex> lock(m);
        std::string out = count == 0 ? std::string("no reason given")
                                     : "the synthesizer: " + first +
                                           (count > 1 ? " (and " + std::to_string(count - 1) + " more)" : std::string());
        count = 0;
        first.clear();
        return out;
    }
};

// A run of a tune's render through the mix: the current run, or one whose
// release still rings over the next run's start (the watch restarted the
// tune), as the live synthesizer lets its last notes ring over the loop.
struct Pass {
    bool active = false;
    uint64_t pos = 0;               // the next frame of the render
    int fade = 0;                   // frames left of a fade to silence (0: none)
    size_t block = SIZE_MAX;        // the block decoded into buf
    std::array<int16_t, 2 * kTunePcmBlockFrames> buf{};
};
constexpr int kPasses = 4;
// A run stopped before its tune's end (a seek the game never makes) fades
// out over this long instead of clicking.
constexpr int kCutFadeFrames = kRate / 100;

// The open tune's render, read whole.
struct Render {
    std::vector<uint8_t> bytes;
    std::optional<TunePcm> pcm;
};

// A render on disk, as its first bytes describe it.
struct RenderFile {
    TunePcmInfo info;
    std::string path;
};

// Audio thread: an event of the audio's own to the game's thread (0: none registered).
void pushAudioEvent(Uint32 type, Sint32 code = 0) {
    if (!type) return;
    SDL_Event ev{};
    ev.type = type;
    ev.user.code = code;
    SDL_PushEvent(&ev);
}

struct Engine {
    SynthLog log;
    // Guards the synthesizer, the player, the tune and the render's runs
    // against the audio thread, which mixes under it.
    std::mutex m;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;  // null until a tune needs it, or without a soundfont
    fluid_player_t* player = nullptr;
    Bytes tune;                      // the open tune, kept to rebuild the player
    bool synthTried = false;         // game thread: the synthesizer was loaded, or failed to be
    std::string installedSoundfont;  // the soundfont a synthesizer would load, empty: none
    std::vector<RenderFile> renders;
    // The open tune plays from its render (else from the synthesizer).
    std::unique_ptr<Render> render;
    std::array<Pass, kPasses> passes;
    int current = -1;                // the pass of the tune's current run, -1: none
    std::array<int32_t, 2 * kEndBlockFrames> mix{};  // audio thread: the runs summed, a block at a time
    std::atomic<bool> playing{false};
    std::atomic<bool> ended{false};  // set by the audio thread at the tune's last tick
    std::atomic<bool> loop{false};   // the game restarts the tune at its end: the audio thread does so
    bool selfLooped = false;         // with m held: restarted at its end, not yet seen by the watch
    std::atomic<uint64_t> framesMixed{0};
    uint64_t quietFrames = 0;        // audio thread: frames since the synth last had a voice
    std::atomic<int64_t> tuneStartFrame{-1};
    std::atomic<int64_t> tuneEndFrame{-1};
    std::string soundfont;
    int rate = kRate;
    Uint32 endEvent = 0;             // pushed when a tune reaches its end

    // With m held.
    void dropPlayer() {
        if (player) delete_fluid_player(player);
        player = nullptr;
    }
    // A fresh player at the start of the tune. FluidSynth's player cannot be
    // relied on to start again once it has run to its end (and a stopped one
    // resumes where it stopped), so every open and every seek to the start
    // gets a new one; the tune is copied into it from memory.
    bool makePlayer() {
        dropPlayer();
        player = new_fluid_player(synth);
        if (!player) return false;
        if (fluid_player_add_mem(player, tune.data(), tune.size()) != FLUID_OK) {
            dropPlayer();
            return false;
        }
        return true;
    }
    // With m held: a fresh run of the render from its start, not yet playing.
    void startPass() {
        int slot = -1;
        for (int i = 0; i < kPasses && slot < 0; ++i)
            if (!passes[size_t(i)].active) slot = i;
        if (slot < 0) {  // every slot rings: the one furthest into its release goes
            slot = 0;
            for (int i = 1; i < kPasses; ++i)
                if (passes[size_t(i)].pos > passes[size_t(slot)].pos) slot = i;
        }
        Pass& p = passes[size_t(slot)];
        p.active = true;
        p.pos = 0;
        p.fade = 0;
        p.block = SIZE_MAX;
        current = slot;
    }
    void dropPasses() {
        for (Pass& p : passes) p.active = false;
        current = -1;
    }
    // Audio thread: the tune reached its end at `frame` of the stream. The
    // game's loop sleeps until it has something to do: it is woken to act
    // on the end.
    void reachedEnd(int64_t frame) {
        tuneEndFrame.store(frame, std::memory_order_relaxed);
        ended.store(true, std::memory_order_release);
        pushAudioEvent(endEvent, Sint32(SDL_GetTicks()));
    }
};

// Audio thread, with m held: n frames of a run added to out.
void mixPass(const TunePcm& pcm, Pass& p, int32_t* out, int n) {
    const uint64_t frames = pcm.info().frames;
    for (int i = 0; i < n && p.active; ++i) {
        if (p.pos >= frames) {
            p.active = false;
            break;
        }
        const size_t block = size_t(p.pos / kTunePcmBlockFrames);
        if (block != p.block) {
            pcm.decodeBlock(block, p.buf.data());  // a damaged block is silence
            p.block = block;
        }
        const size_t at = size_t(p.pos % kTunePcmBlockFrames) * 2;
        int32_t l = p.buf[at], r = p.buf[at + 1];
        if (p.fade > 0) {
            l = int32_t(int64_t(l) * p.fade / kCutFadeFrames);
            r = int32_t(int64_t(r) * p.fade / kCutFadeFrames);
            if (--p.fade == 0) p.active = false;
        }
        out[2 * i] += l;
        out[2 * i + 1] += r;
        ++p.pos;
    }
}

// Audio thread, with m held: the open tune's render into the stream, in the
// blocks in which the synthesizer would look for the tune's end, so that
// the end is reported on the frame the synthesizer would report it.
void renderFromPasses(Engine& e, int16_t* stream, int frames, uint64_t at) {
    const TunePcm& pcm = *e.render->pcm;
    const bool playing = e.playing.load(std::memory_order_relaxed);
    if (std::none_of(e.passes.begin(), e.passes.end(), [](const Pass& p) { return p.active; })) {
        std::memset(stream, 0, size_t(frames) * 4);
        return;
    }
    if (playing && e.current >= 0 && e.tuneStartFrame.load(std::memory_order_relaxed) < 0)
        e.tuneStartFrame.store(int64_t(at), std::memory_order_relaxed);
    for (int done = 0; done < frames;) {
        const int n = std::min({kEndBlockFrames, frames - done, int(e.mix.size() / 2)});
        int32_t* mix = e.mix.data();
        std::fill(mix, mix + 2 * n, 0);
        for (int i = 0; i < kPasses; ++i) {
            Pass& p = e.passes[size_t(i)];
            // The current run sounds while it plays; the others ring on.
            if (p.active && (i != e.current || playing)) mixPass(pcm, p, mix, n);
        }
        for (int k = 0; k < 2 * n; ++k) stream[2 * done + k] = int16_t(std::clamp(mix[k], -32768, 32767));
        done += n;
        const bool loop = e.loop.load(std::memory_order_relaxed);
        if (playing && e.current >= 0 && (loop || !e.ended.load(std::memory_order_relaxed)) &&
            e.passes[size_t(e.current)].pos >= pcm.info().tuneFrames) {
            if (loop) {
                // The run rings on with its release over the next one's start.
                e.startPass();
                e.selfLooped = true;
                e.tuneStartFrame.store(int64_t(at) + done, std::memory_order_relaxed);
            }
            e.reachedEnd(int64_t(at) + done);
        }
    }
}

// The mixer's music hook, on the audio thread: the synthesizer fills the
// stream (signed 16-bit stereo, as the device was opened), and the wave
// channel is mixed on top of it afterwards.
void SDLCALL renderMusic(void* udata, Uint8* stream, int len) {
    Engine& e = *static_cast<Engine*>(udata);
    const int frames = len / 4;
    const uint64_t at = e.framesMixed.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(e.m);
        if (e.render) {
            renderFromPasses(e, reinterpret_cast<int16_t*>(stream), frames, at);
        } else if (e.synth) {
            const bool playing = e.playing.load(std::memory_order_relaxed);
            if (playing && e.tuneStartFrame.load(std::memory_order_relaxed) < 0)
                e.tuneStartFrame.store(int64_t(at), std::memory_order_relaxed);
            // Between tunes the synthesizer would go on computing its reverb and
            // chorus over silence; once their tails have died away it is left idle.
            if (playing || fluid_synth_get_active_voice_count(e.synth) > 0) e.quietFrames = 0;
            else e.quietFrames += uint64_t(frames);
            if (e.quietFrames >= uint64_t(e.rate) * kTailSeconds) {
                std::memset(stream, 0, size_t(len));
                return;
            }
            // In blocks, so that the end of a tune is placed within a block
            // however long the mixer's buffer is.
            for (int done = 0; done < frames; done += kEndBlockFrames) {
                const int n = std::min(kEndBlockFrames, frames - done);
                int16_t* out = reinterpret_cast<int16_t*>(stream) + 2 * done;
                fluid_synth_write_s16(e.synth, n, out, 0, 2, out, 1, 2);
                // The player's own status lags the end by about three seconds
                // (FluidSynth 2.3); the end of a tune is its last tick.
                const bool loop = e.loop.load(std::memory_order_relaxed);
                if (playing && e.player && (loop || !e.ended.load(std::memory_order_relaxed))) {
                    const int total = fluid_player_get_total_ticks(e.player);
                    if (fluid_player_get_status(e.player) == FLUID_PLAYER_DONE ||
                        (total > 0 && fluid_player_get_current_tick(e.player) >= total)) {
                        if (loop) {
                            // As the watch would restart it: the last notes released, a fresh player.
                            fluid_synth_all_notes_off(e.synth, -1);
                            if (e.makePlayer() && fluid_player_play(e.player) == FLUID_OK) {
                                e.selfLooped = true;
                                e.tuneStartFrame.store(int64_t(at) + done + n, std::memory_order_relaxed);
                            }
                        }
                        e.reachedEnd(int64_t(at) + done + n);
                    }
                }
            }
        }
    }
}

// After every mixer callback, hooked or not: the position in the stream.
void SDLCALL countFrames(void* udata, Uint8*, int len) {
    Engine& e = *static_cast<Engine*>(udata);
    e.framesMixed.fetch_add(uint64_t(len / 4), std::memory_order_acq_rel);
}

bool ensureSynth(Engine& e);

// The render of exactly this tune file, read whole, or null.
std::unique_ptr<Render> readRender(const Engine& e, const Bytes& smf) {
    const uint64_t hash = fnv1a(smf);
    for (const RenderFile& f : e.renders) {
        if (f.info.sourceHash != hash || f.info.sourceSize != smf.size() || f.info.rate != e.rate) continue;
        auto r = std::make_unique<Render>();
        std::ifstream in(f.path, std::ios::binary);
        r->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        r->pcm = TunePcm::open(r->bytes);
        if (r->pcm && r->pcm->info().sourceHash == hash && r->pcm->info().sourceSize == smf.size() &&
            r->pcm->info().rate == e.rate && r->pcm->info().tuneFrames > 0)
            return r;
    }
    return nullptr;
}

class SdlMusic : public MusicDevice {
public:
    explicit SdlMusic(Engine* engine) : e_(engine) {}
    void detach() { e_ = nullptr; }
    bool open(const Bytes& smf) override {
        Engine* e = e_;
        if (!e) return false;
        std::unique_ptr<Render> old;  // freed after the lock is let go
        if (auto r = readRender(*e, smf)) {
            std::lock_guard<std::mutex> lock(e->m);
            forgetTune(*e);
            old = std::move(e->render);
            e->render = std::move(r);
            e->startPass();
            return true;
        }
        const auto s = smfSummary(smf);
        if (!s || s->smpte) return false;  // the player reads tempo-based files only
        if (!ensureSynth(*e)) return false;
        std::lock_guard<std::mutex> lock(e->m);
        forgetTune(*e);
        old = std::move(e->render);
        e->tune = smf;
        fluid_synth_system_reset(e->synth);  // each tune starts from the General MIDI defaults
        if (!e->makePlayer()) {
            e->tune.clear();
            return false;
        }
        return true;
    }
    void willLoop(bool loop) override {
        if (Engine* e = e_) e->loop = loop;
    }
    bool play() override {
        Engine* e = e_;
        if (!e) return false;
        std::lock_guard<std::mutex> lock(e->m);
        if (e->playing) {  // the watch's restart of a tune the audio thread has restarted already
            e->ended = false;
            return true;
        }
        if (e->render) {
            if (e->current < 0) return false;
        } else if (!e->player || fluid_player_play(e->player) != FLUID_OK) {
            return false;
        }
        if (!e->playing) e->tuneStartFrame = -1;
        e->ended = false;
        e->playing = true;
        return true;
    }
    // Lock-free: the watch tick asks this every 10 ms.
    bool stopped() override {
        Engine* e = e_;
        if (!e || !e->playing.load(std::memory_order_acquire)) return true;
        return e->ended.load(std::memory_order_acquire);
    }
    void seekToStart() override {
        Engine* e = e_;
        if (!e) return;
        std::lock_guard<std::mutex> lock(e->m);
        if (e->selfLooped) {  // restarted on the frame it ended: nothing to do but notice
            e->selfLooped = false;
            e->ended = false;
            return;
        }
        if (e->render) {
            // The run so far rings on with the release rendered after the
            // tune's last tick, over the new run's start; one stopped short
            // of its end fades out instead.
            if (e->current >= 0) {
                Pass& p = e->passes[size_t(e->current)];
                if (!e->playing && p.pos == 0) p.active = false;
                else if (p.pos < e->render->pcm->info().tuneFrames) p.fade = kCutFadeFrames;
            }
            e->playing = false;
            e->ended = false;
            e->tuneStartFrame = -1;
            e->startPass();
            return;
        }
        if (!e->player) return;
        e->playing = false;
        e->ended = false;
        e->tuneStartFrame = -1;
        // The last notes are released, not cut: a loop ends as the tune ends.
        fluid_synth_all_notes_off(e->synth, -1);
        e->makePlayer();
    }
    void stop() override {
        Engine* e = e_;
        if (!e) return;
        std::lock_guard<std::mutex> lock(e->m);
        e->dropPasses();  // silent at once
        if (e->player) fluid_player_stop(e->player);
        if (e->synth) fluid_synth_all_sounds_off(e->synth, -1);
        e->playing = false;
        e->ended = false;
        e->selfLooped = false;
    }
    void close() override {
        Engine* e = e_;
        if (!e) return;
        std::unique_ptr<Render> old;
        std::lock_guard<std::mutex> lock(e->m);
        forgetTune(*e);
        old = std::move(e->render);
    }

private:
    // With m held: no tune open, nothing sounding.
    static void forgetTune(Engine& e) {
        e.dropPasses();
        e.dropPlayer();
        if (e.synth) fluid_synth_all_sounds_off(e.synth, -1);
        e.tune.clear();
        e.playing = false;
        e.ended = false;
        e.selfLooped = false;
        e.tuneStartFrame = -1;
    }
    Engine* e_;
};

// The wave sounds' own stream: its device is opened at the first sound and
// closed (by the game's thread, told by an event) once it has been quiet.
struct WaveStream {
    SDL_AudioDeviceID device = 0;
    Uint32 quietEvent = 0;           // pushed once the stream has been quiet long enough
    bool toldFailure = false;        // game thread: a failure to open the device was said (once)
    // Under the device's lock:
    Mix_Chunk* chunk = nullptr;      // the sound playing, in the stream's format
    Uint32 at = 0;                   // bytes of it played
    uint64_t quietFrames = 0;
    bool quietTold = false;
    std::atomic<uint64_t> framesMixed{0};  // since the device was opened
};

void SDLCALL mixWave(void* udata, Uint8* stream, int len) {
    WaveStream& w = *static_cast<WaveStream*>(udata);
    Uint32 n = 0;
    if (w.chunk && w.at < w.chunk->alen) {
        n = std::min<Uint32>(Uint32(len), w.chunk->alen - w.at);
        std::memcpy(stream, w.chunk->abuf + w.at, n);
        w.at += n;
    }
    std::memset(stream + n, 0, size_t(len) - n);
    if (n == Uint32(len)) {
        w.quietFrames = 0;
    } else {
        w.quietFrames += uint64_t(len) / 4;
        if (!w.quietTold && w.quietFrames >= uint64_t(kRate) * kWaveQuietSeconds) {
            w.quietTold = true;
            pushAudioEvent(w.quietEvent);
        }
    }
    w.framesMixed.fetch_add(uint64_t(len) / 4, std::memory_order_acq_rel);
}

// SDL's disk driver writes every device into the file SDL_DISKAUDIOFILE
// names: the wave stream gets a file of its own beside it (a device such as
// /dev/null is shared as it is).
std::optional<std::string> ownDiskFileForWaves() {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "disk") != 0) return std::nullopt;
    const char* music = SDL_getenv("SDL_DISKAUDIOFILE");
    const std::string name = music ? music : "sdlaudio.raw";
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::nullopt;
    return name + ".waves";
}

class SdlWaves : public WavePlayer {
public:
    explicit SdlWaves(WaveStream* stream) : w_(stream) {}
    void detach() {
        if (w_) closeDevice();
        w_ = nullptr;
    }
    void play(const std::string&, const Bytes* data) override {
        if (!w_) return;
        // Whatever sounds is cut off, also when the new sound cannot be played.
        stop();
        if (!data || data->empty()) return;
        SDL_RWops* rw = SDL_RWFromConstMem(data->data(), int(data->size()));
        if (!rw) return;
        // Decoded and converted to the mixer's format, which is the stream's.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
        if (!chunk) return;
        if (!openDevice()) {
            Mix_FreeChunk(chunk);
            return;
        }
        SDL_LockAudioDevice(w_->device);
        w_->chunk = chunk;
        w_->at = 0;
        w_->quietFrames = 0;
        w_->quietTold = false;
        SDL_UnlockAudioDevice(w_->device);
    }
    void stop() override {
        if (!w_ || !w_->device) return;
        SDL_LockAudioDevice(w_->device);
        Mix_Chunk* old = w_->chunk;
        w_->chunk = nullptr;
        SDL_UnlockAudioDevice(w_->device);
        if (old) Mix_FreeChunk(old);
    }
    // Game thread, at the stream's quiet event: closed if still quiet.
    void closeIfQuiet() {
        if (!w_ || !w_->device) return;
        SDL_LockAudioDevice(w_->device);
        const bool quiet = w_->quietTold;
        SDL_UnlockAudioDevice(w_->device);
        if (quiet) closeDevice();
    }
    bool open() const { return w_ && w_->device != 0; }

private:
    bool openDevice() {
        if (w_->device) return true;
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kWaveChunkFrames;
        want.callback = mixWave;
        want.userdata = w_;
        const auto ownFile = ownDiskFileForWaves();
        const char* had = SDL_getenv("SDL_DISKAUDIOFILE");
        const std::string musicFile = had ? had : "";
        if (ownFile) SDL_setenv("SDL_DISKAUDIOFILE", ownFile->c_str(), 1);
        w_->framesMixed = 0;  // the quiet count is set with the sound, by play()
        w_->device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);  // SDL converts for the hardware
        if (ownFile) {
            if (had) SDL_setenv("SDL_DISKAUDIOFILE", musicFile.c_str(), 1);
            else ::unsetenv("SDL_DISKAUDIOFILE");
        }
        if (!w_->device) {
            if (!w_->toldFailure)
                std::fprintf(stderr, "valmerio: no audio device for the wave sounds (%s); they are silent\n", SDL_GetError());
            w_->toldFailure = true;
            return false;
        }
        SDL_PauseAudioDevice(w_->device, 0);
        return true;
    }
    void closeDevice() {
        if (!w_->device) return;
        SDL_CloseAudioDevice(w_->device);  // the callback is not running after this
        w_->device = 0;
        if (w_->chunk) Mix_FreeChunk(w_->chunk);
        w_->chunk = nullptr;
    }
    WaveStream* w_;
};

bool fileExists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The synthesizer with the best soundfont installed, made on the game's
// thread and handed to the audio thread whole; false when there is none.
bool startSynth(Engine& e) {
    e.log.listen();
    const SynthLog::GlibLogTaken glib(e.log);
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    for (const GmSoundfont& sf : gmSoundfonts()) {
        if (!fileExists(sf.path)) continue;
        if (!settings) settings = newGameSynthSettings(double(e.rate));
        if (!settings) break;
        if (!synth) synth = new_fluid_synth(settings);
        if (!synth) break;
        e.log.take();
        if (fluid_synth_sfload(synth, sf.path, 1) != FLUID_FAILED) {
            e.log.take();
            std::lock_guard<std::mutex> lock(e.m);
            e.settings = settings;
            e.synth = synth;
            e.soundfont = sf.path;
            return true;
        }
        std::fprintf(stderr, "valmerio: the soundfont %s cannot be read (%s)\n", sf.path, e.log.take().c_str());
    }
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
    return false;
}

// Game thread: the synthesizer, loaded at the first tune that needs it (a
// tune without a render, such as a player's own); tried once.
bool ensureSynth(Engine& e) {
    if (e.synth) return true;
    if (e.synthTried) return false;
    e.synthTried = true;
    if (startSynth(e)) return true;
    if (e.installedSoundfont.empty())
        std::fprintf(stderr,
                     "valmerio: no General MIDI soundfont in /usr/share/sounds/sf2; tunes the game has no render of "
                     "are silent (install the package timgm6mb-soundfont)\n");
    return false;
}

// The renders in `dir`, by their first bytes.
std::vector<RenderFile> findRenders(const std::string& dir) {
    std::vector<RenderFile> out;
    if (dir.empty()) return out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".vmt") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::array<uint8_t, kTunePcmHeaderBytes> head{};
        if (!in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()))) continue;
        if (auto info = readTunePcmInfo(head)) out.push_back({*info, entry.path().string()});
    }
    return out;
}

}  // namespace

// The ALSA library prints every failed step of opening a device on stderr
// (eight lines when there is no sound card); the game says what matters in
// one line of its own. Its handler is set through the library SDL loads.
static void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

static void* quietenAlsa() {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return nullptr;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(quietAlsa);
    return alsa;
}

struct SdlAudio::Parts {
    // Kept loaded while the audio runs, so that its handler stays ours.
    struct Alsa {
        void* handle = quietenAlsa();
        ~Alsa() {
            if (handle) ::dlclose(handle);
        }
    } alsa;
    std::unique_ptr<Engine> engine;          // null without an audio device
    std::unique_ptr<SdlMusic> sdlMusic;
    std::unique_ptr<WaveStream> waveStream;
    std::unique_ptr<SdlWaves> sdlWaves;
    NullMusicDevice nullMusic;
    NullWavePlayer nullWaves;
    uint64_t framesAtClose = 0;              // the stream's length once the device is closed
};

SdlAudio::SdlAudio(const std::string& renderedTunes) : p_(std::make_unique<Parts>()) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "valmerio: no audio device (%s); the game runs silent\n", SDL_GetError());
        return;
    }
    // 22050 Hz signed 16-bit stereo exactly: SDL converts for the hardware,
    // so the music hook always writes this format.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kMusicChunkFrames, nullptr, 0) != 0) {
        std::fprintf(stderr, "valmerio: no audio device (%s); the game runs silent\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(0);  // the wave sounds have a stream of their own

    p_->engine = std::make_unique<Engine>();
    Engine* e = p_->engine.get();
    p_->waveStream = std::make_unique<WaveStream>();
    const Uint32 events = SDL_RegisterEvents(2);
    if (events != Uint32(-1)) {
        e->endEvent = events;
        p_->waveStream->quietEvent = events + 1;
    }
    Mix_SetPostMix(countFrames, e);
    int freq = kRate, channels = 2;
    Uint16 format = AUDIO_S16SYS;
    if (Mix_QuerySpec(&freq, &format, &channels) != 0) e->rate = freq;
    // Nothing of the synthesizer is loaded yet: the game's own tunes play
    // from their renders.
    if (const GmSoundfont* sf = installedSoundfont()) e->installedSoundfont = sf->path;
    e->renders = findRenders(renderedTunes);
    Mix_HookMusic(renderMusic, e);
    p_->sdlMusic = std::make_unique<SdlMusic>(e);
    p_->sdlWaves = std::make_unique<SdlWaves>(p_->waveStream.get());
}

SdlAudio::~SdlAudio() { close(); }

MusicDevice& SdlAudio::music() {
    if (p_->sdlMusic) return *p_->sdlMusic;
    return p_->nullMusic;
}

WavePlayer& SdlAudio::waves() {
    if (p_->sdlWaves) return *p_->sdlWaves;
    return p_->nullWaves;
}

void SdlAudio::close() {
    Engine* e = p_->engine.get();
    if (!e) return;
    // The devices stay valid and silent after this.
    p_->sdlMusic->detach();
    p_->sdlWaves->detach();  // its stream closed
    Mix_HookMusic(nullptr, nullptr);  // under the mixer's lock: the hook is not running after this
    Mix_CloseAudio();
    Mix_SetPostMix(nullptr, nullptr);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    p_->framesAtClose = e->framesMixed.load();
    {
        std::lock_guard<std::mutex> lock(e->m);
        e->dropPlayer();
        e->render.reset();
        if (e->synth) delete_fluid_synth(e->synth);
        if (e->settings) delete_fluid_settings(e->settings);
    }
    SynthLog::silence();  // the log it wrote into goes with the engine
    p_->engine.reset();
}

uint32_t SdlAudio::tuneEndEvent() const { return p_->engine ? p_->engine->endEvent : 0; }

void SdlAudio::onEvent(uint32_t type) {
    if (p_->engine && p_->waveStream->quietEvent != 0 && type == p_->waveStream->quietEvent) p_->sdlWaves->closeIfQuiet();
}

SdlAudioProbe SdlAudio::probe() const {
    SdlAudioProbe p;
    if (p_->sdlWaves) {
        p.waveOpen = p_->sdlWaves->open();
        p.waveBufferFrames = kWaveChunkFrames;
        p.waveFramesMixed = p_->waveStream->framesMixed.load(std::memory_order_acquire);
    }
    const Engine* e = p_->engine.get();
    if (!e) {
        p.framesMixed = p_->framesAtClose;
        return p;
    }
    p.mixerOpen = true;
    p.soundfont = e->synth ? e->soundfont : e->installedSoundfont;
    p.synthLoaded = e->synth != nullptr;
    p.renders = int(e->renders.size());
    p.rendered = e->render != nullptr;
    p.rate = e->rate;
    p.bufferFrames = kMusicChunkFrames;
    p.framesMixed = e->framesMixed.load(std::memory_order_acquire);
    p.tuneStartFrame = e->tuneStartFrame.load(std::memory_order_acquire);
    p.tuneEndFrame = e->tuneEndFrame.load(std::memory_order_acquire);
    return p;
}

}  // namespace vm
