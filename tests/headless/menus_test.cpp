// The selection mechanism, the main menu and the submenu on a virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/trace.h"

using namespace vm;
using vmtest::TempGameDir;

namespace {

// A whole game folder, started (the settings screen comes up on a first
// run) and then stopped so that a test opens the screen it wants.
// The stand-in game folder, made once: the menus only read it.
std::shared_ptr<TempGameDir> makeGameDir(const std::function<void(const TempGameDir&)>& prepare) {
    auto dir = std::make_shared<TempGameDir>();
    dir->writeAllAssets();
    if (prepare) prepare(*dir);
    return dir;
}

std::shared_ptr<TempGameDir> sharedGameDir() {
    static const std::shared_ptr<TempGameDir> dir = makeGameDir({});
    return dir;
}

// A whole game folder, started (the settings screen comes up on a first
// run) and then stopped so that a test opens the screen it wants.
struct MenuRig : vmtest::TraceReader<MenuRig> {
    std::shared_ptr<TempGameDir> dir;
    std::unique_ptr<vmtest::Run> run;

    // `prepare` changes the files of a folder of the rig's own.
    explicit MenuRig(const std::function<void(const TempGameDir&)>& prepare = {})
        : dir(prepare ? makeGameDir(prepare) : sharedGameDir()) {
        run = std::make_unique<vmtest::Run>(dir->path());
        run->start();
        Game& g = run->game();
        g.総合(tick::Nothing);
        g.msgbx.hide();
        g.ConfigrationS.hide();
    }
    Game& g() { return run->game(); }

    bool until(const std::function<bool()>& done, uint64_t limitMs = 5000) {
        for (uint64_t t = 0; t < limitMs && !done(); ++t) run->advanceBy(1);
        return done();
    }
    bool mainMenuOpen() { return g().tickMode == tick::Selecting && g().selectScreen == screen::MainMenu; }
    bool submenuOpen() { return g().tickMode == tick::Selecting && g().selectScreen == screen::Submenu; }
    void openMainMenu() {
        g().evttr2(sw::IntoMenu);
        ASSERT_TRUE(until([&] { return mainMenuOpen(); }));
    }
    void openSubmenu() {
        openMainMenu();
        run->tap(vk::Right);
        run->tap(vk::Right);
        run->tap(vk::Enter);
        ASSERT_TRUE(until([&] { return submenuOpen(); }));
    }
};

uint32_t negative(uint32_t p) { return ~p & 0x00FFFFFFu; }

// A tile panel shows tile `index` of a strip, as it is or as its negative.
bool tileShows(const Surface& tile, const Surface& strip, int index, bool highlighted) {
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint32_t src = strip.pixel(128 * index + x, y);
            if (tile.pixel(x, y) != (highlighted ? negative(src) : src)) return false;
        }
    return true;
}

// Tile strips with a pattern, so that a copy from the wrong place shows.
void writePatternedStrips(const TempGameDir& dir) {
    for (auto [rel, tiles] : {std::pair{"charact/mode.dsg", 4}, {"charact/submode.dsg", 3}}) {
        Frame f;
        f.width = 128 * tiles;
        f.height = 192;
        f.pixels.resize(size_t(f.width) * 192);
        for (int y = 0; y < 192; ++y)
            for (int x = 0; x < f.width; ++x)
                f.pixels[size_t(y * f.width + x)] = uint32_t((x * 37 + y * 11) & 0xFF) << 16 | uint32_t(x / 128 * 60) << 8 |
                                                    uint32_t(y & 0x3F);
        dir.writeImage(rel, f);
    }
}

}  // namespace

// ---- the dispatcher ----

TEST(Selection, DispatcherConsumesEveryKeyOnlyOnSelectionScreens) {
    MenuRig rig;
    Game& g = rig.g();
    rig.openMainMenu();
    const size_t m = rig.mark();
    // Keys the main menu has no use for: consumed without effect.
    for (int code : {key::Other, key::Up, key::Down, key::Shift}) {
        g.keyCode = code;
        g.onTotalTick();
        EXPECT_EQ(g.keyCode, key::None) << code;
        EXPECT_EQ(g.menuCursor, 0) << code;
        EXPECT_EQ(g.tickMode, tick::Selecting) << code;
    }
    EXPECT_EQ(rig.countSince(m, "sound"), 0);
    EXPECT_EQ(rig.countSince(m, "select"), 0);
    // A screen number outside the table: nothing runs, the key stays.
    g.selectScreen = 7;
    g.keyCode = key::Enter;
    g.onTotalTick();
    EXPECT_EQ(g.keyCode, key::Enter);
    EXPECT_EQ(g.tickMode, tick::Selecting);
    EXPECT_EQ(rig.countSince(m, "select"), 0);
}

