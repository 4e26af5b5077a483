// Golden frames: the pixels of a few moments of the generated game, hashed
// and compared with the hashes stored in tests/golden/frames.txt, so that a
// change that alters a frame, however slightly, is seen.
//
// After an intended change (new pictures, a new font), look at the frames
// this test writes under <build>/test-output/golden/, then rewrite the
// stored hashes with
//     VALMERIO_UPDATE_GOLDEN=1 build/tests/valmerio_tests --gtest_filter='GoldenFrames.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/fixture.h"
#include "tests/player.h"

namespace fs = std::filesystem;
using namespace vmtest::keys;

namespace {

const std::string kGoldenFile = std::string(VALMERIO_SOURCE_DIR) + "/tests/golden/frames.txt";

// FNV-1a over the pixels (0x00RRGGBB words): the picture, not its PNG
// encoding.
uint64_t pixelHash(const vm::Frame& f) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : f.pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    return h;
}

std::map<std::string, std::string> readGolden() {
    std::map<std::string, std::string> out;
    std::ifstream in(kGoldenFile);
    std::string name, hash;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        if (ls >> name >> hash) out[name] = hash;
    }
    return out;
}

std::string hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

TEST(GoldenFrames, TheGeneratedGameLooksAsStored) {
    ASSERT_TRUE(fs::exists(vmtest::builtGameDir() + "/font/word_t")) << "the build made no game folder";
    vmtest::TempGameDir dir(false);
    vmtest::copyBuiltGame(dir.path());
    vm::HeadlessRun run(dir.path());
    vmtest::Player p(run);
    vm::Game& g = run.game();
    const std::string shots = std::string(VALMERIO_TEST_OUTPUT_DIR) + "/golden";
    fs::create_directories(shots);

    std::vector<std::pair<std::string, std::string>> got;  // in the order taken
    // A moment where the game holds still: wait for it, let it settle, hash.
    auto take = [&](const std::string& name, const std::function<bool()>& at) {
        ASSERT_TRUE(p.until(at, 200'000)) << "never reached " << name;
        run.advanceBy(500);
        const vm::Frame f = run.frame();
        vm::writePng(f, shots + "/" + name + ".png");
        got.emplace_back(name, hex(pixelHash(f)));
    };

    run.start();
    ASSERT_NO_FATAL_FAILURE(take("settings_speed", [&] { return p.on(12); }));
    p.press(kDown);
    p.press(kEnter);
    ASSERT_NO_FATAL_FAILURE(take("settings_font", [&] { return p.on(23); }));
    p.press(kEnter);
    // The rights screen holds still while it waits out its five seconds.
    ASSERT_NO_FATAL_FAILURE(take("rights", [&] { return g.eventNo == 1 && g.stepNo == 4 && g.waitCount == 5; }));
    ASSERT_NO_FATAL_FAILURE(take("title", [&] { return g.eventNo == 2 && g.stepNo == 4; }));
    p.press(kEnter);
    ASSERT_NO_FATAL_FAILURE(take("greeting", [&] { return g.eventNo == 3 && g.stepNo == 4; }));
    ASSERT_TRUE(p.readUntil([&] { return p.mainMenu(); }));
    ASSERT_NO_FATAL_FAILURE(take("main_menu", [&] { return p.mainMenu(); }));
    p.chooseMenuTile(2);
    ASSERT_NO_FATAL_FAILURE(take("submenu", [&] { return p.submenu(); }));
    p.press(kShift);
    ASSERT_TRUE(p.until([&] { return p.mainMenu(); }));
    p.chooseMenuTile(0);
    ASSERT_NO_FATAL_FAILURE(take("collection", [&] { return p.collection(); }));
    for (int column = 0; column < 3; ++column) {
        p.chooseCell(0, column);
        const int scene = 7 + 2 * column;
        ASSERT_NO_FATAL_FAILURE(take("episode" + std::to_string(column + 1),
                                     [&] { return g.eventNo == scene && g.tickMode == 4 && g.msgbx.visible; }));
        ASSERT_TRUE(p.readUntil([&] { return p.collection(); }, 400)) << "episode " << column + 1;
    }
    p.press(kShift);
    ASSERT_TRUE(p.until([&] { return p.mainMenu(); }));
    p.chooseMenuTile(1);
    ASSERT_NO_FATAL_FAILURE(take("collection_costume", [&] { return p.collection(); }));
    p.press(kShift);
    ASSERT_TRUE(p.until([&] { return p.mainMenu(); }));
    p.chooseMenuTile(3);
    // Mid-roll: the frame right after row 60 was drawn (the roll moves on
    // every tick, so this one is taken without settling).
    ASSERT_TRUE(p.until([&] { return g.tickMode == 7; }, 120'000));
    uint64_t roll = 0;  // every frame of the roll, one tick after another
    int frames = 0;
    while (g.tickMode == 7) {
        const int ticks = run.ticks();
        while (run.ticks() == ticks) run.advanceBy(1);
        const vm::Frame f = run.frame();
        roll = (roll ^ pixelHash(f)) * 1099511628211ull;
        // Now and then the whole of the surfaces the roll works on, rows
        // below the window included.
        if (frames % 97 == 0)
            for (const vm::Surface* s : {&g.efect, &g.sprite, &g.Buffer1})
                roll = (roll ^ pixelHash(vm::Frame{s->width(), s->height(), s->pixels()})) * 1099511628211ull;
        ++frames;
        if (g.creditRow == 60 && g.scrollStep == 0) {
            vm::writePng(f, shots + "/credits_mid_roll.png");
            got.emplace_back("credits_mid_roll", hex(pixelHash(f)));
        }
    }
    EXPECT_EQ(frames, 126 * 33 + 1);
    got.emplace_back("credits_every_frame", hex(roll));

    if (std::getenv("VALMERIO_UPDATE_GOLDEN")) {
        fs::create_directories(fs::path(kGoldenFile).parent_path());
        std::ofstream out(kGoldenFile, std::ios::trunc);
        out << "# Pixel hashes of moments of the generated game (tests/golden_frames_test.cpp says how to\n"
               "# rewrite them after an intended change). name hash\n";
        for (const auto& [name, hash] : got) out << name << ' ' << hash << '\n';
        std::printf("rewrote %s\n", kGoldenFile.c_str());
        return;
    }
    const auto stored = readGolden();
    ASSERT_FALSE(stored.empty()) << "no stored hashes in " << kGoldenFile;
    for (const auto& [name, hash] : got) {
        const auto it = stored.find(name);
        ASSERT_NE(it, stored.end()) << "no stored hash for " << name;
        EXPECT_EQ(hash, it->second) << name << " differs from its golden frame (see " << shots << "/" << name << ".png)";
    }
}
