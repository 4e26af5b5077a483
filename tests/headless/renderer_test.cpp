// The markup text renderer, checked on the pixels it leaves; and the
// system faces it prints with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "backends/desktop/system_fonts.h"
#include "backends/headless/headless_devices.h"
#include "backends/headless/headless.h"
#include "tests/support/text_fixture.h"

using namespace vm;
using vmtest::TextTest;

namespace {
constexpr int kMsg = 0;  // the message window's slot
}

TEST_F(TextTest, ColourCodesTintTheCharactersThatFollow) {
    struct Case {
        std::u32string text;
        std::vector<int> colours;  // of the glyphs A, B, C in cells 0, 1, 2
    } cases[] = {
        {U"Ｃ5ABＣ7C", {5, 5, 7}},
        {U"ｃ5ABｃ7C", {5, 5, 7}},       // the small forms act alike
        {U"AＣ2BＣ0C", {7, 2, 0}},       // every call starts white; entry 0 is dark grey
        {U"Ｃ3AＣ8BＣ9C", {3, 3, 3}},    // 8 and 9 have no palette entry: the colour stays
        {U"Ｃ6AＣxBC", {6, 0, 0}},       // a non-digit reads as 0 and is skipped
    };
    Surface& s = game->msgbx;
    for (const auto& c : cases) {
        s.clear();
        game->Fprces(0, 0, c.text, kMsg);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(bitmapCell(s, 32 * i, 0, entry(char32_t(U'A' + i)), c.colours[size_t(i)]))
                << "glyph " << i << " of case " << c.colours[0] << c.colours[1] << c.colours[2];
        EXPECT_TRUE(emptyCell(s, 96, 0));
    }
    // Cyan on a white pixel of the font, exactly.
    s.clear();
    game->Fprces(0, 0, U"Ｃ5A", kMsg);
    const int k = entry(U'A');
    bool sawCyan = false;
    for (int y = 0; y < 32 && !sawCyan; ++y)
        for (int x = 0; x < 32 && !sawCyan; ++x)
            if (vmtest::fontNoise(32 * (k % 16) + x, 32 * (k / 16) + y)) {
                EXPECT_EQ(s.pixel(x, y), 0x00FFFFu);
                sawCyan = true;
            }
    EXPECT_TRUE(sawCyan);
}

TEST_F(TextTest, LinesEndAfterTwentyTwoGlyphsAndAtHash) {
    Surface& s = game->efect;
    const std::u32string letters = U"ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP";
    struct Case {
        const char* what;
        int x0, y0;
        std::u32string text;
        std::vector<std::pair<int, int>> cells;  // where each glyph of the text lands, in order
    };
    auto row = [](int x0, int y, int n) {
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < n; ++i) v.emplace_back(x0 + 32 * i, y);
        return v;
    };
    auto join = [](std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"23 glyphs", 0, 0, letters.substr(0, 23), join(row(0, 0, 22), {{0, 32}})},
        {"from x0 = 64 the break comes after 20", 64, 10, letters.substr(0, 21), join(row(64, 10, 20), {{64, 42}})},
        {"space at 672 goes on to 704, then the glyph breaks", 0, 0, letters.substr(0, 21) + U" A",
         join(row(0, 0, 21), {{0, 32}})},
        {"full-width spaces are never tested", 0, 0, letters.substr(0, 20) + U"　　　　A",
         join(row(0, 0, 20), {{0, 32}})},
        {"# at the start", 0, 0, U"#AB", row(0, 32, 2)},
        {"# returns to x0", 96, 0, U"A#B##C", {{96, 0}, {96, 32}, {96, 96}}},
        {"a break inside a code-free run keeps x0", 32, 0, U"A B#C", {{32, 0}, {96, 0}, {32, 32}}},
    };
    for (const auto& c : cases) {
        s.clear();
        game->Fprces(c.x0, c.y0, c.text, 13);
        size_t n = 0;
        for (char32_t ch : c.text) {
            if (ch == U' ' || ch == U'　' || ch == U'#') continue;
            ASSERT_LT(n, c.cells.size()) << c.what;
            EXPECT_TRUE(bitmapCell(s, c.cells[n].first, c.cells[n].second, entry(ch), 7)) << c.what << ", glyph " << n;
            ++n;
        }
        EXPECT_EQ(n, c.cells.size()) << c.what;
    }
    // Nothing lands beyond the last column of a line.
    s.clear();
    game->Fprces(0, 0, letters.substr(0, 23), 13);
    EXPECT_TRUE(emptyCell(s, 704, 0));
    EXPECT_TRUE(emptyCell(s, 32, 32));
}