TEST(Selection, OnlyTheLastKeyBetweenTwoTicksIsHandled) {
    MenuRig rig;
    Game& g = rig.g();
    rig.openMainMenu();
    const size_t m = rig.mark();
    rig.run->keyDown(vk::Enter);
    rig.run->keyDown(vk::Right);
    rig.run->advanceBy(50);
    EXPECT_EQ(g.menuCursor, 1);
    EXPECT_EQ(g.tickMode, tick::Selecting);
    EXPECT_EQ(rig.countSince(m, "select menu decide"), 0);
    // A key pressed and released between two ticks still counts: its
    // release waits until a tick has seen the press.
    rig.run->keyDown(vk::Right);
    rig.run->keyUp(vk::Right);
    EXPECT_EQ(g.keyCode, key::Right);
    rig.run->advanceBy(50);
    EXPECT_EQ(g.menuCursor, 2);
    EXPECT_EQ(g.keyCode, key::None);
}

TEST(Selection, CursorIsAnInvertedBoxThatASecondCallErases) {
    MenuRig rig;
    Game& g = rig.g();
    g.menuCursor = 2;
    g.submenuCursor = 1;
    g.settingsCursor = 1;
    g.collectionRow = 1;
    g.collectionColumn = 2;
    struct Case {
        const char* name;
        Surface* target;
        void (Game::*cursor)();
        int x1, y1, x2, y2;  // the box, both corners included
    };
    const Case cases[] = {
        {"main menu", g.modeWindows[2], &Game::メニュー選択カーソル, 0, 0, 127, 191},
        {"submenu", g.subModeWindows[1], &Game::サブメニュー選択カーソル, 0, 0, 127, 191},
        {"settings", &g.ConfigrationS, &Game::設定カーソル, 0, 32, 411, 63},
        {"collection", g.thumbnails[1][2], &Game::コレクション選択カーソル, 0, 0, 159, 119},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface& s = *c.target;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) s.setPixel(x, y, uint32_t(x * 2654435761u ^ y * 40503u) & 0xFFFFFF);
        const std::vector<uint32_t> before = s.pixels();
        (g.*c.cursor)();
        EXPECT_EQ(s.penMix, PenMix::MaskPen);
        int wrong = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const uint32_t was = before[size_t(y * s.width() + x)];
                const bool inBox = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
                wrong += s.pixel(x, y) != (inBox ? negative(was) : was);
            }
        EXPECT_EQ(wrong, 0);
        (g.*c.cursor)();
        EXPECT_EQ(s.pixels(), before);
        EXPECT_EQ(s.penMix, PenMix::MaskPen);
    }
}

// ---- moving on the main menu and the submenu ----

TEST(Menus, MovesStopSilentlyAtTheEndsAndHighlightTheNegativeTile) {
    MenuRig rig(writePatternedStrips);
    Game& g = rig.g();
    struct Screen {
        const char* name;
        int* cursor;
        int last;
        Surface** tiles;
        Surface* strip;
        bool submenu;
    };
    const Screen screens[] = {
        {"main menu", &g.menuCursor, 3, g.modeWindows.data(), &g.Mode_M, false},
        {"submenu", &g.submenuCursor, 2, g.subModeWindows.data(), &g.Submenu_M, true},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        if (s.submenu) rig.openSubmenu();
        else rig.openMainMenu();
        auto shows = [&](int highlighted) {
            for (int i = 0; i <= s.last; ++i)
                if (!tileShows(*s.tiles[i], *s.strip, i, i == highlighted)) return false;
            return true;
        };
        EXPECT_TRUE(shows(0));
        size_t m = rig.mark();
        rig.run->tap(vk::Left);  // at the first tile: silent, nothing changes, key consumed
        EXPECT_EQ(*s.cursor, 0);
        EXPECT_EQ(g.keyCode, key::None);
        EXPECT_TRUE(shows(0));
        EXPECT_EQ(rig.countSince(m, "sound"), 0);
        for (int i = 1; i <= s.last; ++i) {
            m = rig.mark();
            rig.run->tap(vk::Right);
            EXPECT_EQ(*s.cursor, i);
            EXPECT_TRUE(shows(i));
            EXPECT_EQ(rig.countSince(m, "sound 1 "), 1);
        }
        m = rig.mark();
        rig.run->tap(vk::Right);  // at the last tile
        EXPECT_EQ(*s.cursor, s.last);
        EXPECT_TRUE(shows(s.last));
        EXPECT_EQ(rig.countSince(m, "sound"), 0);
        rig.run->tap(vk::Left);
        EXPECT_EQ(*s.cursor, s.last - 1);
        EXPECT_TRUE(shows(s.last - 1));
        // Up and Down have no use here.
        rig.run->tap(vk::Up);
        rig.run->tap(vk::Down);
        EXPECT_EQ(*s.cursor, s.last - 1);
        // Leave for the next screen.
        if (!s.submenu) {
            g.総合(tick::Nothing);
            g.メニュー画面消去();
        }
    }
}

