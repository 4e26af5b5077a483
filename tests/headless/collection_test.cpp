// The collection screen: its cells in both views, the cursor, the buzzer,
// the scenes its cells start and the way back to the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "formats/sjis.h"
#include "tests/support/fixture.h"
#include "tests/support/trace.h"

using namespace vm;
using vmtest::TempGameDir;

namespace {

constexpr uint32_t kRed = 0xFF0000;

// Bitmap-font colour of glyph k: the digits 1..6 (entries 0..5) each have
// their own colour and no pure red; the coming-soon glyphs are white.
uint32_t digitColour(int k) { return 0x808000u | uint32_t(0x40 + 0x20 * k); }

// A game folder whose glyph table holds exactly the collection's characters,
// with a bitmap font that tells the digits apart.
void writeCollectionFont(const TempGameDir& dir) {
    const auto table = sjisEncode(U"123456近日公開！");
    ASSERT_TRUE(table.has_value());
    dir.write("font/word_t", "1,16\r\n" + *table + "\r\n");
    Frame f;
    f.width = 32 * 16;
    f.height = 32 * 4;
    f.pixels.assign(size_t(f.width) * size_t(f.height), 0);
    for (int k = 0; k < 11; ++k)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) f.pixels[size_t(y * f.width + 32 * k + x)] = k < 6 ? digitColour(k) : 0xFFFFFF;
    dir.writeImage("font/font", f);
}

// One game folder for every test here: the collection only reads it.
const TempGameDir& gameDir() {
    static const std::unique_ptr<TempGameDir> dir = [] {
        auto d = std::make_unique<TempGameDir>();
        d->writeAllAssets();
        writeCollectionFont(*d);
        return d;
    }();
    return *dir;
}

struct CollectionRig : vmtest::TraceReader<CollectionRig> {
    std::unique_ptr<vmtest::Run> run;

    CollectionRig() {
        run = std::make_unique<vmtest::Run>(gameDir().path());
        run->start();  // first run: the settings screen, put away at once
        g().総合(tick::Nothing);
        g().msgbx.hide();
        g().ConfigrationS.hide();
    }
    Game& g() { return run->game(); }
    bool until(const std::function<bool()>& done, uint64_t limitMs = 5000) {
        for (uint64_t t = 0; t < limitMs && !done(); ++t) run->advanceBy(1);
        return done();
    }
    bool open() { return g().tickMode == tick::Selecting && g().selectScreen == screen::Collection; }
    void openCollection(int view, int fontChoice = 0) {
        g().costumeView = view;
        g().fontChoice = fontChoice;
        g().evttr2(sw::IntoCollection);
        ASSERT_TRUE(until([&] { return open(); }));
    }
    // To a cell with the arrow keys, from the first one.
    void moveTo(int row, int column) {
        for (int i = 0; i < row; ++i) run->tap(vk::Down);
        for (int i = 0; i < column; ++i) run->tap(vk::Right);
        ASSERT_EQ(g().collectionRow, row);
        ASSERT_EQ(g().collectionColumn, column);
    }
};

// The built-in availability: row 0 in the normal view, its first two cells
// in the costume view.
bool available(int view, int row, int column) { return row == 0 && (view == 0 || column < 2); }

uint32_t negative(uint32_t p) { return ~p & 0x00FFFFFFu; }

// What a cell shows with the bitmap font above: " n" centred (the digit's
// cell at x 80..111) or five red glyphs across the whole width, y 44..75.
uint32_t expectedCellPixel(int view, int row, int column, int x, int y) {
    if (y < 44 || y > 75) return 0;
    if (!available(view, row, column)) return kRed;
    return x >= 80 && x <= 111 ? digitColour(3 * row + column) : 0;
}

bool isRed(uint32_t p) { return (p >> 16) != 0 && (p & 0xFFFF) == 0; }

}  // namespace

