// The driver every backend runs the game through, on both of its clocks: a
// quick tap is a key, releases held back go before the next press, a
// selection screen with no key sleeps until an input or a tune's end, a
// live clock makes up no firing, and pads press and let go as keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_devices.h"
#include "backends/posix/posix_files.h"
#include "driver/driver.h"
#include "platform/keys.h"
#include "tests/support/fixture.h"

namespace {

using vm::Driver;
namespace vk = vm::vk;

// A driver of either clock on a folder of stand-in assets, its trace kept.
struct Rig : vm::Host {
    explicit Rig(Driver::Clock clock, int tuneMillis = 4000) : files(dir.path()) {
        dir.writeAllAssets(tuneMillis);
        music = vm::makeHeadlessMusic([this] { return driver ? driver->now() : 0; }, *this);
        waves = vm::makeHeadlessWaves(*this);
        driver = std::make_unique<Driver>(vm::Services{files, devices.pictures, *devices.fonts, *music, *waves, *this},
                                          clock);
        driver->start(0);
    }
    void trace(const std::string& line) override { lines.push_back(std::to_string(driver->now()) + " " + line); }
    void warn(const std::string&) override {}
    vm::Game& g() { return driver->game(); }

    // Pumps every `step` ms (as a backend woken by its timers would) until
    // `done` holds.
    bool pumpUntil(const std::function<bool()>& done, uint64_t step = 10, uint64_t limit = 60'000) {
        for (uint64_t end = t + limit; !done(); t += step) {
            if (t > end) return false;
            driver->pump(t);
        }
        return true;
    }
    bool onMainMenu() { return g().tickMode == 3 && g().selectScreen == 3; }
    void openMainMenu() {
        g().総合(0);
        g().msgbx.hide();
        g().ConfigrationS.hide();
        g().evttr2(2);
        ASSERT_TRUE(pumpUntil([&] { return onMainMenu(); }));
        // Let the menu settle into its idle wait.
        ASSERT_TRUE(pumpUntil([&] { return driver->nextWake() == Driver::kIdle; }));
    }
    // The trace lines, without times, that contain `needle`, in order.
    std::vector<std::string> matching(const std::string& needle) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.find(needle) != std::string::npos) out.push_back(l.substr(l.find(' ') + 1));
        return out;
    }

    vmtest::TempGameDir dir{true};
    vm::PosixFileSystem files;
    vm::DesktopDevices devices;
    std::unique_ptr<vm::HeadlessMusicDevice> music;
    std::unique_ptr<vm::WavePlayer> waves;
    std::unique_ptr<Driver> driver;
    std::vector<std::string> lines;
    uint64_t t = 0;
};

const Driver::Clock kClocks[] = {Driver::Clock::Live, Driver::Clock::Exact};
const char* name(Driver::Clock c) { return c == Driver::Clock::Live ? "live" : "exact"; }

}  // namespace

// A key pressed and let go before the main timer looked is still a key: the
// release reaches the game only after the tick that saw the press.
TEST(Driver, AQuickTapIsAKeyOnEitherClock) {
    for (const Driver::Clock clock : kClocks) {
        Rig r(clock);
        ASSERT_NO_FATAL_FAILURE(r.openMainMenu());
        const int cursor = r.g().menuCursor;
        r.lines.clear();
        r.driver->keyDown(vk::Right, r.t);
        r.driver->keyUp(vk::Right, r.t);
        EXPECT_TRUE(r.matching("key up").empty()) << name(clock) << ": the release went before any tick";
        ASSERT_TRUE(r.pumpUntil([&] { return r.g().menuCursor != cursor; }, 10, 1000)) << name(clock);
        EXPECT_EQ(r.g().menuCursor, cursor + 1) << name(clock);
        EXPECT_EQ(r.matching("key "), (std::vector<std::string>{"key down 39", "key up 39"})) << name(clock);
        EXPECT_EQ(r.g().keyCode, 0) << name(clock);
    }
}

// Releases held back happened before a new press: the game gets them first,
// in the order they were made.
TEST(Driver, HeldReleasesGoBeforeTheNextPress) {
    Rig r(Driver::Clock::Live);
    ASSERT_NO_FATAL_FAILURE(r.openMainMenu());
    r.lines.clear();
    r.driver->keyDown(vk::Left, r.t);
    r.driver->keyDown(vk::Right, r.t);
    r.driver->keyUp(vk::Left, r.t);
    r.driver->keyUp(vk::Right, r.t);
    r.driver->keyDown(vk::Enter, r.t);
    EXPECT_EQ(r.matching("key "), (std::vector<std::string>{"key down 37", "key down 39", "key up 37", "key up 39",
                                                          "key down 13"}));
}

