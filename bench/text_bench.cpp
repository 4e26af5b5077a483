// One full message (four lines of 22 glyphs, with colour codes) drawn into
// the message window, in each font choice: drawn cached (the system faces'
// glyphs made once before) and, for the system faces, drawn first (every
// glyph made by FreeType as the message is drawn; the faces themselves
// already open). Beside each, its anchor timed alternately: a memcpy of the
// message window's pixels. Goal: under 0.2 ms a cached message, under 2 ms
// a first one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "backends/desktop/system_fonts.h"
#include "backends/headless/headless_devices.h"
#include "platform/null_devices.h"
#include "backends/posix/posix_files.h"
#include "backends/desktop/sdl_picture.h"
#include "shell/game.h"

using namespace vm;

namespace {

struct QuietHost : Host {
    void trace(const std::string&) override {}
    void warn(const std::string&) override {}
};

// A game with just what the renderer touches: the message window, the
// bitmap font, the system-font cell, the palette and a glyph table of
// 3000 kanji-range entries, as large as a real table gets.
struct TextBench {
    PosixFileSystem files{"/nonexistent"};
    SdlPictureDecoder pictures;
    // The system faces behind one that can start afresh (an empty glyph cache).
    struct Fresh : FontRasterizer {
        std::unique_ptr<FontRasterizer> inner = makeSystemFontRasterizer();
        void render(char32_t ch, FontFace face, uint32_t* cell) override { inner->render(ch, face, cell); }
    } fonts;
    NullMusicDevice music;
    NullWavePlayer waves;
    QuietHost host;
    Game g{Services{files, pictures, fonts, music, waves, host}};
    std::u32string text;

    TextBench() {
        g.msgbx = Surface("msgbx", SurfaceKind::Panel, 708, 134);
        g.fontst = Surface("fontst", SurfaceKind::Offscreen, 32, 32);
        g.FTS = Surface("FTS", SurfaceKind::Offscreen, 32 * 60, 32 * 50);
        for (int y = 0; y < g.FTS.height(); ++y)
            for (int x = 0; x < g.FTS.width(); ++x) g.FTS.row(y)[x] = ((x ^ y) & 4) ? 0xFFFFFF : 0;
        g.surfaces.fill(&g.msgbx);
        g.palette = {Rgb{64, 64, 64}, {0, 0, 255}, {255, 0, 0}, {255, 0, 255},
                     {0, 255, 0},     {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
        g.glyphColumns = 60;
        g.glyphRows = 50;
        g.glyphChars.assign(3000, 0);
        for (int k = 0; k < 3000; ++k) {
            g.glyphChars[size_t(k)] = char32_t(0x4E00 + k);
            g.glyphIndex.emplace(char32_t(0x4E00 + k), k);
        }
        for (int line = 0; line < 4; ++line) {
            if (line) text += U'#';
            for (int i = 0; i < 22; ++i) {
                if (i == 6) text += U"Ｃ5";
                if (i == 12) text += U"Ｃ7";
                text += char32_t(0x4E00 + 37 * (line * 22 + i) % 3000);
            }
        }
    }
};

void BM_FullMessage(benchmark::State& state) {
    static TextBench b;
    const bool first = state.range(1) != 0;
    b.g.fontChoice = int(state.range(0));
    b.g.fontst.font = state.range(0) == 1 ? FontFace::Gothic : FontFace::Mincho;
    b.g.Fprces(0, 0, b.text, 0);  // fills the glyph cache, opens the faces
    std::vector<uint32_t> from(b.g.msgbx.pixels().size(), 1), to(from.size(), 2);
    std::vector<double> drawUs, anchorUs;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            b.fonts.inner = makeSystemFontRasterizer();  // an empty glyph cache
            b.g.svc.fonts.render(U'A', b.g.fontst.font, b.g.fontst.row(0));
            state.ResumeTiming();
        }
        auto t0 = Clock::now();
        b.g.msgbx.clear();
        b.g.Fprces(0, 0, b.text, 0);
        benchmark::DoNotOptimize(b.g.msgbx.pixels().data());
        drawUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        t0 = Clock::now();
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        anchorUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    auto median = [](std::vector<double> t) {
        std::nth_element(t.begin(), t.begin() + long(t.size() / 2), t.end());
        return t[t.size() / 2];
    };
    state.counters["median_ms"] = median(drawUs) / 1000;
    state.counters["memcpy_ms"] = median(anchorUs) / 1000;
    state.SetLabel(std::string(state.range(0) == 0 ? "bitmap font" : state.range(0) == 1 ? "system gothic" : "system mincho") +
                   (first ? ", drawn first" : ", cached"));
}
BENCHMARK(BM_FullMessage)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