TEST_F(TextTest, SoundCodesActWhereTheyStandAndTheirDigitsAreNotDrawn) {
    Surface& s = game->msgbx;
    game->soundFiles[9] = "scare1.wav";
    game->soundFiles[12] = "";
    // What the wave routines themselves do for these calls, so the renderer
    // is held to calling them with the right numbers, in order.
    game->Soundpl(9);
    game->Soundst();
    game->voicepl(3);
    game->Soundpl(0);
    const std::vector<std::string> direct = waves.plays;
    waves.plays.clear();

    // When the sound starts, A is drawn and B not yet.
    std::vector<bool> bDrawnAtPlay;
    waves.onPlay = [&] { bDrawnAtPlay.push_back(!emptyCell(s, 32, 0)); };
    game->Fprces(0, 0, U"AＳ0009BＱCｖ0003DＳxyzwE", kMsg);
    waves.onPlay = nullptr;
    EXPECT_EQ(waves.plays, direct);
    if (!bDrawnAtPlay.empty()) {
        EXPECT_TRUE(bitmapCell(s, 0, 0, entry(U'A'), 7));
        EXPECT_FALSE(bDrawnAtPlay[0]);
    }
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(bitmapCell(s, 32 * i, 0, entry(char32_t(U'A' + i)), 7)) << i;
    EXPECT_TRUE(emptyCell(s, 160, 0));

    // Digits cut short by the end of the text end it ("Ｓ12" is sound 12); a
    // number beyond the sound tables plays nothing.
    s.clear();
    waves.plays.clear();
    game->Fprces(0, 0, U"AＳ12", kMsg);
    game->Fprces(64, 0, U"BＳ-001Ｖ0011C", kMsg);
    const std::vector<std::string> fromText = waves.plays;
    waves.plays.clear();
    game->Soundpl(12);
    EXPECT_EQ(fromText, waves.plays);
    EXPECT_TRUE(bitmapCell(s, 0, 0, entry(U'A'), 7));
    EXPECT_TRUE(emptyCell(s, 32, 0));
    EXPECT_TRUE(bitmapCell(s, 64, 0, entry(U'B'), 7));
    EXPECT_TRUE(bitmapCell(s, 96, 0, entry(U'C'), 7));
}

TEST_F(TextTest, MissingCharactersAreRedSquaresAndPenMixesFollowTheGlyph) {
    Surface& s = game->msgbx;
    for (int choice : {0, 1}) {
        game->fontChoice = choice;
        s.clear();
        game->Fprces(0, 0, U"A☆Bｘ", kMsg);
        EXPECT_TRUE(solidCell(s, 32, 0, 0xFF0000)) << choice;
        EXPECT_TRUE(solidCell(s, 96, 0, 0xFF0000)) << choice;
        EXPECT_EQ(s.penMix, PenMix::MaskPen);  // set back after the red square
        game->Fprces(0, 32, U"☆A", kMsg);
        EXPECT_EQ(s.penMix, PenMix::CopyPen);  // left so by the tint of a glyph
    }
    // The red is palette entry 2 whatever colour the text is in, and it does not change the text colour.
    game->fontChoice = 0;
    s.clear();
    game->Fprces(0, 0, U"Ｃ4☆A", kMsg);
    EXPECT_TRUE(solidCell(s, 0, 0, 0xFF0000));
    EXPECT_TRUE(bitmapCell(s, 32, 0, entry(U'A'), 4));
    // An empty entry of the table matches nothing.
    setGlyphs(std::u32string(U"AB") + char32_t(0) + U"C");
    s.clear();
    game->Fprces(0, 0, std::u32string(U"A") + char32_t(0) + U"C", kMsg);
    EXPECT_TRUE(solidCell(s, 32, 0, 0xFF0000));
    EXPECT_TRUE(bitmapCell(s, 64, 0, 3, 7));
}

