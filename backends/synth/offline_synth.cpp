#include "backends/synth/offline_synth.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backends/synth/synth_settings.h"
#include "formats/fnv1a.h"
#include "formats/tune_pcm.h"

namespace vm {

namespace {

// FluidSynth's default gain of 0.2 leaves a General MIDI tune far below the
// wave sounds. At 0.8 every generated tune reaches its level (about -23 dBFS
// RMS, peaks under -3) within the range of its volumes and velocities; at
// 0.4 the softer arrangements (a xylophone, a trombone section) would need
// every melody note at velocity 127, and still fall short.
constexpr double kSynthGain = 0.8;

// The tunes' levels are set against TimGM6mb, which the game installs: each
// soundfont sets its own instruments' loudness, and one file cannot be level
// under both (with FluidR3_GM the same tunes spread 7.6 dB). FluidR3_GM is
// the fallback where TimGM6mb is missing. Default-GM.sf2 is whatever the
// system's alternatives point at.
constexpr GmSoundfont kSoundfonts[] = {
    {"/usr/share/sounds/sf2/TimGM6mb.sf2", "timgm6mb-soundfont"},
    {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "fluid-soundfont-gm"},
    {"/usr/share/sounds/sf2/default-GM.sf2", nullptr},
};

// The blocks in which the audio device looks for the end of a tune, so the
// end is seen on the same frame as in the game.
constexpr int kBlockFrames = kTuneEndBlockFrames;

bool isFile(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

double db(double amplitude) { return amplitude > 0 ? 20 * std::log10(amplitude / 32768.0) : -200; }

}  // namespace

fluid_settings_t* newGameSynthSettings(double rate) {
    fluid_settings_t* s = new_fluid_settings();
    if (!s) return nullptr;
    fluid_settings_setnum(s, "synth.sample-rate", rate);
    // The tune advances with the frames rendered, not with a wall clock.
    fluid_settings_setstr(s, "player.timing-source", "sample");
    fluid_settings_setnum(s, "synth.gain", kSynthGain);
    // The chorus costs a fifth of the synthesizer's time and the game's tunes
    // do not need it; the reverb stays.
    fluid_settings_setint(s, "synth.chorus.active", 0);
    fluid_settings_setint(s, "synth.reverb.active", 1);
    return s;
}

std::span<const GmSoundfont> gmSoundfonts() { return kSoundfonts; }

const GmSoundfont* installedSoundfont() {
    for (const GmSoundfont& sf : kSoundfonts)
        if (isFile(sf.path)) return &sf;
    return nullptr;
}

std::optional<RenderedTune> renderTune(std::span<const uint8_t> smf, const std::string& soundfontPath,
                                       double tailSeconds, double maxSeconds, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<RenderedTune> {
        if (why) *why = reason;
        return std::nullopt;
    };
    struct Parts {
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        fluid_player_t* player = nullptr;
        ~Parts() {
            if (player) delete_fluid_player(player);
            if (synth) delete_fluid_synth(synth);
            if (settings) delete_fluid_settings(settings);
        }
    } p;
    p.settings = newGameSynthSettings(kGameAudioRate);
    if (!p.settings || !(p.synth = new_fluid_synth(p.settings))) return fail("no synthesizer");
    if (fluid_synth_sfload(p.synth, soundfontPath.c_str(), 1) == FLUID_FAILED)
        return fail("cannot load the soundfont " + soundfontPath);
    p.player = new_fluid_player(p.synth);
    if (!p.player || fluid_player_add_mem(p.player, smf.data(), smf.size()) != FLUID_OK ||
        fluid_player_play(p.player) != FLUID_OK)
        return fail("cannot play the tune");

    RenderedTune out;
    std::vector<int16_t> block(size_t(kBlockFrames) * 2);
    auto render = [&] {
        fluid_synth_write_s16(p.synth, kBlockFrames, block.data(), 0, 2, block.data(), 1, 2);
        out.pcm.insert(out.pcm.end(), block.begin(), block.end());
    };
    const size_t maxFrames = size_t(maxSeconds * kGameAudioRate);
    // As the game's music hook sees it: the tune has ended at its last tick
    // (the player's own status lags it by seconds).
    for (;;) {
        render();
        const int total = fluid_player_get_total_ticks(p.player);
        if (fluid_player_get_status(p.player) == FLUID_PLAYER_DONE ||
            (total > 0 && fluid_player_get_current_tick(p.player) >= total))
            break;
        if (out.pcm.size() / 2 >= maxFrames) {
            out.cutShort = true;
            break;
        }
    }
    out.tuneFrames = out.pcm.size() / 2;
    // The game releases the last notes rather than cutting them.
    fluid_synth_all_notes_off(p.synth, -1);
    const size_t tailBlocks = size_t(std::ceil(tailSeconds * kGameAudioRate / kBlockFrames));
    for (size_t k = 0; k < tailBlocks; ++k) render();
    return out;
}

std::optional<std::vector<uint8_t>> renderTuneFile(std::span<const uint8_t> smf, const std::string& soundfontPath,
                                                   std::string* why) {
    auto r = renderTune(smf, soundfontPath, kRenderedTailSeconds, 600, why);
    if (!r) return std::nullopt;
    if (r->cutShort) {
        if (why) *why = "the tune is longer than ten minutes";
        return std::nullopt;
    }
    return encodeTunePcm(r->pcm, {kGameAudioRate, r->pcm.size() / 2, r->tuneFrames, fnv1a(smf), smf.size()});
}

Level level(std::span<const int16_t> samples) {
    Level l;
    double sum = 0;
    int peak = 0;
    for (int16_t v : samples) {
        sum += double(v) * v;
        peak = std::max(peak, std::abs(int(v)));
        if (v >= 32767 || v <= -32768) ++l.clipped;
    }
    if (!samples.empty()) l.rmsDb = db(std::sqrt(sum / double(samples.size())));
    l.peakDb = db(peak);
    return l;
}

double loudestWindowRmsDb(std::span<const int16_t> samples, int channels, int rate, double seconds) {
    if (channels < 1 || samples.empty()) return -200;
    const size_t frames = samples.size() / size_t(channels);
    const size_t window = std::clamp<size_t>(size_t(seconds * rate), 1, std::max<size_t>(frames, 1));
    auto energy = [&](size_t frame) {
        double e = 0;
        for (int c = 0; c < channels; ++c) {
            const double v = samples[frame * size_t(channels) + size_t(c)];
            e += v * v;
        }
        return e;
    };
    double sum = 0, best = 0;
    for (size_t f = 0; f < frames; ++f) {
        sum += energy(f);
        if (f >= window) sum -= energy(f - window);
        if (f + 1 >= window) best = std::max(best, sum);
    }
    return db(std::sqrt(std::max(0.0, best) / double(window * size_t(channels))));
}

double highBandShareDb(std::span<const int16_t> samples, int channels, int rate, double hertz) {
    if (channels < 1 || samples.empty()) return -200;
    // Butterworth high-pass biquad
    const double w = 2 * 3.141592653589793 * hertz / rate, alpha = std::sin(w) / std::sqrt(2.0), cw = std::cos(w);
    const double a0 = 1 + alpha, b0 = (1 + cw) / 2 / a0, b1 = -(1 + cw) / a0, a1 = -2 * cw / a0, a2 = (1 - alpha) / a0;
    double all = 0, high = 0;
    for (int c = 0; c < channels; ++c) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = size_t(c); i < samples.size(); i += size_t(channels)) {
            const double x = samples[i];
            const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            all += x * x;
            high += y * y;
        }
    }
    return all > 0 && high > 0 ? 10 * std::log10(high / all) : -200;
}

std::optional<PcmWave> readPcmWave(std::span<const uint8_t> b) {
    auto u16 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    PcmWave w;
    bool format = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (size > b.size() - body) return std::nullopt;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
            if (size < 16 || u16(body) != 1 || u16(body + 14) != 16) return std::nullopt;
            w.channels = int(u16(body + 2));
            w.rate = int(u32(body + 4));
            format = w.channels > 0 && w.rate > 0;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (!format) return std::nullopt;
            w.samples.resize(size / 2);
            for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = int16_t(u16(body + 2 * i));
            return w;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace vm