// ---- deciding ----

TEST(Menus, MainMenuEntriesAndTheirGates) {
    struct Case {
        int tile, episodeSeen;
        std::vector<std::string> starts;  // after the decision
        bool effect;
    };
    const Case cases[] = {
        {0, 0, {"switch 3", "switch 5"}, true},  {0, 1, {"switch 3", "switch 5"}, true},
        {1, 0, {"switch 3", "switch 5"}, true},  {1, 1, {"switch 3", "switch 5"}, true},
        {2, 0, {"switch 3", "switch 8"}, false}, {2, 1, {"switch 3", "switch 8"}, false},
        {3, 0, {"switch 3", "scene 6"}, true},   {3, 1, {"switch 3", "switch 1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tile " + std::to_string(c.tile) + " episodeSeen " + std::to_string(c.episodeSeen));
        MenuRig rig;
        Game& g = rig.g();
        g.episodeSeen = c.episodeSeen;
        g.costumeView = 1 - (c.tile == 1);  // the opposite of what tile 0 or 1 sets
        rig.openMainMenu();
        for (int i = 0; i < c.tile; ++i) rig.run->tap(vk::Right);
        ASSERT_EQ(g.menuCursor, c.tile);
        const size_t m = rig.mark();
        rig.run->tap(vk::Enter);
        // The panels go before the close effect, so it closes on the picture alone.
        EXPECT_FALSE(g.Menu_W.visible);
        for (Surface* t : g.modeWindows) EXPECT_FALSE(t->visible);
        EXPECT_EQ(rig.countSince(m, "sound 0 "), 1);
        EXPECT_EQ(rig.countSince(m, "select menu decide " + std::to_string(c.tile)), 1);
        ASSERT_TRUE(rig.until([&] { return rig.startsSince(m).size() >= 2; }));
        const auto starts = rig.startsSince(m);
        EXPECT_EQ(std::vector<std::string>(starts.begin(), starts.begin() + 2), c.starts);
        EXPECT_EQ(rig.indexOf(m, "effect close") >= 0, c.effect);
        if (c.tile <= 1) {
            EXPECT_EQ(g.costumeView, c.tile);
        }
        if (c.tile == 3) {
            EXPECT_EQ(g.fromMainMenu, 1);  // the spoiler guard comes back here
        }
        if (c.tile == 2) {
            ASSERT_TRUE(rig.until([&] { return rig.submenuOpen(); }));
            EXPECT_EQ(g.fromMainMenu, 0);  // the spoiler guard comes back to the submenu
        }
    }
}

TEST(Menus, SubmenuEntriesAndTheirGates) {
    struct Case {
        int entry, episodeSeen;
        std::string scene;
    };
    const Case cases[] = {
        {0, 0, "scene 3"}, {0, 1, "scene 3"},    {1, 0, "scene 6"},
        {1, 1, "scene 4"}, {2, 0, "scene 6"},    {2, 1, "scene 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry) + " episodeSeen " + std::to_string(c.episodeSeen));
        MenuRig rig;
        Game& g = rig.g();
        g.episodeSeen = c.episodeSeen;
        rig.openSubmenu();
        for (int i = 0; i < c.entry; ++i) rig.run->tap(vk::Right);
        ASSERT_EQ(g.submenuCursor, c.entry);
        const size_t m = rig.mark();
        rig.run->tap(vk::Enter);
        for (Surface* t : g.subModeWindows) EXPECT_FALSE(t->visible);
        EXPECT_FALSE(g.Choice1.visible);
        EXPECT_EQ(g.keepMenuBackdrop, 0);
        EXPECT_EQ(rig.countSince(m, "sound 0 "), 1);
        ASSERT_TRUE(rig.until([&] { return rig.startsSince(m).size() >= 2; }));
        EXPECT_EQ(rig.startsSince(m), (std::vector<std::string>{"switch 9", c.scene}));
        EXPECT_GE(rig.indexOf(m, "effect close"), 0);
    }
}

// Main menu -> submenu -> main menu: no effect, the music plays on, the
// submenu on the third tick and the main menu on the fourth, 50 ms apart.
TEST(Menus, SubmenuAndBackAreImmediate) {
    MenuRig rig;
    Game& g = rig.g();
    rig.openMainMenu();
    const size_t m = rig.mark();
    rig.run->tap(vk::Right);
    rig.run->tap(vk::Right);
    rig.run->tap(vk::Enter);  // tick 1 handles the key
    const uint64_t t1 = rig.run->now();
    rig.run->advanceTo(t1 + 99);  // tick 2 at +50
    EXPECT_FALSE(g.SubMode_W[0].visible);
    rig.run->advanceTo(t1 + 100);  // tick 3
    EXPECT_TRUE(rig.submenuOpen());
    for (Surface* t : g.subModeWindows) EXPECT_TRUE(t->visible);
    EXPECT_TRUE(g.Choice1.visible);
    EXPECT_EQ(g.Choice1.width(), 600);  // the panel takes the picture's size
    EXPECT_EQ(g.submenuCursor, 0);
    EXPECT_TRUE(tileShows(g.SubMode_W[0], g.Submenu_M, 0, true));

    rig.run->tap(vk::Shift);  // tick 1
    EXPECT_FALSE(g.SubMode_W[0].visible);
    EXPECT_FALSE(g.Choice1.visible);
    EXPECT_EQ(rig.countSince(m, "sound 0 "), 2);
    const uint64_t t2 = rig.run->now();
    rig.run->advanceTo(t2 + 149);  // ticks 2 and 3
    EXPECT_FALSE(g.Mode_W[0].visible);
    rig.run->advanceTo(t2 + 150);  // tick 4
    EXPECT_TRUE(rig.mainMenuOpen());
    EXPECT_TRUE(g.Menu_W.visible);
    EXPECT_EQ(g.menuCursor, 0);
    EXPECT_EQ(g.keepMenuBackdrop, 0);
    EXPECT_TRUE(tileShows(g.Mode_W[0], g.Mode_M, 0, true));
    EXPECT_TRUE(tileShows(g.Mode_W[2], g.Mode_M, 2, false));

    EXPECT_EQ(rig.countSince(m, "effect"), 0);
    EXPECT_EQ(rig.countSince(m, "tune open"), 0);
    EXPECT_EQ(rig.countSince(m, "tune stop"), 0);
    EXPECT_EQ(rig.countSince(m, "picture graphic"), 0);
    EXPECT_EQ(rig.startsSince(m), (std::vector<std::string>{"switch 3", "switch 8", "switch 9", "switch 2"}));
    // Shift on the main menu does nothing.
    rig.run->tap(vk::Shift);
    EXPECT_TRUE(rig.mainMenuOpen());
    // The submenu's picture is read again on every showing.
    rig.run->tap(vk::Right);
    rig.run->tap(vk::Right);
    rig.run->tap(vk::Enter);
    ASSERT_TRUE(rig.until([&] { return rig.submenuOpen(); }));
    EXPECT_EQ(rig.countSince(m, "picture charact\\Choice2.dsg -> Choice1"), 2);
}

TEST(Menus, FromAScenePictureAndEffectComeBeforeTheMusic) {
    struct Case {
        int switchNo;
        bool submenu;
    };
    for (Case c : {Case{2, false}, Case{8, true}}) {
        SCOPED_TRACE("switch " + std::to_string(c.switchNo));
        MenuRig rig;
        Game& g = rig.g();
        g.fromMainMenu = 0;
        g.keepMenuBackdrop = 0;
        const size_t m = rig.mark();
        g.evttr2(c.switchNo);
        ASSERT_TRUE(rig.until([&] { return c.submenu ? rig.submenuOpen() : rig.mainMenuOpen(); }));
        const int picture = rig.indexOf(m, "picture graphic\\background\\menu.dsj");
        const int effect = rig.indexOf(m, "effect open");
        const int tune = rig.indexOf(m, "tune open midi\\menu.dsm loop 1");
        const int shown = rig.indexOf(m, c.submenu ? "select screen 5" : "select screen 3");
        ASSERT_GE(picture, 0);
        ASSERT_GE(effect, 0);
        ASSERT_GE(tune, 0);
        EXPECT_LT(picture, effect);
        EXPECT_LT(effect, shown);
        if (c.submenu) {
            EXPECT_GT(tune, effect);  // the music only once the picture has opened
        } else {
            EXPECT_LT(tune, effect);
        }
        EXPECT_EQ(rig.countSince(m, "tune open"), 1);
    }
}
