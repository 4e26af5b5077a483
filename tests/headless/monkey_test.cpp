// Random play: key-downs and key-ups of every kind, held keys included, for
// hours of virtual time. After every tick the game must be in a known mode,
// no switch or credits roll may outlast what it needs, and the game must
// keep moving while keys arrive. VALMERIO_MONKEY_HOURS sets the virtual
// length of each seed's run (bench/monkey.sh runs long ones).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <tuple>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

namespace {

long rssKiB() {
    std::ifstream s("/proc/self/statm");
    long pages = 0, rss = 0;
    s >> pages >> rss;
    return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

double monkeyHours() {
    const char* h = std::getenv("VALMERIO_MONKEY_HOURS");
    return h ? std::atof(h) : 0.5;
}

auto signature(const vm::Game& g) {
    return std::make_tuple(g.tickMode, g.eventNo, g.switchNo, g.stepNo, g.selectScreen, g.menuCursor, g.submenuCursor,
                           g.collectionRow, g.collectionColumn, g.settingsCursor, g.settingsPage, g.creditRow,
                           g.scrollStep, g.effectKind, g.waitCount);
}

void monkey(uint32_t seed, bool withSettings) {
    vmtest::TempGameDir dir;
    dir.writeAllAssets(3000);
    if (withSettings) dir.write("D_System", std::string(" !\r\n  \r\n  \r\n"));  // class 1, nothing seen yet
    vmtest::Run run(dir.path());
    run.keepTraceInMemory = false;
    vm::Game& g = run.game();
    run.start();
    std::mt19937 rng(seed);
    using namespace vm::vk;
    const int keys[] = {Up, Down, Left, Right, Enter, Enter, Enter, Shift, Escape, LetterA, Space};
    const uint64_t end = uint64_t(monkeyHours() * 3600'000.0);
    uint64_t lastChange = 0;
    auto sig = signature(g);
    int held = 0, modeTicks = 0, lastStep = 0;
    std::tuple<int, int> lastOwner{-1, -1};
    long rssQuarter = 0;
    while (run.now() < end) {
        // Mostly short taps, sometimes a key held through many ticks (auto-repeat: repeated downs).
        const int r = int(rng() % 100);
        if (held && r < 30) {
            run.keyUp(held);
            held = 0;
        } else if (held && r < 60) {
            run.keyDown(held);  // auto-repeat
        } else if (r < 75) {
            held = keys[rng() % std::size(keys)];
            run.keyDown(held);
        } else if (r < 95) {
            run.tap(keys[rng() % std::size(keys)]);
        }
        const int before = run.ticks();
        run.advanceBy(20 + rng() % 400);
        const int ticked = run.ticks() - before;
        ASSERT_TRUE(g.tickMode == vm::tick::Selecting || g.tickMode == vm::tick::Scene ||
                    g.tickMode == vm::tick::Switch || g.tickMode == vm::tick::Credits)
            << "seed " << seed << " at " << run.now() << ": tickMode " << g.tickMode;
        // The same owner as at the last look: same mode and number, and its
        // step has not gone back to the start (a switch only counts up).
        const auto owner = std::make_tuple(g.tickMode, g.tickMode == vm::tick::Switch ? g.switchNo : g.eventNo);
        modeTicks = owner == lastOwner && g.stepNo >= lastStep ? modeTicks + ticked : ticked;
        lastOwner = owner;
        lastStep = g.stepNo;
        if (g.tickMode == vm::tick::Switch) {
            ASSERT_LT(modeTicks, 400) << "a screen switch hangs: switch " << g.switchNo << " step " << g.stepNo;
        }
        if (g.tickMode == vm::tick::Credits) {
            ASSERT_LT(modeTicks, 126 * 33 + 50) << "the credits outlast their roll";
        }
        if (auto s = signature(g); s != sig) {
            sig = s;
            lastChange = run.now();
        }
        ASSERT_LT(run.now() - lastChange, 3600'000u) << "seed " << seed << ": nothing moved for an hour of keys";
        if (!rssQuarter && run.now() > end / 4) rssQuarter = rssKiB();
    }
    run.quit();
#if defined(__SANITIZE_ADDRESS__)
    rssQuarter = 0;  // the sanitizer keeps freed memory in quarantine: resident size says nothing here
#endif
    if (rssQuarter) {
        EXPECT_LT(rssKiB() - rssQuarter, 16 * 1024) << "memory grew during the run";
    }
}

}  // namespace

TEST(Monkey, FirstStartThroughTheSettingsScreen) { monkey(1, false); }
TEST(Monkey, FromTheTitleWithSettings) { monkey(2, true); }
TEST(Monkey, AnotherSeed) { monkey(3, true); }
