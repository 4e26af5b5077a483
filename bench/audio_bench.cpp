// The music watch tick: it runs every 10 ms for the whole game, so it must
// cost next to nothing with and without a tune. And the music itself: what
// the audio thread costs while a tune plays from its render, beside the
// live synthesizer playing the same tune (its anchor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "backends/headless/headless_devices.h"
#include "platform/null_devices.h"
#include "backends/posix/posix_files.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/desktop/sdl_picture.h"
#include "backends/synth/offline_synth.h"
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

// The audio thread's own time, from the kernel's account of it (ns), and
// its wake-ups: the mixer's thread of this process.
struct ThreadUse {
    double cpuNs = 0, wakeups = 0;
};
ThreadUse audioThreadUse() {
    ThreadUse u;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(t.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) != 0) continue;
        std::ifstream sched(t.path() / "schedstat");
        sched >> u.cpuNs;
        std::ifstream status(t.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos) u.wakeups += std::stod(line.substr(line.find(':') + 1));
    }
    return u;
}

// The built game's menu tune playing as on the idle main menu, the device
// paced like a sound card (disk audio into /dev/null): the share of a core
// the audio thread takes and its wake-ups a second, from the tune's render
// (midi/rendered/) and, its anchor, from the live synthesizer.
void mixCost(benchmark::State& state, bool rendered) {
    const std::string game = VALMERIO_GAME_DIR;
    if (!std::filesystem::exists(game + "/midi/rendered/menu.vmt") || !installedSoundfont()) {
        state.SkipWithError("no built game with rendered tunes, or no soundfont");
        return;
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    unsetenv("SDL_DISKAUDIODELAY");
    SdlAudio audio(rendered ? game + "/midi/rendered" : "");
    PosixFileSystem files(game);
    SdlPictureDecoder pictures;
    NullFontRasterizer fonts;
    NullWavePlayer waves;
    NoTrace host;
    Game g(Services{files, pictures, fonts, audio.music(), waves, host});
    g.Midiplay("midi\\menu.dsm", 1);
    if (g.musicPlaying != -1 || audio.probe().rendered != rendered) {
        state.SkipWithError("the tune did not start as asked");
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the tune's first moments
        double cpu = 0, wakeups = 0, seconds = 0;
        for (auto _ : state) {
            const ThreadUse u0 = audioThreadUse();
            const auto t0 = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const ThreadUse u1 = audioThreadUse();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            cpu += u1.cpuNs - u0.cpuNs;
            wakeups += u1.wakeups - u0.wakeups;
        }
        state.counters["cpu_percent"] = 100 * cpu / 1e9 / seconds;
        state.counters["wakeups_per_s"] = wakeups / seconds;
    }
    g.midistop();
    audio.close();
}
void BM_MenuTuneRendered(benchmark::State& state) { mixCost(state, true); }
void BM_MenuTuneLiveSynthesizer(benchmark::State& state) { mixCost(state, false); }
BENCHMARK(BM_MenuTuneLiveSynthesizer)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MenuTuneRendered)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
