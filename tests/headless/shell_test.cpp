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
    const std::pair<int, int> table[] = {
        {vk::Up, key::Up},         {vk::Down, key::Down},       {vk::Enter, key::Enter},
        {vk::Shift, key::Shift},   {vk::Left, key::Left},       {vk::Right, key::Right},
        {vk::Escape, key::Other},  {vk::LetterA, key::Other},   {vk::OtherKeys + 0xFF, key::Other},
    };
    for (auto [code, gameKey] : table) {
        g.onKeyDown(code);
        EXPECT_EQ(g.keyCode, gameKey) << code;
    }
    g.onKeyDown(0);
    EXPECT_EQ(g.keyCode, key::Other);  // a zero code stores nothing
    g.onKeyUp(vk::Up);                 // any release clears the pending key
    EXPECT_EQ(g.keyCode, key::None);
}

TEST(Keys, KwttRecordsTheKindOfKeyAndMovesOn) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    Game& g = run.game();
    g.stepNo = 4;
    g.kwtt();
    EXPECT_EQ(g.stepNo, 4);  // no key: stay
    const std::pair<int, int> table[] = {{vk::Enter, 1}, {vk::Shift, 2}, {vk::Escape, -1}, {vk::Up, -1}};
    for (auto [code, answer] : table) {
        g.onKeyDown(code);
        const int before = g.stepNo;
        g.kwtt();
        EXPECT_EQ(g.keyAnswer, answer);
        EXPECT_EQ(g.keyCode, key::None);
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
        g.総合(tick::Credits);
        EXPECT_EQ(g.totalInterval, cls == 2 ? 30 : 15);
    }
    g.総合(tick::Nothing);
    EXPECT_EQ(g.totalInterval, 50);
}

TEST(Dispatch, SideSequencesAndStepRules) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    Game& g = run.game();
    g.evttr(scene::Anthology1);
    EXPECT_EQ(g.tickMode, tick::Scene);
    EXPECT_EQ(g.eventNo, scene::Anthology1);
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
    EXPECT_EQ(g.tickMode, tick::Switch);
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
