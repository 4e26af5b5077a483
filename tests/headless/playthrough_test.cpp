// The whole volume as a new player plays it, headless, on the generated
// game folder: first start through the settings screen, the opening, the
// greeting, every menu entry before and after an episode is seen, both
// collection views, the lecture, the credits, and a second start that goes
// from the title straight to the main menu and copies the bonus pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "asset_list.h"
#include "backends/headless/headless.h"
#include "formats/sjis.h"
#include "formats/utf8.h"
#include "tests/support/fixture.h"
#include "tests/support/player.h"

namespace fs = std::filesystem;
namespace vk = vm::vk;
using vm::Game;
using vm::HeadlessRun;
using vmtest::Player;

namespace {

bool nonBlack(const vm::Frame& f) {
    for (uint32_t p : f.pixels)
        if (p != 0) return true;
    return false;
}

// The run's whole trace under the build tree, its folders named alike every
// time, so that two builds' runs can be compared line by line.
void keepTrace(const HeadlessRun& run, const std::string& name, const std::string& gameDir) {
    fs::create_directories(Player::shotDir());
    std::ofstream out(Player::shotDir() + "/" + name + ".trace", std::ios::binary | std::ios::trunc);
    for (std::string line : run.traceLines()) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{gameDir, "GAME"}, {VALMERIO_TEST_OUTPUT_DIR, "OUT"}})
            for (size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
        out << line << '\n';
    }
}

}  // namespace

