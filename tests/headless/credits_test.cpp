// The staff roll on a virtual clock: where the rows go, when the roll ends,
// and what the screen shows while it rises.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "backends/headless/headless.h"
#include "formats/sjis.h"
#include "tests/support/fixture.h"

using namespace vm;
using vmtest::TempGameDir;
namespace fs = std::filesystem;

namespace {

constexpr int kRowTicks = 33;  // one tick to draw a row, 32 to raise it
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

struct CreditsRig {
    TempGameDir dir{true, ""};
    std::unique_ptr<vmtest::Run> run;
    int setupTick = -1;

    explicit CreditsRig(const std::string& gameDir = "") {
        if (gameDir.empty()) {
            dir.writeAllAssets();
            // The stand-in font is white all over: every glyph is a white square.
            dir.write("font/word_t", "1,16\r\n" + *sjisEncode(U"★StafABC") + "\r\n");
        }
        run = std::make_unique<vmtest::Run>(gameDir.empty() ? dir.path() : gameDir);
        run->start();
        g().fontChoice = 0;  // the bitmap font, whatever the settings screen would choose
        g().総合(tick::Nothing);
        g().msgbx.hide();
        g().ConfigrationS.hide();
    }
    Game& g() { return run->game(); }
    bool until(const std::function<bool()>& done, uint64_t limitMs = 20000) {
        for (uint64_t t = 0; t < limitMs && !done(); ++t) run->advanceBy(1);
        return done();
    }
    // Switch 1 up to the tick that sets the roll up.
    void startRoll() {
        g().evttr2(sw::IntoCredits);
        ASSERT_TRUE(until([&] { return g().tickMode == tick::Credits; }));
        setupTick = run->ticks();
    }
    void tick() {
        const int before = run->ticks();
        while (run->ticks() == before) run->advanceBy(1);
    }
    int sinceSetup() const { return run->ticks() - setupTick; }
};

bool rowTraced(const HeadlessRun& run, int row, int x) {
    return run.traced("credits row " + std::to_string(row) + " at " + std::to_string(x));
}

// The screen as the two raster operations make it: the background where
// the layer is black, the text colour put in where it is not. (The last
// row of the block, 575, takes the mask's row below the block, which the
// invert toggles; it lies far below the 544 rows of the window.)
void expectComposed(Game& g) {
    int bad = 0;
    for (int y = 0; y < 575 && bad < 5; ++y)
        for (int x = 0; x < g.Buffer1.width() && bad < 5; ++x) {
            const uint32_t layer = g.efect.pixel(x, y), bg = g.buffer2.pixel(x, y);
            if (g.Buffer1.pixel(x, y) != ((bg & ~layer & 0xFFFFFF) ^ layer)) {
                ADD_FAILURE() << "Buffer1 at " << x << "," << y;
                ++bad;
            }
            if (g.sprite.pixel(x, y) != (~layer & 0xFFFFFF)) {
                ADD_FAILURE() << "mask at " << x << "," << y;
                ++bad;
            }
            if (x < g.Form1.width() && y < g.Form1.height() && g.Form1.pixel(x, y) != g.Buffer1.pixel(x, y)) {
                ADD_FAILURE() << "window at " << x << "," << y;
                ++bad;
            }
        }
}

bool sameContent(const Surface& a, const Surface& b) { return a.pixels() == b.pixels(); }

// The roll as the game fills it: the first row without a scroll, rows
// placed by their character count, the end exactly 126 x 33 + 1 ticks
// after set-up, the music stopped there, and back to the main menu.
TEST(Credits, RollsTheBuiltInTableAndReturnsToTheMainMenu) {
    CreditsRig r;
    ASSERT_NO_FATAL_FAILURE(r.startRoll());
    Game& g = r.g();
    EXPECT_FALSE(g.msgbx.visible);
    EXPECT_EQ(g.creditRow, 0);
    EXPECT_EQ(g.scrollStep, 32);
    for (int y = 0; y < g.efect.height(); ++y)
        for (int x = 0; x < g.efect.width(); ++x) ASSERT_EQ(g.efect.pixel(x, y), 0u) << x << "," << y;
    for (int y = 0; y < 576; ++y) ASSERT_EQ(g.Buffer1.row(y)[100], g.buffer2.row(y)[100]);
    EXPECT_TRUE(r.run->traced("picture graphic\\background\\Station.dsj"));
    EXPECT_TRUE(r.run->traced("staff.dsm"));

    const Surface before = g.Buffer1;
    r.tick();  // draws "★Staff★" (7 characters) at the bottom, nothing more
    EXPECT_TRUE(rowTraced(*r.run, 0, 272));
    EXPECT_EQ(g.scrollStep, 0);
    EXPECT_EQ(g.creditRow, 1);
    EXPECT_TRUE(sameContent(g.Buffer1, before));
    EXPECT_EQ(g.efect.pixel(271, 560), 0u);
    EXPECT_NE(g.efect.pixel(272, 560), 0u);
    EXPECT_NE(g.efect.pixel(495, 560), 0u);
    EXPECT_EQ(g.efect.pixel(496, 560), 0u);
    EXPECT_EQ(g.efect.pixel(300, 543), 0u);

    const size_t mark = r.run->traceLines().size();
    while (!r.run->traced("credits end")) {
        ASSERT_LT(r.sinceSetup(), 126 * kRowTicks + 10);
        r.tick();
    }
    EXPECT_EQ(r.sinceSetup(), 126 * kRowTicks + 1);
    EXPECT_TRUE(rowTraced(*r.run, 101, 80));   // "  Thank you        ", 19 characters
    EXPECT_TRUE(rowTraced(*r.run, 102, 128));  // "   for watching！", 16 characters
    EXPECT_TRUE(r.run->traced("credits end at row 126"));
    EXPECT_EQ(g.tickMode, tick::Switch);
    EXPECT_EQ(g.switchNo, sw::OutOfCredits);
    // The copyright line (row 104) has risen 22 x 32 = 704 pixels: off the screen.
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < g.efect.width(); ++x) ASSERT_EQ(g.efect.pixel(x, y), 0u) << x << "," << y;
    const auto& lines = r.run->traceLines();
    size_t stop = 0, sw = 0;
    for (size_t i = mark; i < lines.size(); ++i) {
        if (!stop && lines[i].find("tune stop midi\\staff.dsm") != std::string::npos) stop = i;
        if (!sw && lines[i].find("switch 4") != std::string::npos) sw = i;
    }
    EXPECT_TRUE(stop != 0 && stop < sw) << "the tune stops at the marker, before the close effect";

