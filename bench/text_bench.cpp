// One full message (four lines of 22 glyphs, with colour codes) drawn into
// the message window, in each font choice; the system faces' glyphs are
// cached after the first round. Goal: under 0.2 ms a message.
#include <benchmark/benchmark.h>

#include <memory>

#include "backends/devices.h"
#include "backends/null_devices.h"
#include "backends/posix_files.h"
#include "backends/sdl_picture.h"
#include "shell/game.h"

using namespace vm;

namespace {

struct QuietHost : Host {
    void trace(const std::string&) override {}
};

// A game with just what the renderer touches: the message window, the
// bitmap font, the system-font cell, the palette and a glyph table of
// 3000 kanji-range entries, as large as a real table gets.
struct TextBench {
    PosixFileSystem files{"/nonexistent"};
    SdlPictureDecoder pictures;
    std::unique_ptr<FontRasterizer> fonts = makeSystemFontRasterizer();
    NullMusicDevice music;
    NullWavePlayer waves;
    QuietHost host;
    Game g{Services{files, pictures, *fonts, music, waves, host}};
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
    b.g.fontChoice = int(state.range(0));
    b.g.fontst.font = state.range(0) == 1 ? FontFace::Gothic : FontFace::Mincho;
    b.g.Fprces(0, 0, b.text, 0);  // fills the glyph cache
    for (auto _ : state) {
        b.g.msgbx.clear();
        b.g.Fprces(0, 0, b.text, 0);
        benchmark::DoNotOptimize(b.g.msgbx.pixels().data());
    }
    state.SetLabel(state.range(0) == 0 ? "bitmap font" : state.range(0) == 1 ? "system gothic" : "system mincho");
}
BENCHMARK(BM_FullMessage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