TEST(Playthrough, TheWholeVolumeFromAFirstStart) {
    ASSERT_TRUE(fs::exists(vmtest::builtGameDir() + "/font/word_t")) << "the build made no game folder";
    vmtest::TempGameDir dir(false);
    vmtest::copyBuiltGame(dir.path());
    const std::string bonusDir = dir.file("stick");
    fs::create_directories(bonusDir);
    const auto wallStart = std::chrono::steady_clock::now();
    uint64_t virtualMs = 0;

    {
        vmtest::Run run(dir.path());
        Player p(run);
        Game& g = run.game();
        run.start();

        // Settings: speed class 1, then the game's own bitmap font.
        ASSERT_TRUE(p.until([&] { return p.on(vm::screen::SettingsSpeed); }));
        p.shot("01_settings_speed");
        p.press(vk::Down);
        p.press(vk::Enter);
        ASSERT_TRUE(p.on(vm::screen::SettingsFont));
        p.shot("02_settings_font");
        p.press(vk::Enter);
        EXPECT_EQ(g.cpuClass, 1);
        EXPECT_EQ(g.fontChoice, 0);
        EXPECT_TRUE(dir.exists("D_System"));
        EXPECT_TRUE(dir.exists("fontcfg.txt"));

        // The rights screen moves on by itself; the title waits for a key.
        ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::Title && g.stepNo == 4; }, 20'000));
        EXPECT_NE(g.currentTune.find("title"), std::string::npos);
        EXPECT_EQ(g.musicPlaying, -1);
        p.shot("03_title");
        EXPECT_TRUE(nonBlack(run.frame()));
        p.press(vk::Enter);

        // First greeting, then the main menu.
        ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::Greeting && g.stepNo == 4; }));
        p.shot("04_greeting");
        ASSERT_TRUE(p.readUntil([&] { return p.mainMenu(); }));
        EXPECT_EQ(g.greetingSeen, 1);
        p.shot("05_main_menu");

        // Before an episode is seen the gated entries show the spoiler guard.
        p.chooseMenuTile(3);
        ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::SpoilerGuard; }));
        ASSERT_TRUE(p.readUntil([&] { return p.mainMenu(); }));
        p.chooseMenuTile(2);
        ASSERT_TRUE(p.until([&] { return p.submenu(); }));
        for (int tile : {1, 2}) {
            p.chooseSubmenuTile(tile);
            ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::SpoilerGuard; }));
            ASSERT_TRUE(p.readUntil([&] { return p.submenu(); })) << tile;
        }
        p.press(vk::Shift);
        ASSERT_TRUE(p.until([&] { return p.mainMenu(); }));

        // The collection, normal view: a coming-soon cell, then all three episodes.
        p.chooseMenuTile(0);
        ASSERT_TRUE(p.until([&] { return p.collection(); }));
        p.shot("06_collection");
        p.chooseCell(1, 0);
        ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::ComingSoon; }));
        ASSERT_TRUE(p.readUntil([&] { return p.collection(); }));
        int shots = 0;
        for (int column = 0; column < 3; ++column) {
            p.chooseCell(0, column);
            const int scene = vm::scene::Anthology1 + 2 * column;
            ASSERT_TRUE(p.until([&] { return g.eventNo == scene && g.tickMode == vm::tick::Scene; }));
            ASSERT_TRUE(p.until([&] { return g.msgbx.visible; }));
            p.shot("07_episode" + std::to_string(column + 1) + "_" + std::to_string(shots++));
            ASSERT_TRUE(p.readUntil([&] { return p.collection(); }, 400)) << "episode " << column + 1;
            EXPECT_EQ(g.episodeSeen, 1);
            EXPECT_EQ(g.costumeView, 0);
        }
        p.press(vk::Shift);
        ASSERT_TRUE(p.until([&] { return p.mainMenu(); }));

        // The costume view: two episodes and a coming-soon cell.
        p.chooseMenuTile(1);
        ASSERT_TRUE(p.until([&] { return p.collection(); }));
        p.shot("08_collection_costume");
        for (int column = 0; column < 3; ++column) {
            p.chooseCell(0, column);
            const int scene = column == 2 ? vm::scene::ComingSoon : vm::scene::Anthology1Costume + 2 * column;
            ASSERT_TRUE(p.until([&] { return g.eventNo == scene && g.tickMode == vm::tick::Scene; })) << column;
            ASSERT_TRUE(p.readUntil([&] { return p.collection(); }));
            EXPECT_EQ(g.costumeView, 1);
        }
        p.press(vk::Shift);
        ASSERT_TRUE(p.until([&] { return p.mainMenu(); }));

        // The submenu once an episode is seen: the greeting again, the lecture.
        p.chooseMenuTile(2);
        ASSERT_TRUE(p.until([&] { return p.submenu(); }));
        p.shot("09_submenu");
        p.chooseSubmenuTile(0);
        ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::Greeting; }));
        ASSERT_TRUE(p.readUntil([&] { return p.submenu(); }));
        p.chooseSubmenuTile(1);
        ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::Lecture; }));
        ASSERT_TRUE(p.readUntil([&] { return p.submenu(); }));
        p.press(vk::Shift);
        ASSERT_TRUE(p.until([&] { return p.mainMenu(); }));

        // The credits, to their end and back to the main menu.
        p.chooseMenuTile(3);
        ASSERT_TRUE(p.until([&] { return g.tickMode == vm::tick::Credits; }));
        ASSERT_TRUE(p.until([&] { return g.creditRow == 60; }, 120'000));
        p.shot("10_credits");
        ASSERT_TRUE(p.until([&] { return p.mainMenu(); }, 120'000));

        // What the run did, from its trace.
        for (const char* scene : {"scene 1", "scene 2", "scene 3", "scene 4", "scene 5", "scene 6", "scene 7", "scene 8",
                                  "scene 9", "scene 10", "scene 11"})
            EXPECT_GT(p.countExactly(0, scene), 0) << scene;
        EXPECT_EQ(p.countExactly(0, "scene 12"), 0);
        for (const char* sw : {"switch 1", "switch 2", "switch 3", "switch 4", "switch 5", "switch 6", "switch 7", "switch 8", "switch 9"})
            EXPECT_GT(p.countExactly(0, sw), 0) << sw;
        // D_System: the settings, the first greeting and the first episode; never again.
        EXPECT_EQ(p.countSince(0, "write D_System."), 3);
        EXPECT_EQ(p.countSince(0, "write fontcfg.txt"), 1);
        // Every tune of the game folder is heard.
        for (const ag::Asset& a : ag::kAssets)
            if (a.kind == ag::AssetKind::Tune || a.kind == ag::AssetKind::Ending) {
                std::string game(a.path);
                std::replace(game.begin(), game.end(), '/', '\\');
                EXPECT_GT(p.countSince(0, "tune open " + game + " "), 0) << a.path;
            }
        virtualMs += run.now();
        run.quit();
        keepTrace(run, "first_start", dir.path());
    }

    // The player points the bonus pictures at a folder, as the README says.
    {
        auto text = vm::sjisDecode(dir.read("fontcfg.txt"));
        ASSERT_TRUE(text);
        std::u32string t = *text;
        size_t pos = 0;
        for (int line = 1; line < 9; ++line) pos = t.find(U"\r\n", pos) + 2;
        t.replace(pos, t.find(U"\r\n", pos) - pos, vm::utf32(bonusDir));
        dir.write("fontcfg.txt", *vm::sjisEncode(t));
    }

    // Second start: from the title straight to the main menu, then the bonus copy.
    vmtest::Run run(dir.path());
    Player p(run);
    Game& g = run.game();
    run.start();
    EXPECT_TRUE(run.traced("startup settings read"));
    ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::Title && g.stepNo == 4; }, 20'000));
    p.press(vk::Enter);
    ASSERT_TRUE(p.until([&] { return p.mainMenu(); }, 20'000));
    EXPECT_EQ(p.countExactly(0, "scene 3"), 0);
    p.chooseMenuTile(2);
    ASSERT_TRUE(p.until([&] { return p.submenu(); }));
    p.chooseSubmenuTile(2);
    ASSERT_TRUE(p.until([&] { return g.eventNo == vm::scene::PortraitCopy; }));
    ASSERT_TRUE(p.readUntil([&] { return p.submenu(); }));
    for (int i = 1; i <= 18; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(dir.read("stick/Captive" + n + ".png"), dir.read("graphic/omake/Captive" + n + ".dsz")) << n;
    }
    EXPECT_EQ(p.countSince(0, "write D_System."), 0);
    virtualMs += run.now();
    run.quit();
    keepTrace(run, "second_start", dir.path());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("playthrough: %.0f s of virtual time in %.1f s (%.0fx faster than real time)\n", virtualMs / 1000.0, wall,
                virtualMs / 1000.0 / wall);
}
