// Real sound: one SDL_mixer device. Channel 0 is kept for the wave sounds;
// the music is a FluidSynth synthesizer with its MIDI file player, rendered
// into the mixer's music hook so that both sound together.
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
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/null_devices.h"
#include "backends/synth/offline_synth.h"
#include "backends/synth/synth_settings.h"
#include "formats/smf.h"

namespace vm {

namespace {

// 22050 Hz: the rate of the game's wave sounds, and enough for the General
// MIDI samples; the synthesizer costs half of what it does at 44100 Hz, which
// keeps the game within a few percent of one core while a tune plays.
constexpr int kRate = kGameAudioRate;
// About 46 ms a mixer callback: the audio thread wakes 22 times a second.
// A wave sound starts at most that much later, which a key press at the
// game's 50 ms tick hides.
constexpr int kChunkFrames = 1024;
constexpr int kEndBlockFrames = kTuneEndBlockFrames;
constexpr int kWaveChannel = 0;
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

struct Engine {
    SynthLog log;
    // Guards the synthesizer, the player and the tune against the audio
    // thread, which renders under it.
    std::mutex m;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;  // null without a soundfont: silent music
    fluid_player_t* player = nullptr;
    Bytes tune;                      // the open tune, kept to rebuild the player
    std::atomic<bool> playing{false};
    std::atomic<bool> ended{false};  // set by the audio thread at the tune's last tick
    std::atomic<uint64_t> framesMixed{0};
    uint64_t quietFrames = 0;        // audio thread: frames since the synth last had a voice
    std::atomic<int64_t> tuneStartFrame{-1};
    std::atomic<int64_t> tuneEndFrame{-1};
    std::string soundfont;
    int rate = kRate;
    Mix_Chunk* wave = nullptr;       // the chunk on the wave channel (game thread only)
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
};

// The mixer's music hook, on the audio thread: the synthesizer fills the
// stream (signed 16-bit stereo, as the device was opened), and the wave
// channel is mixed on top of it afterwards.
void SDLCALL renderMusic(void* udata, Uint8* stream, int len) {
    Engine& e = *static_cast<Engine*>(udata);
    const int frames = len / 4;
    const uint64_t at = e.framesMixed.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(e.m);
        if (e.synth) {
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
                if (playing && e.player && !e.ended.load(std::memory_order_relaxed)) {
                    const int total = fluid_player_get_total_ticks(e.player);
                    if (fluid_player_get_status(e.player) == FLUID_PLAYER_DONE ||
                        (total > 0 && fluid_player_get_current_tick(e.player) >= total)) {
                        e.tuneEndFrame.store(int64_t(at) + done + n, std::memory_order_relaxed);
                        e.ended.store(true, std::memory_order_release);
                        // The game's loop sleeps until it has something to do:
                        // wake it to act on the end.
                        if (e.endEvent) {
                            SDL_Event ev{};
                            ev.type = e.endEvent;
                            ev.user.code = Sint32(SDL_GetTicks());
                            SDL_PushEvent(&ev);
                        }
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

class SdlMusic : public MusicDevice {
public:
    explicit SdlMusic(Engine* engine) : e_(engine) {}
    void detach() { e_ = nullptr; }
    bool open(const Bytes& smf) override {
        Engine* e = e_;
        if (!e || !e->synth) return false;
        const auto s = smfSummary(smf);
        if (!s || s->smpte) return false;  // the player reads tempo-based files only
        std::lock_guard<std::mutex> lock(e->m);
        e->playing = false;
        e->ended = false;
        e->tuneStartFrame = -1;
        e->tune = smf;
        fluid_synth_system_reset(e->synth);  // each tune starts from the General MIDI defaults
        if (!e->makePlayer()) {
            e->tune.clear();
            return false;
        }
        return true;
    }
    bool play() override {
        Engine* e = e_;
        if (!e) return false;
        std::lock_guard<std::mutex> lock(e->m);
        if (!e->player || fluid_player_play(e->player) != FLUID_OK) return false;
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
        if (e->player) fluid_player_stop(e->player);
        if (e->synth) fluid_synth_all_sounds_off(e->synth, -1);  // silent at once
        e->playing = false;
        e->ended = false;
    }
    void close() override {
        Engine* e = e_;
        if (!e) return;
        std::lock_guard<std::mutex> lock(e->m);
        e->dropPlayer();
        if (e->synth) fluid_synth_all_sounds_off(e->synth, -1);
        e->tune.clear();
        e->playing = false;
        e->ended = false;
        e->tuneStartFrame = -1;
    }

private:
    Engine* e_;
};

class SdlWaves : public WavePlayer {
public:
    explicit SdlWaves(Engine* engine) : e_(engine) {}
    void detach() { e_ = nullptr; }
    void play(const std::string&, const Bytes* data) override {
        Engine* e = e_;
        if (!e) return;
        // Whatever sounds on the wave channel is cut off, also when the new
        // sound cannot be played.
        Mix_HaltChannel(kWaveChannel);
        if (e->wave) Mix_FreeChunk(e->wave);
        e->wave = nullptr;
        if (!data || data->empty()) return;
        SDL_RWops* rw = SDL_RWFromConstMem(data->data(), int(data->size()));
        if (!rw) return;
        e->wave = Mix_LoadWAV_RW(rw, 1);  // decoded and converted into the chunk's own buffer
        if (e->wave) Mix_PlayChannel(kWaveChannel, e->wave, 0);
    }
    void stop() override {
        if (e_) Mix_HaltChannel(kWaveChannel);
    }

private:
    Engine* e_;
};

bool fileExists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The synthesizer with the best soundfont installed; false when there is none.
bool startSynth(Engine& e) {
    e.log.listen();
    const SynthLog::GlibLogTaken glib(e.log);
    for (const GmSoundfont& sf : gmSoundfonts()) {
        if (!fileExists(sf.path)) continue;
        if (!e.settings) e.settings = newGameSynthSettings(double(e.rate));
        if (!e.settings) return false;
        if (!e.synth) e.synth = new_fluid_synth(e.settings);
        if (!e.synth) return false;
        e.log.take();
        if (fluid_synth_sfload(e.synth, sf.path, 1) != FLUID_FAILED) {
            e.soundfont = sf.path;
            e.log.take();
            return true;
        }
        std::fprintf(stderr, "valmerio: the soundfont %s cannot be read (%s)\n", sf.path, e.log.take().c_str());
    }
    if (e.synth) delete_fluid_synth(e.synth);
    e.synth = nullptr;
    return false;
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
    std::unique_ptr<SdlWaves> sdlWaves;
    NullMusicDevice nullMusic;
    NullWavePlayer nullWaves;
    uint64_t framesAtClose = 0;              // the stream's length once the device is closed
};

SdlAudio::SdlAudio() : p_(std::make_unique<Parts>()) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "valmerio: no audio device (%s); the game runs silent\n", SDL_GetError());
        return;
    }
    // 22050 Hz signed 16-bit stereo exactly: SDL converts for the hardware,
    // so the music hook always writes this format.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kChunkFrames, nullptr, 0) != 0) {
        std::fprintf(stderr, "valmerio: no audio device (%s); the game runs silent\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(8);
    Mix_ReserveChannels(1);  // channel 0: the wave sounds, played there by number only

    p_->engine = std::make_unique<Engine>();
    Engine* e = p_->engine.get();
    const Uint32 event = SDL_RegisterEvents(1);
    if (event != Uint32(-1)) e->endEvent = event;
    Mix_SetPostMix(countFrames, e);
    int freq = kRate, channels = 2;
    Uint16 format = AUDIO_S16SYS;
    if (Mix_QuerySpec(&freq, &format, &channels) != 0) e->rate = freq;
    if (!startSynth(*e))
        std::fprintf(stderr,
                     "valmerio: no General MIDI soundfont in /usr/share/sounds/sf2; the music is silent "
                     "(install the package timgm6mb-soundfont)\n");
    Mix_HookMusic(renderMusic, e);
    p_->sdlMusic = std::make_unique<SdlMusic>(e);
    p_->sdlWaves = std::make_unique<SdlWaves>(e);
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
    p_->sdlWaves->detach();
    Mix_HookMusic(nullptr, nullptr);  // under the mixer's lock: the hook is not running after this
    Mix_HaltChannel(-1);
    if (e->wave) Mix_FreeChunk(e->wave);
    e->wave = nullptr;
    Mix_CloseAudio();
    Mix_SetPostMix(nullptr, nullptr);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    p_->framesAtClose = e->framesMixed.load();
    {
        std::lock_guard<std::mutex> lock(e->m);
        e->dropPlayer();
        if (e->synth) delete_fluid_synth(e->synth);
        if (e->settings) delete_fluid_settings(e->settings);
    }
    SynthLog::silence();  // the log it wrote into goes with the engine
    p_->engine.reset();
}

uint32_t SdlAudio::tuneEndEvent() const { return p_->engine ? p_->engine->endEvent : 0; }

SdlAudioProbe SdlAudio::probe() const {
    SdlAudioProbe p;
    const Engine* e = p_->engine.get();
    if (!e) {
        p.framesMixed = p_->framesAtClose;
        return p;
    }
    p.mixerOpen = true;
    p.soundfont = e->soundfont;
    p.rate = e->rate;
    p.bufferFrames = kChunkFrames;
    p.framesMixed = e->framesMixed.load(std::memory_order_acquire);
    p.tuneStartFrame = e->tuneStartFrame.load(std::memory_order_acquire);
    p.tuneEndFrame = e->tuneEndFrame.load(std::memory_order_acquire);
    return p;
}

}  // namespace vm