TEST_F(TextTest, FontChoicesPickTheSource) {
    Surface& s = game->msgbx;
    struct Case {
        int choice;
        FontFace face;  // what the font settings gave fontst
    } cases[] = {{0, FontFace::Mincho}, {1, FontFace::Gothic}, {2, FontFace::Mincho},
                 {1, FontFace::Mincho}};  // first run: choice 1 before any settings file named the gothic face
    for (const auto& c : cases) {
        game->fontChoice = c.choice;
        game->fontst.font = c.face;
        fonts.calls.clear();
        s.clear();
        game->Fprces(0, 0, U"Ｃ6A漢＠", kMsg);
        if (c.choice == 0) {
            EXPECT_TRUE(bitmapCell(s, 0, 0, entry(U'A'), 6));
            EXPECT_TRUE(bitmapCell(s, 32, 0, entry(U'漢'), 6));
            EXPECT_TRUE(bitmapCell(s, 64, 0, entry(U'＠'), 6));  // "＠" is its own cell in the bitmap font
            EXPECT_TRUE(fonts.calls.empty());
        } else {
            EXPECT_TRUE(systemCell(s, 0, 0, U'A', c.face, 6)) << c.choice;
            EXPECT_TRUE(systemCell(s, 32, 0, U'漢', c.face, 6)) << c.choice;
            EXPECT_TRUE(systemCell(s, 64, 0, U'\u201D', c.face, 6)) << c.choice;  // printed as the quote mark
            const std::vector<std::pair<char32_t, FontFace>> want = {{U'A', c.face}, {U'漢', c.face}, {U'\u201D', c.face}};
            EXPECT_EQ(fonts.calls, want);
        }
    }
    // The cell is cleared before every character: nothing of "漢" stays under "A".
    game->fontChoice = 2;
    game->Fprces(0, 0, U"漢A", kMsg);
    EXPECT_TRUE(systemCell(s, 32, 0, U'A', game->fontst.font, 7));
    // "＠" outside the table is a red square in both kinds of font.
    setGlyphs(U"ABC");
    for (int choice : {0, 2}) {
        game->fontChoice = choice;
        s.clear();
        game->Fprces(0, 0, U"＠", kMsg);
        EXPECT_TRUE(solidCell(s, 0, 0, 0xFF0000)) << choice;
    }
}

TEST_F(TextTest, BitmapFontOffsetsShiftTheSourceCells) {
    Surface& s = game->efect;
    const std::pair<int, int> offsets[] = {{3, 0}, {0, -2}, {-10, 10}, {10, -10}};
    for (auto [ox, oy] : offsets) {
        game->fontOffsetX = ox;
        game->fontOffsetY = oy;
        s.clear();
        game->Fprces(0, 0, U"12漢", 13);  // cells of row 1, away from the picture's edges
        EXPECT_TRUE(bitmapCell(s, 0, 0, entry(U'1'), 7, ox, oy)) << ox << "," << oy;
        EXPECT_TRUE(bitmapCell(s, 32, 0, entry(U'2'), 7, ox, oy)) << ox << "," << oy;
        EXPECT_TRUE(bitmapCell(s, 64, 0, entry(U'漢'), 7, ox, oy)) << ox << "," << oy;
        EXPECT_FALSE(bitmapCell(s, 0, 0, entry(U'1'), 7)) << "offset ignored";
    }
}

TEST_F(TextTest, CodesAtTheVeryEndAndOtherEdges) {
    Surface& s = game->msgbx;
    // "Ｃ" at the end sets colour 0 and ends the text; nothing more is drawn.
    for (const std::u32string t : {U"AＣ", U"AＣ5", U"A#", U"AＳ", U"AＶ00", U"Aｑ"}) {
        s.clear();
        game->Fprces(0, 0, t, kMsg);
        EXPECT_TRUE(bitmapCell(s, 0, 0, entry(U'A'), 7));
        EXPECT_TRUE(emptyCell(s, 32, 0));
        EXPECT_TRUE(emptyCell(s, 0, 32));
    }
    // Empty text and a slot that draws nowhere visible leave the window alone.
    s.clear();
    game->Fprces(0, 0, U"", kMsg);
    game->Fprces(0, 0, U"ABC", 5);
    EXPECT_TRUE(emptyCell(s, 0, 0));
    // Text past the bottom and right edges is clipped by the surface; a
    // text that starts right of the last column breaks before its first glyph.
    game->Fprces(0, 128, U"ABC", kMsg);
    game->Fprces(700, 0, U"A", kMsg);
    EXPECT_TRUE(bitmapCell(s, 0, 128, entry(U'A'), 7));
    EXPECT_TRUE(emptyCell(s, 676, 0));
    EXPECT_TRUE(bitmapCell(s, 700, 32, entry(U'A'), 7));
}

