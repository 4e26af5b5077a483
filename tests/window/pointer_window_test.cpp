// The mouse and the touch screen in the real window under Xvfb: clicks read
// the opening screens on and choose menu tiles, windowed and in fullscreen
// (scale 2 behind black borders), the right button goes back, and the
// recorded session replays to the same state; finger taps, one and two
// fingers, through the window's own loop.
#include <gtest/gtest.h>
#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "backends/headless/headless.h"
#include "backends/sdl/sdl_backend.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"
#include "tests/window/game_window.h"

using namespace vmtest;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Settings files as a returning player has them: the greeting seen, so the
// title leads straight to the main menu.
void returningPlayer(const TempGameDir& dir) {
    vmtest::Run run(dir.path());
    run.start();
    run.game().greetingSeen = 1;
    run.game().設定ファイル書き込み();
    run.game().フォント設定書き込み();
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(PointerWindow, ClicksChooseTilesWindowedAndFullscreenAndTheRecordingReplays) {
    if (!commandExists("Xvfb") || !commandExists("xdotool") || !commandExists("openbox"))
        GTEST_SKIP() << "Xvfb, xdotool or openbox not installed";
    XServer xserver("1600x1200x24");
    ASSERT_TRUE(xserver.ok());
    ASSERT_TRUE(xserver.startWindowManager("openbox")) << xserver.windowManagerLog();
    TempGameDir real, replay, files(false);
    for (TempGameDir* d : {&real, &replay}) {
        d->writeAllAssets();
        returningPlayer(*d);
    }
    const std::string script = files.file("session.txt"), err = files.file("stderr.txt");
    Child game = startRecordingGame(xserver, real.path(), script, err, files.path());
    auto traced = [&](const std::string& what) { return waitUntil([&] { return has(slurp(err), what); }); };
    const std::string win = shownWindow(xserver, err);
    ASSERT_FALSE(win.empty()) << slurp(err);
    xserver.x("xdotool windowactivate --sync " + win, Millis(10000));
    // One click, then the game's release of its key after the next tick.
    auto click = [&](const std::string& where, int button = 1) {
        const int before = count(slurp(err), " pointer ");
        xserver.x("xdotool mousemove " + where + " click " + std::to_string(button));
        return waitUntil([&] { return count(slurp(err), " pointer ") > before; }, Millis(10000));
    };
    auto windowPoint = [&](int x, int y) { return "--window " + win + " " + std::to_string(x) + " " + std::to_string(y); };

    // The rights and the title screens read on at a click anywhere (beside
    // every tile, so that a click landing on the main menu chooses nothing).
    ASSERT_TRUE(waitUntil([&] {
        if (has(slurp(err), "select screen 3")) return true;
        click(windowPoint(10, 10));
        return false;
    })) << slurp(err);
    // The submenu's tile, windowed at scale 1.
    ASSERT_TRUE(click(windowPoint(450, 274))) << slurp(err);
    ASSERT_TRUE(traced("pointer click 450 274 choice 2")) << slurp(err);
    ASSERT_TRUE(traced("select screen 5")) << slurp(err);

    // Fullscreen on 1600 x 1200: the picture at scale 2 from (69, 56).
    xserver.x("xdotool key alt+Return");
    ASSERT_TRUE(waitUntil([&] { return has(xserver.x("xwininfo -id " + win), "Width: 1600"); })) << slurp(err);
    ASSERT_TRUE(traced("fullscreen toggled"));
    // The fullscreen window has its new size once the game sees it.
    waitUntil([&] { return has(xserver.x("xdotool getwindowgeometry " + win), "1600x1200"); }, Millis(10000));
    ASSERT_TRUE(waitUntil([&] {
        if (has(slurp(err), "select submenu decide 1")) return true;
        click(std::to_string(69 + 2 * 369) + " " + std::to_string(56 + 2 * 274));  // the second tile's middle
        return false;
    }, Millis(30000))) << slurp(err);
    EXPECT_TRUE(has(slurp(err), "pointer click 369 274 choice 1")) << slurp(err);
    // The spoiler guard (no episode seen) reads on at clicks on the black
    // border, and comes back to the submenu; the right button leaves it.
    ASSERT_TRUE(waitUntil([&] {
        const std::string t = slurp(err);
        if (t.rfind("select screen 5") > t.find("select submenu decide 1")) return true;
        click("8 8");
        return false;
    })) << slurp(err);
    ASSERT_TRUE(click("800 600", 3));
    ASSERT_TRUE(traced("select submenu back")) << slurp(err);
    ASSERT_TRUE(waitUntil([&] { const std::string t = slurp(err); return t.rfind("select screen 3") > t.rfind("select screen 5"); }));

    game.signal(SIGTERM);
    ASSERT_EQ(game.waitExit(), 0) << slurp(err);
    const std::string recorded = slurp(script);
    EXPECT_TRUE(has(recorded, " click 450 274\n")) << recorded;
    EXPECT_TRUE(has(recorded, " rclick ")) << recorded;
    Child headless({VALMERIO_EXE, "--headless", "--script", script, "--game-dir", replay.path()},
                   {{}, "", files.file("replay.err")});
    ASSERT_EQ(headless.waitExit(), 0) << slurp(files.file("replay.err"));
    const std::string final = slurp(script + ".final.json");
    EXPECT_TRUE(has(final, "\"selectScreen\": 3")) << final;
    EXPECT_EQ(slurp(script + ".replay.json"), final);
}

// Fingers on the window, as the touch screen's driver sends them: a tap
// where it went down, two fingers together are the secondary button, and a
// finger dragged across is no tap.
TEST(PointerWindow, FingerTapsThroughTheWindowsLoop) {
    if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
    XServer xserver;
    ASSERT_TRUE(xserver.ok());
    TempGameDir dir;
    WindowThread window(xserver, dir);
    auto now = [&] { return window.trace(); };
    auto seen = [&](const std::string& what) { return window.seen(what); };
    ASSERT_TRUE(seen("select screen 12")) << now();
    ASSERT_TRUE(seen("window shown"));
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.touchId = 1;
        ev.tfinger.fingerId = id;
        ev.tfinger.x = x;
        ev.tfinger.y = y;
        SDL_PushEvent(&ev);
    };
    // Pixel centres, so that the picture point is exact.
    auto nx = [](int x) { return (float(x) + 0.5f) / 731.0f; };
    auto ny = [](int y) { return (float(y) + 0.5f) / 544.0f; };

    // A drag from the first row to the third: nothing.
    finger(SDL_FINGERDOWN, 7, nx(368), ny(234));
    finger(SDL_FINGERMOTION, 7, nx(368), ny(298));
    finger(SDL_FINGERUP, 7, nx(368), ny(298));
    // Two fingers: Shift, which the settings screen has no use for.
    finger(SDL_FINGERDOWN, 1, nx(300), ny(100));
    finger(SDL_FINGERDOWN, 2, nx(340), ny(110));
    finger(SDL_FINGERUP, 2, nx(340), ny(110));
    finger(SDL_FINGERUP, 1, nx(300), ny(100));
    ASSERT_TRUE(seen("pointer rclick 300 100")) << now();
    EXPECT_EQ(count(now(), " pointer "), 1) << "the drag tapped: " << now();
    // One finger on the third row: the fastest speed class, then the font page.
    finger(SDL_FINGERDOWN, 3, nx(368), ny(298));
    finger(SDL_FINGERUP, 3, nx(368), ny(298));
    ASSERT_TRUE(seen("pointer click 368 298 choice 2")) << now();
    ASSERT_TRUE(seen("select screen 23")) << now();
    const std::string t = now();
    EXPECT_EQ(count(t, "sound 1 se\\select.wav"), 2) << "two moves down: " << t;
}
