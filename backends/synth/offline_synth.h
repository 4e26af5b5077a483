// The game's synthesizer away from the audio device: a tune rendered to
// samples with the same soundfont, rate, gain and effects as the game plays
// it, and the level figures the asset checks and tools/render_tune report.
// One render path, so that what is measured is what a player hears.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vm {

// The rate of the game's audio device, its wave sounds and its synthesizer.
constexpr int kGameAudioRate = 22050;

struct GmSoundfont {
    const char* path;
    const char* package;  // the Debian package that installs it (null: none of its own)
};
// Best first; the game plays with the first one installed.
std::span<const GmSoundfont> gmSoundfonts();
const GmSoundfont* installedSoundfont();

struct RenderedTune {
    std::vector<int16_t> pcm;  // interleaved stereo at kGameAudioRate
    size_t tuneFrames = 0;     // frames up to the tune's last tick; after them the release tail
    bool cutShort = false;     // the tune runs past maxSeconds and was not rendered to its end
};

// Plays the tune from its start to its last tick (at most maxSeconds), then
// tailSeconds more for the release of the last notes. nullopt, with the
// reason in *why, when the soundfont or the tune cannot be read.
std::optional<RenderedTune> renderTune(std::span<const uint8_t> smf, const std::string& soundfontPath,
                                       double tailSeconds, double maxSeconds = 600, std::string* why = nullptr);

// The release the game's renders keep after a tune's last tick: the last
// notes and the reverb die away within about a second and a half.
constexpr double kRenderedTailSeconds = 2.0;

// The tune rendered as the game plays it, as a render file (formats/
// tune_pcm.h) that names the tune file by its hash and length. nullopt,
// with the reason in *why, as renderTune.
std::optional<std::vector<uint8_t>> renderTuneFile(std::span<const uint8_t> smf, const std::string& soundfontPath,
                                                   std::string* why = nullptr);

// Levels in dBFS, full scale 32768; silence is -200.
struct Level {
    double rmsDb = -200;
    double peakDb = -200;
    size_t clipped = 0;  // samples at full scale
};
Level level(std::span<const int16_t> samples);
// RMS of the loudest `seconds` window of interleaved samples (every channel
// counts); a sound shorter than the window is measured over its length.
double loudestWindowRmsDb(std::span<const int16_t> samples, int channels, int rate, double seconds);

// The share of a sound's energy above `hertz` (a second-order high-pass),
// in dB below the whole: how bright or harsh it sounds.
double highBandShareDb(std::span<const int16_t> samples, int channels, int rate, double hertz);

// The samples of a 16-bit PCM wave file; nullopt for anything else.
struct PcmWave {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};
std::optional<PcmWave> readPcmWave(std::span<const uint8_t> file);

}  // namespace vm
