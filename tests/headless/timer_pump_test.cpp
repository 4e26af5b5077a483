// The timer pump every backend fires the game's two timers with, on a fake
// clock: live (each due timer once, the watch first, the watch skipped while
// it would not act, the next deadline told) and virtual (every firing at its
// deadline).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/timer_pump.h"

namespace {

// A game on a fake clock: it logs each firing as "w@T" (the music watch)
// or "t@T" (the main timer); a case's hook runs inside each handler.
struct FakeGame : vm::LiveTimerClient {
    uint64_t clock = 0;
    int interval = 100;
    bool on = true, wouldAct = true;
    std::string log;
    std::function<void(FakeGame&, char which)> hook;

    bool timersOn() override { return on; }
    int totalInterval() override { return interval; }
    void onMidiwTick(uint64_t at) override { fired('w', at); }
    void onTotalTick(uint64_t at) override { fired('t', at); }
    uint64_t now() override { return clock; }
    bool watchWouldAct() override { return wouldAct; }

    void fired(char which, uint64_t at) {
        log += (log.empty() ? "" : " ") + std::string(1, which) + "@" + std::to_string(at);
        if (hook) hook(*this, which);
    }
};

// A hook that acts once, at the first firing of `which`.
std::function<void(FakeGame&, char)> once(char which, std::function<void(FakeGame&)> act) {
    auto done = std::make_shared<bool>(false);
    return [=](FakeGame& g, char w) {
        if (w != which || *done) return;
        *done = true;
        act(g);
    };
}

struct LiveCase {
    const char* what;
    int interval, watchInterval;
    std::vector<uint64_t> pumps;  // the clock at each wake-up
    std::function<void(FakeGame&, char)> hook;
    std::function<void(FakeGame&, size_t pump)> before;  // before each wake-up
    const char* log;
    uint64_t next;  // the deadline the last pump tells
};

TEST(TimerPump, LiveFiresEachDueTimerOnce) {
    const LiveCase cases[] = {
        {"on time", 100, 1000, {100, 200, 300}, {}, {}, "t@100 t@200 t@300", 400},
        {"early wake-ups fire nothing", 100, 1000, {40, 99}, {}, {}, "", 100},
        {"late by several intervals: once, counted from then", 100, 1000, {100, 450, 500, 550}, {}, {},
         "t@100 t@450 t@550", 650},
        {"the interval changed in a handler", 100, 1000, {100, 130, 160},
         once('t', [](FakeGame& g) { g.interval = 30; }), {}, "t@100 t@130 t@160", 190},
        {"both due at once: the watch first", 50, 50, {50, 100}, {}, {}, "w@50 t@50 w@100 t@100", 150},
        {"below 10 ms is every 10 ms", 1, 1000, {5, 10, 15, 20}, {}, {}, "t@10 t@20", 30},
        {"0 ms too", 0, 1000, {10, 20}, {}, {}, "t@10 t@20", 30},
        {"a slow watch handler: what is due by then fires too", 100, 10, {98},
         once('w', [](FakeGame& g) { g.clock = 103; }), {}, "w@98 t@103", 108},
        {"the watch skipped while it would not act, and due until it would", 100, 10, {10, 50, 60}, {},
         [](FakeGame& g, size_t pump) { g.wouldAct = pump == 2; }, "w@60", 70},
        {"timers off: nothing fires", 100, 10, {10, 100}, {}, [](FakeGame& g, size_t) { g.on = false; }, "", 10},
    };
    for (const auto& c : cases) {
        FakeGame g;
        g.interval = c.interval;
        g.hook = c.hook;
        vm::TimerSchedule timers;
        timers.start(0, c.interval, c.watchInterval);
        uint64_t next = 0;
        for (size_t i = 0; i < c.pumps.size(); ++i) {
            g.clock = c.pumps[i];
            if (c.before) c.before(g, i);
            next = vm::fireDueOnce(timers, g);
        }
        EXPECT_EQ(g.log, c.log) << c.what;
        EXPECT_EQ(next, c.next) << c.what;
    }
}

TEST(TimerPump, LiveDeadlineLeavesOutAWatchThatWouldNotAct) {
    FakeGame g;
    vm::TimerSchedule timers;
    timers.start(0, 100, 10);
    EXPECT_EQ(vm::nextLiveDeadline(timers, g), 10u);
    g.wouldAct = false;
    EXPECT_EQ(vm::nextLiveDeadline(timers, g), 100u);
}

struct VirtualCase {
    const char* what;
    int interval, watchInterval;
    uint64_t upTo;
    std::function<void(FakeGame&, char)> hook;
    const char* log;
};

TEST(TimerPump, VirtualFiresEveryFiringAtItsDeadline) {
    const VirtualCase cases[] = {
        {"late firings are made up", 100, 1000, 350, {}, "t@100 t@200 t@300"},
        {"up to and including the time", 100, 1000, 200, {}, "t@100 t@200"},
        {"both due at once: the watch first", 50, 50, 100, {}, "w@50 t@50 w@100 t@100"},
        {"a changed interval counts from the firing", 100, 1000, 200,
         once('t', [](FakeGame& g) { g.interval = 30; }), "t@100 t@130 t@160 t@190"},
        {"below 10 ms is every 10 ms", 3, 1000, 30, {}, "t@10 t@20 t@30"},
        {"timers turned off in a handler stop the firing", 100, 1000, 500,
         once('t', [](FakeGame& g) { g.on = false; }), "t@100"},
        // The watch fires whether or not it would act: a virtual clock keeps every firing.
        {"the watch always fires", 100, 40, 100, [](FakeGame& g, char) { g.wouldAct = false; },
         "w@40 w@80 t@100"},
    };
    for (const auto& c : cases) {
        FakeGame g;
        g.interval = c.interval;
        g.hook = c.hook;
        vm::TimerSchedule timers;
        timers.start(0, c.interval, c.watchInterval);
        vm::fireTimersUpTo(timers, c.upTo, g);
        EXPECT_EQ(g.log, c.log) << c.what;
    }
}

}  // namespace