// The real system faces: Japanese coverage, baseline and clipping of the cell.
TEST(SystemFonts, PrintJapaneseInBothFacesOnTheWindowsBaseline) {
    auto fonts = makeSystemFontRasterizer();
    std::set<std::vector<uint32_t>> seen;
    for (FontFace face : {FontFace::Gothic, FontFace::Mincho}) {
        for (char32_t ch : {U'A', U'漢', U'ヴ', U'\u201D', U'g'}) {
            std::vector<uint32_t> cell(32 * 32, 0);
            fonts->render(ch, face, cell.data());
            int top = 32, bottom = -1, grey = 0, ink = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const uint32_t p = cell[size_t(y * 32 + x)];
                    const uint32_t v = p & 0xFF;
                    ASSERT_EQ(p, v * 0x010101u) << "grey levels only";
                    if (!v) continue;
                    ++ink;
                    grey += v != 255;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            ASSERT_GT(ink, 20) << "U+" << std::hex << unsigned(ch) << " printed nothing";
            EXPECT_GT(grey, 0) << "smoothed edges";
            if (ch == U'A') {
                EXPECT_EQ(bottom, 27) << "baseline 28 pixels below the top of the cell";
            } else if (ch == U'\u201D') {
                EXPECT_LT(bottom, 16) << "a closing quote sits high";
            } else if (ch == U'g') {
                EXPECT_EQ(bottom, 31) << "the descender is clipped by the cell";
            }
            EXPECT_TRUE(seen.insert(cell).second) << "each face and character differs";
        }
    }
    // Only the character's own pixels change, and a second print (cached) is the same.
    std::vector<uint32_t> a(32 * 32, 0x123456), b(32 * 32, 0x123456);
    fonts->render(U'字', FontFace::Mincho, a.data());
    fonts->render(U'字', FontFace::Mincho, b.data());
    EXPECT_EQ(a, b);
    EXPECT_GT(std::count(a.begin(), a.end(), 0x123456u), 500);
    // A space prints nothing at all.
    std::vector<uint32_t> sp(32 * 32, 0);
    fonts->render(U'　', FontFace::Gothic, sp.data());
    EXPECT_EQ(std::count(sp.begin(), sp.end(), 0u), 1024);
}

// The message window as the player sees it, in each font choice, with the
// real system faces and a bitmap font made from them. With
// VALMERIO_SHOTS_DIR set the frames are also written there as PNGs.
TEST(TextScreens, ColouredMessageInEachFontChoice) {
    const std::u32string text = U"ガブリエル：Ｃ5アンソロジーＣ7と呼んでいる、#三つの短いお話だ。＠「Ｃ2赤Ｃ3紫Ｃ4緑Ｃ6黄Ｃ0灰Ｃ1青Ｃ7」#"
                                U"Ｃ4Enter☆キーで続けてください。#ＡＢａｂ１２３ygjpq漢字ー〜…";
    std::u32string chars;  // the glyph table: every character the text draws, but "☆"
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t ch = text[i];
        if (ch == U'Ｃ') { ++i; continue; }
        if (ch == U'#' || ch == U'☆' || chars.find(ch) != std::u32string::npos) continue;
        chars += ch;
    }
    const int columns = 16, rows = int((chars.size() + 15) / 16);

    // The bitmap font: the gothic face printed into the cells, thickened by a
    // pixel so it is told apart from the system fonts on sight.
    vmtest::TempGameDir dir;
    {
        auto fonts = makeSystemFontRasterizer();
        Frame pic{32 * columns, 32 * rows, {}};
        pic.pixels.assign(size_t(pic.width) * size_t(pic.height), 0);
        for (size_t k = 0; k < chars.size(); ++k) {
            std::vector<uint32_t> cell(32 * 32, 0);
            fonts->render(chars[k] == U'＠' ? U'\u201D' : chars[k], FontFace::Gothic, cell.data());
            const int cx = 32 * int(k % 16), cy = 32 * int(k / 16);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const uint32_t v = std::max(cell[size_t(y * 32 + x)], x ? cell[size_t(y * 32 + x - 1)] : 0u);
                    pic.pixels[size_t((cy + y) * pic.width + cx + x)] = v;
                }
        }
        dir.writeImage("font/font", pic);
    }
    const char* shots = std::getenv("VALMERIO_SHOTS_DIR");
    std::set<std::vector<uint32_t>> seen;
    for (int choice : {0, 1, 2}) {
        vmtest::Run run(dir.path());
        run.start();
        Game& g = run.game();
        g.tickMode = tick::Nothing;
        g.ConfigrationS.hide();
        g.glyphColumns = columns;
        g.glyphRows = rows;
        g.glyphChars.assign(size_t(rows * columns), 0);
        std::copy(chars.begin(), chars.end(), g.glyphChars.begin());
        g.glyphIndex.clear();
        for (size_t k = 0; k < chars.size(); ++k) g.glyphIndex.emplace(chars[k], int(k));
        g.fontChoice = choice;
        g.fontst.font = choice == 1 ? FontFace::Gothic : FontFace::Mincho;
        // A background to see the window against.
        for (int y = 0; y < 544; ++y)
            for (int x = 0; x < 736; ++x) g.Buffer1.setPixel(x, y, uint32_t(0x203040 + (y / 8) * 0x010101));
        g.repaint();
        g.scenarioText[300][14] = text;
        g.msgbx.hide();
        g.Message(14, 300, 0);
        const Frame f = run.frame();
        if (shots) {
            EXPECT_TRUE(writePng(f, std::string(shots) + "/render_choice" + std::to_string(choice) + ".png"));
        }

        auto at = [&](int x, int y) { return f.pixels[size_t((399 + y) * f.width + 10 + x)]; };  // msgbx drawing area
        auto cellIs = [&](int cx, int cy, auto pred) {
            int ink = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const Rgb p = Rgb::fromPacked(at(cx + x, cy + y));
                    if (!pred(p)) return false;
                    ink += p.r | p.g | p.b ? 1 : 0;
                }
            return ink > 10;
        };
        // "ガ" at (0, 0) white: greys only. "ア" at (192, 0) cyan: no red, green = blue.
        EXPECT_TRUE(cellIs(0, 0, [](Rgb p) { return p.r == p.g && p.g == p.b; })) << choice;
        EXPECT_TRUE(cellIs(192, 0, [](Rgb p) { return p.r == 0 && p.g == p.b; })) << choice;
        // "赤" on line 2, after 三つの短いお話だ。＠「 (11 cells): red only.
        EXPECT_TRUE(cellIs(352, 32, [](Rgb p) { return p.g == 0 && p.b == 0; })) << choice;
        // "☆" is missing: a solid red square after "Enter" on line 3.
        EXPECT_TRUE(cellIs(160, 64, [](Rgb p) { return p == Rgb{255, 0, 0}; })) << choice;
        // The advance mark in the corner, from the fixture's flat button picture.
        EXPECT_EQ(at(690, 120), 0xFFCC00u);
        // Each font choice looks different.
        std::vector<uint32_t> area;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 672; ++x) area.push_back(at(x, y));
        EXPECT_TRUE(seen.insert(area).second) << choice;
    }
}