// On a selection screen with no key the game sleeps; a key wakes it, and
// once the key is taken it sleeps again. A tune that ends wakes the music
// watch, which restarts it.
TEST(Driver, ASelectionScreenSleepsUntilAnInputOrATunesEnd) {
    Rig r(Driver::Clock::Live, 3000);
    ASSERT_NO_FATAL_FAILURE(r.openMainMenu());
    EXPECT_EQ(r.driver->pump(r.t), Driver::kIdle);
    const uint64_t before = r.driver->mainTicks();
    // A whole second with no input: one pump at its end, nothing fired.
    r.t += 1000;
    EXPECT_EQ(r.driver->pump(r.t), Driver::kIdle);
    r.driver->keyDown(vk::Right, r.t);
    const uint64_t wake = r.driver->nextWake();
    ASSERT_NE(wake, Driver::kIdle);
    EXPECT_LE(wake, r.t + 50);
    ASSERT_TRUE(r.pumpUntil([&] { return r.driver->mainTicks() > before; }));
    r.driver->keyUp(vk::Right, r.t);
    ASSERT_TRUE(r.pumpUntil([&] { return r.driver->nextWake() == Driver::kIdle; }, 10, 1000));

    // The menu's tune (3 s) ends: the device wakes the backend, and the
    // pump then lets the watch restart the tune before the game sleeps again.
    ASSERT_EQ(r.g().musicPlaying, -1);
    r.lines.clear();
    r.t += 3000;
    EXPECT_EQ(r.driver->pump(r.t), Driver::kIdle);
    EXPECT_EQ(r.matching("music device seek start").size(), 1u);
}

// A live clock fires what is due once (a held-back tab makes up nothing); an
// exact one fires every firing at its deadline.
TEST(Driver, OnlyTheExactClockMakesUpMissedFirings) {
    for (const Driver::Clock clock : kClocks) {
        Rig r(clock);
        // The rights screen's steps run on the main timer's 50 ms.
        r.driver->pump(0);
        const uint64_t before = r.driver->mainTicks();
        r.driver->pump(1000);
        EXPECT_EQ(r.driver->mainTicks() - before, clock == Driver::Clock::Live ? 1u : 20u) << name(clock);
    }
}

// An input on an exact clock comes after every firing due by its time, as a
// script replays it.
TEST(Driver, AnExactClockFiresWhatIsDueBeforeAnInput) {
    Rig r(Driver::Clock::Exact);
    ASSERT_NO_FATAL_FAILURE(r.openMainMenu());
    const uint64_t before = r.driver->mainTicks();
    r.driver->keyDown(vk::Right, r.t + 120);
    EXPECT_EQ(r.driver->mainTicks() - before, 2u);
    EXPECT_EQ(r.driver->now(), r.t + 120);
}

TEST(Driver, PadsPressAndLetGoAsKeys) {
    struct Step {
        const char* what;
        vm::PadReading reading;
        std::vector<std::string> keys;  // what the game is told, in order
    };
    vm::PadReading up, stickUp, nearLine, back, upAndStick, south, southToEast;
    up.up = true;
    stickUp.stickY = -0.6f;
    nearLine.stickY = -0.3f;
    back.stickY = -0.2f;
    upAndStick.up = true;
    upAndStick.stickY = -0.9f;
    south.south = true;
    southToEast.east = true;
    const Step steps[] = {
        {"the d-pad", up, {"down 38"}},
        {"let go", {}, {"up 38"}},
        {"the stick past half way", stickUp, {"down 38"}},
        {"near the line it stays held", nearLine, {}},
        {"under a quarter it lets go", back, {"up 38"}},
        {"d-pad and stick are one key", upAndStick, {"down 38"}},
        {"A instead: the arrow goes first", south, {"up 38", "down 13"}},
        {"A to B between two readings", southToEast, {"up 13", "down 16"}},
    };
    vm::PadKeys pads;
    for (const Step& s : steps) {
        std::vector<std::string> got;
        pads.update(7, s.reading, [&](bool down, int key, const char*) {
            got.push_back(std::string(down ? "down " : "up ") + std::to_string(key));
        });
        EXPECT_EQ(got, s.keys) << s.what;
    }
    std::vector<std::string> got;
    pads.gone(7, [&](bool down, int key, const char* name) {
        got.push_back(std::string(down ? "down " : "up ") + std::to_string(key) + " " + name);
    });
    EXPECT_EQ(got, std::vector<std::string>{"up 16 pad_b"}) << "a pad that is gone lets go of what it held";
}
