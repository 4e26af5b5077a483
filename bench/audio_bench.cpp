// The music watch tick: it runs every 10 ms for the whole game, so it must
// cost next to nothing with and without a tune.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backends/headless/headless_devices.h"
#include "platform/null_devices.h"
#include "backends/posix/posix_files.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/desktop/sdl_picture.h"
#include "shell/game.h"

using namespace vm;

namespace {

struct NoTrace : Host {
    void trace(const std::string&) override {}
    void warn(const std::string&) override {}
};

// A one-minute tune: one held note at 120 quarters a minute, 480 ticks each.
std::string longTune() {
    std::string t;
    t += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);
    t += std::string("\x00\xC0\x13", 3);
    t += std::string("\x00\x90\x3C\x50", 4);
    t += std::string("\x83\xE1\x00\x80\x3C\x40", 6);  // 57600 ticks later: 60 s
    t += std::string("\x00\xFF\x2F\x00", 4);
    std::string f = "MThd";
    f += std::string("\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 10);
    f += "MTrk";
    for (int i = 3; i >= 0; --i) f.push_back(char((t.size() >> (8 * i)) & 0xFF));
    return f + t;
}

struct Folder {
    std::string path;
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "valmerio-bench-XXXXXX").string();
        path = mkdtemp(tmpl.data());
        std::filesystem::create_directories(path + "/midi");
        std::ofstream(path + "/midi/menu.dsm", std::ios::binary) << longTune();
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

void watchTick(benchmark::State& state, MusicDevice& music, bool withTune) {
    Folder folder;
    PosixFileSystem files(folder.path);
    SdlPictureDecoder pictures;
    NullFontRasterizer fonts;
    NullWavePlayer waves;
    NoTrace host;
    Game g(Services{files, pictures, fonts, music, waves, host});
    if (withTune) {
        g.Midiplay("midi\\menu.dsm", 1);
        if (g.musicPlaying != -1) {
            state.SkipWithError("the tune did not start");
            return;
        }
    }
    for (auto _ : state) {
        g.onMidiwTick();
        benchmark::DoNotOptimize(g.musicPlaying);
    }
    g.midistop();
}

void BM_WatchTickNoTune(benchmark::State& state) {
    NullMusicDevice music;
    watchTick(state, music, false);
}
BENCHMARK(BM_WatchTickNoTune);

void BM_WatchTickTunePlayingHeadless(benchmark::State& state) {
    NoTrace host;
    auto music = makeHeadlessMusic([] { return uint64_t(0); }, host);
    watchTick(state, *music, true);
}
BENCHMARK(BM_WatchTickTunePlayingHeadless);

// The real device while its audio thread renders the tune (disk audio
// driver into /dev/null, paced like a sound card).
void BM_WatchTickTunePlayingSdl(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    SdlAudio audio;
    if (audio.probe().soundfont.empty()) {
        state.SkipWithError("no audio device or soundfont");
    } else {
        watchTick(state, audio.music(), true);
    }
}
BENCHMARK(BM_WatchTickTunePlayingSdl)->MinTime(1.0);

}  // namespace
