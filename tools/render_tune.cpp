// render_tune TUNE OUT.wav [SOUNDFONT]: plays a Standard MIDI file through
// FluidSynth into a 16-bit stereo wave file and prints its length, peak and
// RMS level, so a tune can be checked in numbers.
#include <fluidsynth.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

constexpr int kRate = 22050;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_tune TUNE OUT.wav [SOUNDFONT]\n");
        return 2;
    }
    const char* sf = argc > 3 ? argv[3] : "/usr/share/sounds/sf2/TimGM6mb.sf2";
    fluid_settings_t* settings = new_fluid_settings();
    // As the game plays it: 22050 Hz, gain 0.4, no chorus.
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 0.4);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, sf, 1) == FLUID_FAILED) {
        std::fprintf(stderr, "cannot load %s\n", sf);
        return 1;
    }
    fluid_player_t* player = new_fluid_player(synth);
    if (fluid_player_add(player, argv[1]) != FLUID_OK) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    fluid_player_play(player);
    std::vector<int16_t> pcm;
    const int block = 512;
    std::vector<int16_t> buf(block * 2);
    while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) {
        fluid_synth_write_s16(synth, block, buf.data(), 0, 2, buf.data(), 1, 2);
        pcm.insert(pcm.end(), buf.begin(), buf.end());
        if (pcm.size() > size_t(kRate) * 2 * 600) break;
    }
    size_t musicFrames = pcm.size() / 2;
    for (int k = 0; k < kRate * 2 / block; ++k) {  // two seconds of release tail
        fluid_synth_write_s16(synth, block, buf.data(), 0, 2, buf.data(), 1, 2);
        pcm.insert(pcm.end(), buf.begin(), buf.end());
    }
    double sum = 0;
    int peak = 0;
    size_t clipped = 0;
    for (int16_t v : pcm) {
        sum += double(v) * v;
        peak = std::max(peak, std::abs(int(v)));
        if (v >= 32767 || v <= -32767) ++clipped;
    }
    double rms = std::sqrt(sum / std::max<size_t>(1, pcm.size())) / 32768.0;
    std::printf("%s: %.1f s, peak %.1f dBFS, rms %.1f dBFS, %zu clipped samples\n", argv[1], musicFrames / double(kRate),
                20 * std::log10(std::max(1, peak) / 32768.0), 20 * std::log10(std::max(1e-9, rms)), clipped);
    std::ofstream f(argv[2], std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    uint32_t bytes = uint32_t(pcm.size() * 2);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), bytes);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return 0;
}
