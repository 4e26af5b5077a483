// render_tune TUNE OUT.wav [SOUNDFONT]: plays a Standard MIDI file through
// the game's synthesizer into a 16-bit stereo wave file and prints its
// length, peak and RMS level, so a tune can be checked in numbers.
// render_tune --levels GAME_DIR: the same figures for every tune of midi/
// and, for every wave sound of se/, its loudest 400 ms, peak, first and last
// samples and the share of its energy above 2 kHz.
// render_tune --game GAME_DIR: every tune of midi/ rendered once, as the
// game plays it, into midi/rendered/NAME.vmt (the asset build's step; the
// game plays these instead of synthesizing the tunes). Without a soundfont
// it says so and renders nothing: the game then synthesizes, as before.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "backends/synth/offline_synth.h"
#include "formats/wav.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> filesIn(const fs::path& dir, const char* ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ext) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

const char* chosenSoundfont(int argc, char** argv, int at) {
    if (argc > at) return argv[at];
    const vm::GmSoundfont* sf = vm::installedSoundfont();
    if (!sf) {
        std::fprintf(stderr, "no General MIDI soundfont in /usr/share/sounds/sf2 (install timgm6mb-soundfont)\n");
        std::exit(1);
    }
    return sf->path;
}

struct TuneFigures {
    double seconds;
    vm::Level tune;  // RMS over the tune's length, peak with its release
};

bool renderFigures(const fs::path& tune, const char* soundfont, vm::RenderedTune* out, TuneFigures* f) {
    std::string why;
    auto r = vm::renderTune(readFile(tune), soundfont, 2.0, 600, &why);
    if (!r) {
        std::fprintf(stderr, "%s: %s\n", tune.c_str(), why.c_str());
        return false;
    }
    const vm::Level whole = vm::level(r->pcm);
    f->seconds = double(r->tuneFrames) / vm::kGameAudioRate;
    f->tune = vm::level(std::span(r->pcm).first(r->tuneFrames * 2));
    f->tune.peakDb = whole.peakDb;
    f->tune.clipped = whole.clipped;
    if (out) *out = std::move(*r);
    return true;
}

int levels(const fs::path& game, const char* soundfont) {
    std::printf("soundfont %s\n%-22s %8s %9s %9s\n", soundfont, "tune", "seconds", "rms dBFS", "peak dBFS");
    double lo = 0, hi = -200;
    for (const fs::path& t : filesIn(game / "midi", ".dsm")) {
        TuneFigures f;
        if (!renderFigures(t, soundfont, nullptr, &f)) return 1;
        lo = std::min(lo, f.tune.rmsDb), hi = std::max(hi, f.tune.rmsDb);
        std::printf("%-22s %8.1f %9.1f %9.1f%s\n", t.filename().c_str(), f.seconds, f.tune.rmsDb, f.tune.peakDb,
                    f.tune.clipped ? "  clipped" : "");
    }
    std::printf("tunes' spread %.1f dB (%.1f to %.1f)\n\n", hi - lo, lo, hi);
    std::printf("%-16s %8s %10s %9s %7s %7s %9s\n", "wave", "seconds", "400ms dBFS", "peak dBFS", "first", "last",
                ">2kHz dB");
    for (const fs::path& w : filesIn(game / "se", ".wav")) {
        auto pcm = vm::readPcmWave(readFile(w));
        if (!pcm || pcm->samples.empty()) {
            std::fprintf(stderr, "%s: not a 16-bit PCM wave\n", w.c_str());
            return 1;
        }
        const auto& s = pcm->samples;
        std::printf("%-16s %8.2f %10.1f %9.1f %7d %7d %9.1f\n", w.filename().c_str(),
                    double(s.size()) / pcm->channels / pcm->rate,
                    vm::loudestWindowRmsDb(s, pcm->channels, pcm->rate, 0.4), vm::level(s).peakDb, int(s.front()),
                    int(s.back()), vm::highBandShareDb(s, pcm->channels, pcm->rate, 2000));
    }
    return 0;
}

// Each tune on a thread of its own; the first alone, so that the
// synthesizer's one-time set-up (its dither table) is done before any
// other starts: the renders come out the same on every build.
int renderGame(const fs::path& game) {
    const fs::path out = game / "midi" / "rendered";
    const vm::GmSoundfont* sf = vm::installedSoundfont();
    if (!sf) {
        std::printf("render_tune: no General MIDI soundfont (install timgm6mb-soundfont): no tune rendered, the game "
                    "synthesizes them\n");
        return 0;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    const std::vector<fs::path> tunes = filesIn(game / "midi", ".dsm");
    for (const fs::path& old : filesIn(out, ".vmt")) {
        bool wanted = false;
        for (const fs::path& t : tunes) wanted = wanted || t.stem() == old.stem();
        if (!wanted) fs::remove(old, ec);
    }
    std::vector<std::string> failures(tunes.size());
    auto one = [&](size_t i) {
        const std::vector<uint8_t> smf = readFile(tunes[i]);
        std::string why;
        const auto file = vm::renderTuneFile(smf, sf->path, &why);
        if (!file) {
            failures[i] = tunes[i].string() + ": " + why;
            return;
        }
        const fs::path to = out / (tunes[i].stem().string() + ".vmt"), tmp = to.string() + ".tmp";
        std::ofstream(tmp, std::ios::binary).write(reinterpret_cast<const char*>(file->data()), std::streamsize(file->size()));
        fs::rename(tmp, to);
    };
    if (!tunes.empty()) one(0);
    std::vector<std::thread> workers;
    const size_t n = std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), tunes.size()));
    for (size_t w = 0; w < n; ++w)
        workers.emplace_back([&, w] {
            for (size_t i = 1 + w; i < tunes.size(); i += n) one(i);
        });
    for (auto& t : workers) t.join();
    for (const std::string& f : failures)
        if (!f.empty()) {
            std::fprintf(stderr, "render_tune: %s\n", f.c_str());
            return 1;
        }
    std::printf("render_tune: %zu tunes rendered with %s\n", tunes.size(), sf->path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--game") return renderGame(argv[2]);
    if (argc >= 3 && std::string(argv[1]) == "--levels") return levels(argv[2], chosenSoundfont(argc, argv, 3));
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: render_tune TUNE OUT.wav [SOUNDFONT]\n       render_tune --levels GAME_DIR [SOUNDFONT]\n"
                     "       render_tune --game GAME_DIR\n");
        return 2;
    }
    const char* soundfont = chosenSoundfont(argc, argv, 3);
    vm::RenderedTune r;
    TuneFigures f;
    if (!renderFigures(argv[1], soundfont, &r, &f)) return 1;
    std::printf("%s: %.1f s, peak %.1f dBFS, rms %.1f dBFS, %zu clipped samples\n", argv[1], f.seconds, f.tune.peakDb,
                f.tune.rmsDb, f.tune.clipped);
    const std::string wav = vm::wavFile(r.pcm, vm::kGameAudioRate, 2);
    std::ofstream out(argv[2], std::ios::binary);
    out << wav;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