    ASSERT_TRUE(r.until([&] { return g.tickMode == tick::Selecting && g.selectScreen == screen::MainMenu; }));
    EXPECT_TRUE(r.run->traced("switch 2"));
    EXPECT_EQ(g.totalInterval, 50);
}

// Every scroll tick lays the layer over the background as
// (background AND NOT layer) XOR layer; a row rises one pixel a tick; a
// coloured row gives background OR colour; markup counts as characters.
TEST(Credits, EachScrollTickComposesLayerOverBackground) {
    CreditsRig r;
    Game& g = r.g();
    g.creditLines.fill(U"");
    g.creditLines[0] = U"A";     // x = 368
    g.creditLines[2] = U"Ｃ2AB";  // 4 characters: x = 320, red glyphs at 320 and 352
    g.creditLines[3] = U"*";
    ASSERT_NO_FATAL_FAILURE(r.startRoll());
    const uint32_t bg = g.buffer2.pixel(368, 300);
    r.tick();
    EXPECT_TRUE(rowTraced(*r.run, 0, 368));
    for (int k = 1; k <= 32; ++k) {
        r.tick();
        EXPECT_EQ(g.scrollStep, k);
        EXPECT_EQ(g.efect.pixel(368, 544 - k), kWhite) << k;
        EXPECT_EQ(g.efect.pixel(368, 543 - k), 0u) << k;
        EXPECT_EQ(g.efect.pixel(368, 575 - k), kWhite) << k;
        EXPECT_EQ(g.efect.pixel(368, 576 - k), 0u) << k;
        if (k == 1 || k == 17 || k == 32) {
            SCOPED_TRACE("scroll " + std::to_string(k));
            expectComposed(g);
        }
    }
    EXPECT_EQ(g.Buffer1.pixel(368, 520), kWhite);
    EXPECT_EQ(g.Buffer1.pixel(367, 520), bg);

    for (int t = 0; t < kRowTicks; ++t) r.tick();  // row 1 is empty
    EXPECT_FALSE(r.run->traced("credits row 1 "));
    r.tick();  // row 2
    EXPECT_TRUE(rowTraced(*r.run, 2, 320));
    for (int k = 1; k <= 10; ++k) r.tick();
    expectComposed(g);
    EXPECT_EQ(g.Buffer1.pixel(321, 540), g.buffer2.pixel(321, 540) | kRed);
    EXPECT_EQ(g.Buffer1.pixel(383, 540), g.buffer2.pixel(383, 540) | kRed);
    EXPECT_EQ(g.Buffer1.pixel(384, 540), g.buffer2.pixel(384, 540));
    EXPECT_EQ(g.Buffer1.pixel(319, 540), g.buffer2.pixel(319, 540));
}

