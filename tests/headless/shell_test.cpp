// The tick modes, keys and dispatch on a virtual clock.
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

using namespace vm;
using vmtest::TempGameDir;

TEST(Keys, VirtualKeysBecomeGameKeys) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    Game& g = run.game();
    const std::pair<int, int> table[] = {{38, 2}, {40, 4}, {13, 5}, {16, 6}, {37, 7}, {39, 8}, {27, 20}, {'A', 20}, {0x1FF, 20}};
    for (auto [vk, code] : table) {
        g.onKeyDown(vk);
        EXPECT_EQ(g.keyCode, code) << vk;
    }
    g.onKeyDown(0);
    EXPECT_EQ(g.keyCode, 20);  // a zero code stores nothing
    g.onKeyUp(38);             // any release clears the pending key
    EXPECT_EQ(g.keyCode, 0);
}

TEST(Keys, KwttRecordsTheKindOfKeyAndMovesOn) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    Game& g = run.game();
    g.stepNo = 4;
    g.kwtt();
    EXPECT_EQ(g.stepNo, 4);  // no key: stay
    const std::pair<int, int> table[] = {{13, 1}, {16, 2}, {27, -1}, {38, -1}};
    for (auto [vk, answer] : table) {
        g.onKeyDown(vk);
        const int before = g.stepNo;
        g.kwtt();
        EXPECT_EQ(g.keyAnswer, answer);
        EXPECT_EQ(g.keyCode, 0);
        EXPECT_EQ(g.stepNo, before + 1);
    }
}

TEST(Tick, ModesSetTheirIntervals) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    Game& g = run.game();
    EXPECT_EQ(g.totalInterval, 100);  // before the first mode
    g.creditsInterval = {15, 15, 30};
    for (int mode : {0, 3, 4, 6}) {
        g.総合(mode);
        EXPECT_EQ(g.tickMode, mode);
        EXPECT_EQ(g.totalInterval, 50);
    }
    for (int cls : {0, 1, 2}) {
        g.cpuClass = cls;
        g.総合(7);
        EXPECT_EQ(g.totalInterval, cls == 2 ? 30 : 15);
    }
    g.総合(0);
    EXPECT_EQ(g.totalInterval, 50);
}

TEST(Dispatch, SideSequencesAndStepRules) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    Game& g = run.game();
    g.evttr(7);
    EXPECT_EQ(g.tickMode, 4);
    EXPECT_EQ(g.eventNo, 7);
    EXPECT_EQ(g.stepNo, 1);
    g.シナリオ雑用前(100);
    EXPECT_EQ(g.returnStep, 2);
    EXPECT_EQ(g.stepNo, 100);
    g.stepNo = 110;
    g.シナリオ雑用前(120);  // a second entry overwrites the remembered step
    g.シナリオ復帰();
    EXPECT_EQ(g.stepNo, 111);
    g.evttr2(42);             // unknown switch: the game keeps ticking unchanged
    g.onTotalTick();
    EXPECT_EQ(g.stepNo, 1);
    EXPECT_EQ(g.tickMode, 6);
}

TEST(Timers, DeliveryIsFlooredAtTenMilliseconds) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    Game& g = run.game();
    g.effectInterval = {1, 1, 10};
    // Count firings of the main timer at an interval of 1 ms over 100 ms.
    run.advanceTo(0);
    g.totalInterval = 1;
    run.keyDown(0);  // lets the schedule notice the new interval at time 0
    const int before = run.ticks();
    run.advanceTo(100);
    EXPECT_EQ(run.ticks() - before, 10);
    EXPECT_EQ(g.totalInterval, 1);  // the interval as the game set it
}