TEST(Collection, CellsShowTheirNumberOrTheRedComingSoonText) {
    for (int view : {0, 1}) {
        for (int fontChoice : {0, 1}) {
            SCOPED_TRACE("view " + std::to_string(view) + " font " + std::to_string(fontChoice));
            CollectionRig rig;
            rig.openCollection(view, fontChoice);
            Game& g = rig.g();
            EXPECT_EQ(g.Garrary_menu1.visible, view == 0);
            EXPECT_EQ(g.Garrary_menu2.visible, view == 1);
            EXPECT_TRUE(g.Choice1.visible);
            EXPECT_EQ(g.Choice1.width(), 600);
            EXPECT_EQ(g.Choice1.height(), 48);
            EXPECT_EQ(g.collectionRow, 0);
            EXPECT_EQ(g.collectionColumn, 0);
            EXPECT_EQ(g.collectionExit, 0);
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c) {
                    SCOPED_TRACE("cell " + std::to_string(r) + "," + std::to_string(c));
                    EXPECT_EQ(g.itemNumbers[r][c], 1 + 3 * r + c);
                    const Surface& cell = *g.thumbnails[r][c];
                    ASSERT_TRUE(cell.visible);
                    const bool cursor = r == 0 && c == 0;
                    int red = 0, lit = 0, wrong = 0;
                    for (int y = 0; y < 120; ++y)
                        for (int x = 0; x < 160; ++x) {
                            const uint32_t p = cursor ? negative(cell.pixel(x, y)) : cell.pixel(x, y);
                            red += isRed(p);
                            lit += p != 0;
                            if (fontChoice == 0) wrong += p != expectedCellPixel(view, r, c, x, y);
                        }
                    EXPECT_EQ(wrong, 0);
                    if (available(view, r, c)) {
                        EXPECT_EQ(red, 0);
                        EXPECT_GT(lit, 0);
                    } else {
                        EXPECT_GT(red, 100);
                        EXPECT_EQ(red, lit);  // nothing but red on black
                    }
                }
        }
    }
}

TEST(Collection, BuzzerAtEveryEdgeAndMovesInvertTwoCells) {
    CollectionRig rig;
    rig.openCollection(0);
    Game& g = rig.g();
    struct Move {
        int key, row, column;
        bool buzz;
    };
    const Move moves[] = {
        {vk::Up, 0, 0, true},    {vk::Left, 0, 0, true},   {vk::Down, 1, 0, false}, {vk::Down, 1, 0, true},
        {vk::Right, 1, 1, false}, {vk::Right, 1, 2, false}, {vk::Right, 1, 2, true}, {vk::Up, 0, 2, false},
        {vk::Up, 0, 2, true},    {vk::Right, 0, 2, true},  {vk::Left, 0, 1, false},
    };
    for (const Move& mv : moves) {
        SCOPED_TRACE("key " + std::to_string(mv.key) + " to " + std::to_string(mv.row) + "," + std::to_string(mv.column));
        const int fromRow = g.collectionRow, fromColumn = g.collectionColumn;
        std::vector<std::vector<uint32_t>> before;
        for (auto& cell : g.Thumbnail) before.push_back(cell.pixels());
        const size_t m = rig.mark();
        rig.run->tap(mv.key);
        EXPECT_EQ(g.collectionRow, mv.row);
        EXPECT_EQ(g.collectionColumn, mv.column);
        EXPECT_EQ(g.keyCode, key::None);
        EXPECT_EQ(rig.countSince(m, "sound 2 "), mv.buzz ? 1 : 0);
        EXPECT_EQ(rig.countSince(m, "sound 1 "), mv.buzz ? 0 : 1);
        for (int i = 0; i < 6; ++i) {
            const bool toggled = !mv.buzz && ((i == 3 * fromRow + fromColumn) || (i == 3 * mv.row + mv.column));
            std::vector<uint32_t> want = before[size_t(i)];
            if (toggled)
                for (auto& p : want) p = negative(p);
            EXPECT_EQ(g.Thumbnail[size_t(i)].pixels(), want) << "cell " << i;
        }
    }
    EXPECT_EQ(g.tickMode, tick::Selecting);
}