// The draw tick of an empty row blacks the band (0, 544) to (640, 575) of
// the layer, both corners included, and changes nothing else.
TEST(Credits, EmptyRowBlacksTheBottomBand) {
    CreditsRig r;
    Game& g = r.g();
    g.creditLines.fill(U"");
    g.creditLines[0] = U"A";
    g.creditLines[5] = U"*";
    ASSERT_NO_FATAL_FAILURE(r.startRoll());
    for (int t = 0; t < kRowTicks; ++t) r.tick();
    ASSERT_EQ(g.scrollStep, 32);
    for (auto [x, y] : {std::pair{0, 544}, {640, 575}, {300, 560}, {641, 560}, {784, 544}, {10, 543}})
        g.efect.setPixel(x, y, 0x123456);
    const Surface screen = g.Buffer1, mask = g.sprite;
    r.tick();
    EXPECT_EQ(g.creditRow, 2);
    EXPECT_EQ(g.efect.pixel(0, 544), 0u);
    EXPECT_EQ(g.efect.pixel(640, 575), 0u);
    EXPECT_EQ(g.efect.pixel(300, 560), 0u);
    EXPECT_EQ(g.efect.pixel(641, 560), 0x123456u);
    EXPECT_EQ(g.efect.pixel(784, 544), 0x123456u);
    EXPECT_EQ(g.efect.pixel(10, 543), 0x123456u);
    EXPECT_TRUE(sameContent(g.Buffer1, screen));
    EXPECT_TRUE(sameContent(g.sprite, mask));
}

// The roll's tick is paced by the speed class; the effects around it are not.
TEST(Credits, IntervalFollowsTheSpeedClass) {
    for (auto [cls, ms] : {std::pair{0, 15}, {1, 15}, {2, 30}}) {
        SCOPED_TRACE("class " + std::to_string(cls));
        CreditsRig r;
        r.g().cpuClass = cls;
        ASSERT_NO_FATAL_FAILURE(r.startRoll());
        EXPECT_EQ(r.g().totalInterval, ms);
        EXPECT_TRUE(r.run->traced("mode 7 interval " + std::to_string(ms)));
        const uint64_t t0 = r.run->now();
        r.tick();
        r.tick();
        EXPECT_EQ(r.run->now() - t0, uint64_t(2 * ms));
    }
}

// A table without its end marker ends after the last row instead of
// reading past the table.
TEST(Credits, TableWithoutMarkerEndsAfterItsLastRow) {
    CreditsRig r;
    Game& g = r.g();
    g.creditLines.fill(U"A");
    ASSERT_NO_FATAL_FAILURE(r.startRoll());
    while (!r.run->traced("credits end")) {
        ASSERT_LT(r.sinceSetup(), 201 * kRowTicks + 10);
        r.tick();
    }
    EXPECT_EQ(r.sinceSetup(), 201 * kRowTicks + 1);
    EXPECT_TRUE(r.run->traced("credits end at row 201"));
    EXPECT_EQ(g.switchNo, sw::OutOfCredits);
}