// Without the IPA faces the game says which package to install and still
// draws something: the other face, or a hollow box. Each case runs in a
// fresh process whose fontconfig sees only the folders given.
TEST(SystemFonts, MissingFacesAreNamedAndFallBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vmtest::TempGameDir dir(false);
    auto config = [&](const std::string& name, const std::vector<std::string>& fontDirs) {
        std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        for (const auto& d : fontDirs) xml += "  <dir>" + d + "</dir>\n";
        xml += "  <cachedir>" + dir.file("cache") + "</cachedir>\n</fontconfig>\n";
        dir.write(name, xml);
        return dir.file(name);
    };
    auto inkOf = [](FontRasterizer& f, char32_t ch, FontFace face) {
        std::vector<uint32_t> cell(32 * 32, 0);
        f.render(ch, face, cell.data());
        return cell;
    };
    auto isBox = [](const std::vector<uint32_t>& c) {
        int lit = 0;
        for (uint32_t p : c) lit += p != 0;
        return c[4 * 32 + 4] == 0xFFFFFF && c[27 * 32 + 27] == 0xFFFFFF && c[4 * 32 + 27] == 0xFFFFFF && lit == 4 * 23;
    };
    // Some other font only (it has no kanji): fontconfig would answer with it, the game must not.
    const std::string latinOnly = config("latin.conf", {"/usr/share/fonts/truetype/dejavu"});
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", latinOnly.c_str(), 1);
            auto f = makeSystemFontRasterizer();
            const auto cell = inkOf(*f, U'漢', FontFace::Mincho);
            std::exit(isBox(cell) && cell == inkOf(*f, U'A', FontFace::Gothic) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "fonts-ipafont-gothic(.|\n)*fonts-ipafont-mincho");
    // The gothic face only: mincho text is printed in gothic.
    const std::string gothicOnly = config("gothic.conf", {"/usr/share/fonts/opentype/ipafont-gothic"});
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", gothicOnly.c_str(), 1);
            auto f = makeSystemFontRasterizer();
            const auto m = inkOf(*f, U'漢', FontFace::Mincho);
            std::exit(m == inkOf(*f, U'漢', FontFace::Gothic) && !isBox(m) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "IPAPMincho not found; install the Debian package fonts-ipafont-mincho");
}
