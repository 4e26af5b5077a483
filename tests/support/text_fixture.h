// A started game with a glyph table and a bitmap font of our own, a
// system-font stand-in whose pixels a test can predict, and a wave player
// that records what it is asked to play.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/null_devices.h"
#include "backends/posix/posix_files.h"
#include "backends/desktop/sdl_picture.h"
#include "shell/game.h"
#include "tests/support/fixture.h"

namespace vmtest {

// Bitmap-font picture: 16 x 4 cells of white-on-black noise, so every
// 32 x 32 window of it (any cell, any offset) is told apart from the others.
inline uint32_t fontNoise(int px, int py) {
    uint32_t h = uint32_t(px) * 0x9E3779B1u ^ uint32_t(py) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return (h & 1) ? 0xFFFFFFu : 0u;
}
constexpr int kFontColumns = 16, kFontRows = 4;

// System-font stand-in: a different pattern for every character and face.
inline bool fakeInk(char32_t ch, vm::FontFace face, int x, int y) {
    const int f = face == vm::FontFace::Gothic ? 0 : 1;
    return (x * 3 + y * (5 + 2 * f) + int(ch % 97) + 17 * f) % 7 == 0;
}

struct FakeFonts : vm::FontRasterizer {
    std::vector<std::pair<char32_t, vm::FontFace>> calls;
    void render(char32_t ch, vm::FontFace face, uint32_t* cell) override {
        calls.emplace_back(ch, face);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (fakeInk(ch, face, x, y)) cell[y * 32 + x] = 0xFFFFFF;
    }
};

struct FakeWaves : vm::WavePlayer {
    std::vector<std::string> plays;  // game paths; "" for a stop
    std::function<void()> onPlay;    // runs at the moment of a play
    void play(const std::string& path, const vm::Bytes*) override {
        plays.push_back(path);
        if (onPlay) onPlay();
    }
    void stop() override { plays.emplace_back(); }
};

struct TraceHost : vm::Host {
    std::vector<std::string> lines;
    void trace(const std::string& l) override { lines.push_back(l); }
    void warn(const std::string&) override {}
    bool traced(const std::string& s) const {
        for (const auto& l : lines)
            if (l == s) return true;
        return false;
    }
};

// The glyph table of the tests: row 0 letters, row 1 digits, "＠" and two kanji.
inline const std::u32string kTestGlyphs = U"ABCDEFGHIJKLMNOP0123456789＠漢字";

class TextTest : public ::testing::Test {
protected:
    TempGameDir dir;
    vm::PosixFileSystem files{dir.path()};
    vm::SdlPictureDecoder pictures;
    FakeFonts fonts;
    vm::NullMusicDevice music;
    FakeWaves waves;
    TraceHost host;
    std::unique_ptr<vm::Game> game;

    void SetUp() override {
        vm::Frame font{32 * kFontColumns, 32 * kFontRows, {}};
        font.pixels.resize(size_t(font.width) * size_t(font.height));
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.width; ++x) font.pixels[size_t(y * font.width + x)] = fontNoise(x, y);
        dir.writeImage("font/font", font);
        writeFiles();
        game = std::make_unique<vm::Game>(vm::Services{files, pictures, fonts, music, waves, host});
        game->startup();
        setGlyphs(kTestGlyphs);
        game->fontChoice = 0;
        game->fontOffsetX = game->fontOffsetY = 0;
        fonts.calls.clear();
        waves.plays.clear();
        host.lines.clear();
        for (vm::Surface* s : {&game->msgbx, &game->efect}) s->clear();
    }

    virtual void writeFiles() {}  // more files of the game folder, before start-up

    void setGlyphs(const std::u32string& chars, int columns = kFontColumns) {
        vm::Game& g = *game;
        g.glyphColumns = columns;
        g.glyphRows = int((chars.size() + size_t(columns) - 1) / size_t(columns));
        g.glyphChars.assign(size_t(g.glyphRows * g.glyphColumns), 0);
        std::copy(chars.begin(), chars.end(), g.glyphChars.begin());
        g.glyphIndex.clear();
        for (size_t k = 0; k < g.glyphChars.size(); ++k)
            if (g.glyphChars[k]) g.glyphIndex.emplace(g.glyphChars[k], int(k));
    }

    int entry(char32_t ch) const { return game->glyphIndex.at(ch); }
    uint32_t colour(int c) const { return game->palette[size_t(c)].packed(); }

    // The cell at (x, y) of s shows bitmap-font entry k tinted with palette entry c.
    ::testing::AssertionResult bitmapCell(const vm::Surface& s, int x, int y, int k, int c, int offX = 0,
                                          int offY = 0) const {
        const int sx = 32 * (k % kFontColumns) + offX, sy = 32 * (k / kFontColumns) + offY;
        return cellMatches(s, x, y, c, [&](int dx, int dy) { return fontNoise(sx + dx, sy + dy) != 0; });
    }
    // The cell at (x, y) of s shows the stand-in system font's ch in face f, tinted with c.
    ::testing::AssertionResult systemCell(const vm::Surface& s, int x, int y, char32_t ch, vm::FontFace f,
                                          int c) const {
        return cellMatches(s, x, y, c, [&](int dx, int dy) { return fakeInk(ch, f, dx, dy); });
    }
    ::testing::AssertionResult solidCell(const vm::Surface& s, int x, int y, uint32_t rgb) const {
        return cellMatches(s, x, y, -1, [&](int, int) { return true; }, rgb);
    }
    ::testing::AssertionResult emptyCell(const vm::Surface& s, int x, int y) const {
        return solidCell(s, x, y, s.background.packed());
    }

private:
    template <class Ink>
    ::testing::AssertionResult cellMatches(const vm::Surface& s, int x, int y, int c, Ink ink,
                                           uint32_t solid = 0) const {
        const uint32_t tint = c >= 0 ? colour(c) : solid;
        int lit = 0;
        for (int dy = 0; dy < 32; ++dy)
            for (int dx = 0; dx < 32; ++dx) {
                if (x + dx >= s.width() || y + dy >= s.height()) continue;
                const uint32_t want = ink(dx, dy) ? tint : 0u;
                const uint32_t got = s.pixel(x + dx, y + dy);
                if (c < 0 && got != solid)
                    return ::testing::AssertionFailure() << "pixel (" << x + dx << "," << y + dy << ") is " << std::hex
                                                         << got << ", want " << solid;
                if (c >= 0 && got != want)
                    return ::testing::AssertionFailure() << "pixel (" << x + dx << "," << y + dy << ") is " << std::hex
                                                         << got << ", want " << want;
                lit += want != 0;
            }
        if (c >= 0 && lit == 0) return ::testing::AssertionFailure() << "the expected cell has no ink at all";
        return ::testing::AssertionSuccess();
    }
};

}  // namespace vmtest