// With the generated game assets: a picture of the roll under way, each
// row where the roll's own count puts it (drawn at the bottom, one pixel up
// a tick since), text inside its box and the bare background everywhere else.
TEST(Credits, ScreenshotMidRollOnTheGameAssets) {
    TempGameDir game(false);
    vmtest::copyBuiltGame(game.path());
    ASSERT_TRUE(fs::exists(game.file("graphic/background/Station.dsj"))) << "the build made no game folder";
    CreditsRig r(game.path());
    ASSERT_NO_FATAL_FAILURE(r.startRoll());
    for (int t = 0; t < 11 * kRowTicks + 200; ++t) r.tick();
    expectComposed(r.g());
    const Game& g = r.g();
    const Frame f = r.run->frame();

    struct Box { int x0, y0, x1, y1; };
    std::vector<Box> boxes;
    for (int row = g.creditRow - 1; row >= 0; --row) {
        const int top = 544 - g.scrollStep - 32 * (g.creditRow - 1 - row);
        if (top + 32 <= 0) break;
        const std::u32string& line = g.creditLines[size_t(row)];
        if (line.empty()) continue;
        const int x = 384 - 16 * int(line.size());
        EXPECT_TRUE(rowTraced(*r.run, row, x)) << "row " << row;
        boxes.push_back({x, top, x + 32 * int(line.size()), top + 32});
    }
    ASSERT_GE(boxes.size(), 5u) << "the roll should show several rows by now";
    auto inBox = [&](int x, int y) {
        for (const Box& b : boxes)
            if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return &b - boxes.data();
        return std::ptrdiff_t(-1);
    };
    std::vector<int> ink(boxes.size(), 0);
    int strays = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const bool differs = f.pixels[size_t(y * f.width + x)] != g.buffer2.pixel(x, y);
            const auto b = inBox(x, y);
            if (b >= 0) ink[size_t(b)] += differs;
            else strays += differs;
        }
    EXPECT_EQ(strays, 0) << "pixels changed outside the rows";
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int visible = std::min(boxes[i].y1, f.height) - std::max(boxes[i].y0, 0);
        if (visible >= 16) {
            EXPECT_GT(ink[i], 40) << "no text in the box at y " << boxes[i].y0;
        }
    }

    const std::string out = std::string(VALMERIO_TEST_OUTPUT_DIR) + "/credits_mid.png";
    fs::create_directories(VALMERIO_TEST_OUTPUT_DIR);
    EXPECT_TRUE(r.run->shot(out));
}

}  // namespace

namespace {

// The roll's surfaces are made when someone looks. Looking after every
// tick, or only now and then (a few ticks to a whole row's worth apart),
// gives the same pixels at the same tick, rows below the window included.
TEST(Credits, ALateLookShowsWhatEveryTickWouldHave) {
    CreditsRig eager, late, every;
    for (CreditsRig* r : {&eager, &late, &every}) {
        r->g().creditLines.fill(U"AB");
        r->g().creditLines[3] = U"";  // an empty row fills the band instead
        ASSERT_NO_FATAL_FAILURE(r->startRoll());
    }
    auto same = [](Game& a, Game& b) {
        // The frames first: the late one is painted from what its window owes.
        vm::Frame fa, fb;
        vm::composeFrame(a, fa);
        vm::composeFrame(b, fb);
        return fa.pixels == fb.pixels && sameContent(a.efect, b.efect) && sameContent(a.sprite, b.sprite) && sameContent(a.Buffer1, b.Buffer1) &&
               sameContent(a.Form1, b.Form1);
    };
    uint32_t gap = 1;
    for (int looks = 0; looks < 60; ++looks) {
        gap = (gap * 1103515245u + 12345u) % 40 + 1;  // 1 to 40 ticks, across row draws
        for (uint32_t t = 0; t < gap; ++t) {
            eager.tick();
            eager.g().Form1.pixel(0, 0);  // a look after every tick
            late.tick();
            // Every surface made after every tick, a row's draw tick included
            // (the mask and Buffer1 still show the row before it then).
            every.tick();
            for (const Surface* s : {&every.g().sprite, &every.g().Buffer1, &every.g().efect})
                s->pixel(0, 0);
        }
        ASSERT_TRUE(same(eager.g(), late.g())) << "after look " << looks << ", " << gap << " ticks";
        ASSERT_TRUE(same(every.g(), late.g())) << "after look " << looks << ", " << gap << " ticks";
    }
}

}  // namespace