TEST(Collection, EnterStartsTheCellsSceneOrComingSoon) {
    struct Case {
        int view, row, column;
        std::string scene;
    };
    const Case cases[] = {
        {0, 0, 0, "scene 7"},  {0, 0, 1, "scene 9"},  {0, 0, 2, "scene 11"}, {0, 1, 0, "scene 5"},
        {0, 1, 2, "scene 5"},  {1, 0, 0, "scene 8"},  {1, 0, 1, "scene 10"}, {1, 0, 2, "scene 5"},
        {1, 1, 1, "scene 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("view " + std::to_string(c.view) + " cell " + std::to_string(c.row) + "," + std::to_string(c.column));
        CollectionRig rig;
        rig.openCollection(c.view);
        rig.moveTo(c.row, c.column);
        Game& g = rig.g();
        const size_t m = rig.mark();
        rig.run->tap(vk::Enter);
        for (auto& cell : g.Thumbnail) EXPECT_FALSE(cell.visible);
        EXPECT_FALSE(g.Garrary_menu1.visible);
        EXPECT_FALSE(g.Garrary_menu2.visible);
        EXPECT_FALSE(g.Choice1.visible);
        EXPECT_EQ(g.collectionExit, 1);
        EXPECT_EQ(rig.countSince(m, "sound 0 "), 1);
        ASSERT_TRUE(rig.until([&] { return rig.startsSince(m).size() >= 3; }));
        EXPECT_EQ(rig.startsSince(m), (std::vector<std::string>{"switch 6", "switch 7", c.scene}));
        EXPECT_EQ(rig.countSince(m, "effect close"), 1);
    }
}

TEST(Collection, ShiftGoesBackToTheMainMenuThroughTheCloseEffect) {
    CollectionRig rig;
    rig.openCollection(1);
    rig.moveTo(1, 1);
    Game& g = rig.g();
    const size_t m = rig.mark();
    rig.run->tap(vk::Shift);
    EXPECT_EQ(g.collectionExit, 2);
    EXPECT_FALSE(g.Thumbnail[0].visible);
    EXPECT_EQ(rig.countSince(m, "sound 0 "), 1);
    ASSERT_TRUE(rig.until([&] { return g.tickMode == tick::Selecting && g.selectScreen == screen::MainMenu; }));
    EXPECT_EQ(rig.startsSince(m), (std::vector<std::string>{"switch 6", "switch 2"}));
    EXPECT_EQ(rig.countSince(m, "effect close"), 1);
    EXPECT_EQ(rig.countSince(m, "tune open midi\\menu.dsm loop 1"), 1);  // the menu music starts again
    EXPECT_EQ(g.menuCursor, 0);
}

// A cell made available without a scene of this volume (item 4) must not
// leave the game with nothing to run: it plays the coming-soon scene.
TEST(Collection, AvailableCellWithoutASceneShowsComingSoon) {
    CollectionRig rig;
    Game& g = rig.g();
    g.comingSoonFlags[1][0][0][0] = 0;
    rig.openCollection(0);
    EXPECT_EQ(g.Thumbnail[3].pixel(90, 60), digitColour(3));  // " 4"
    rig.moveTo(1, 0);
    const size_t m = rig.mark();
    rig.run->tap(vk::Enter);
    ASSERT_TRUE(rig.until([&] { return rig.startsSince(m).size() >= 3; }));
    EXPECT_EQ(rig.startsSince(m), (std::vector<std::string>{"switch 6", "switch 7", "scene 5"}));
    EXPECT_EQ(g.tickMode, tick::Scene);
}

TEST(Collection, ComingBackFromASceneStartsOnTheFirstCell) {
    CollectionRig rig;
    Game& g = rig.g();
    const size_t m = rig.mark();
    rig.openCollection(1);
    rig.moveTo(0, 2);
    rig.run->tap(vk::Enter);
    ASSERT_TRUE(rig.until([&] { return g.tickMode == tick::Scene && g.eventNo == scene::ComingSoon; }));
    // The coming-soon scene ends by bringing the collection back.
    g.総合(tick::Nothing);
    g.evttr2(sw::IntoCollection);
    ASSERT_TRUE(rig.until([&] { return rig.open(); }));
    EXPECT_EQ(g.collectionRow, 0);
    EXPECT_EQ(g.collectionColumn, 0);
    EXPECT_EQ(g.collectionExit, 0);
    EXPECT_TRUE(g.Garrary_menu2.visible);  // still the costume view
    // Only the first cell is highlighted: its centre row is lit where the
    // digit is not, the third cell's red text is plain red.
    EXPECT_EQ(g.Thumbnail[0].pixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(g.Thumbnail[2].pixel(10, 10), 0u);
    EXPECT_EQ(g.Thumbnail[2].pixel(10, 50), kRed);
    // Every opening reads the pictures and restarts the music.
    for (const char* picture : {"charact\\gararry1.dsg", "charact\\gararry2.dsg", "charact\\Choice.dsg",
                                "graphic\\background\\Library.dsj"})
        EXPECT_EQ(rig.countSince(m, std::string("picture ") + picture), 2) << picture;
    EXPECT_EQ(rig.countSince(m, "tune open midi\\Captiives.dsm loop 1"), 2);
}
