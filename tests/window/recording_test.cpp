// A player's session in the real window, recorded and replayed: real keys
// under Xvfb through the settings screen, the title (whose tune loops, so
// the recording holds the device's ends of it), the greeting and the menus;
// the script the window wrote, replayed headless from the same settings
// files, ends in the same state and the same picture. And a pad, a virtual
// game controller plugged into the real window's own loop.
#include <gtest/gtest.h>
#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "backends/sdl/sdl_backend.h"
#include "backends/desktop/sdl_picture.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

using namespace vmtest;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::vector<uint32_t> pixelsOf(const std::string& png) {
    const std::string bytes = slurp(png);
    auto img = vm::SdlPictureDecoder().decode(vm::Bytes(bytes.begin(), bytes.end()), nullptr);
    return img ? img->pixels : std::vector<uint32_t>{};
}

}  // namespace

TEST(Recording, ASessionInTheRealWindowReplaysToTheSameStateAndPicture) {
    if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
    if (!std::ifstream("/usr/share/sounds/sf2/TimGM6mb.sf2") && !std::ifstream("/usr/share/sounds/sf2/FluidR3_GM.sf2"))
        GTEST_SKIP() << "no General MIDI soundfont (package timgm6mb-soundfont)";
    XServer xserver;
    ASSERT_TRUE(xserver.ok());
    TempGameDir real, replay, files(false);
    for (TempGameDir* d : {&real, &replay}) d->writeAllAssets(700);  // short tunes: the title's loops within seconds
    const std::string script = files.file("session.txt"), err = files.file("stderr.txt");
    Child game({VALMERIO_EXE, "--game-dir", real.path(), "--record", script},
               {{"DISPLAY=" + xserver.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + files.path(),
                 "ASAN_OPTIONS=detect_leaks=0"},
                "", err});
    auto traced = [&](const std::string& what) { return waitUntil([&] { return has(slurp(err), what); }); };
    ASSERT_TRUE(traced("window shown")) << slurp(err);
    const std::string win = xserver.x("xdotool search --classname valmerio | head -1");
    xserver.x("xdotool windowfocus --sync " + win, Millis(10000));
    // Held past a tick, as a player's key is; the next key once this one is seen.
    auto press = [&](const char* key) {
        const size_t before = slurp(err).size();
        xserver.x(std::string("xdotool keydown ") + key + "; sleep 0.12; xdotool keyup " + key);
        waitUntil([&] { return slurp(err).size() > before && has(slurp(err).substr(before), "key up"); }, Millis(5000));
    };
    ASSERT_TRUE(traced("select screen 12"));
    press("Down");  // the second speed class
    press("Return");
    ASSERT_TRUE(traced("select screen 23"));
    press("Return");  // the bitmap font
    ASSERT_TRUE(traced("step 2 4")) << "the title";
    ASSERT_TRUE(traced("tune restart midi\\title.dsm")) << "the title tune should loop while the title waits";
    press("Return");
    // The greeting read up to its end caption, whose fanfare ends it (no key
    // can then fall on the main menu), then the menus: the submenu and back.
    ASSERT_TRUE(waitUntil([&] {
        if (has(slurp(err), "step 3 32")) return true;
        press("Return");
        return false;
    })) << slurp(err);
    ASSERT_TRUE(traced("select screen 3"));
    press("Right");
    press("Right");
    press("Return");
    ASSERT_TRUE(traced("select screen 5")) << "the submenu";
    press("Shift_L");
    ASSERT_TRUE(waitUntil([&] { const std::string t = slurp(err); return t.rfind("select screen 3") > t.rfind("select screen 5"); }));
    game.signal(SIGTERM);  // the window's close
    ASSERT_EQ(game.waitExit(), 0) << slurp(err);

    const std::string recorded = slurp(script);
    EXPECT_TRUE(has(recorded, "# D_System. at the start: none")) << recorded;
    EXPECT_TRUE(has(recorded, "at 0 music recorded")) << recorded;
    EXPECT_TRUE(has(recorded, " tune-end")) << "the title tune's ends: " << recorded;
    EXPECT_TRUE(has(recorded, " down shift")) << recorded;

    Child headless({VALMERIO_EXE, "--headless", "--script", script, "--game-dir", replay.path(), "--trace",
                    files.file("replay.trace")},
                   {{}, "", files.file("replay.err")});
    ASSERT_EQ(headless.waitExit(), 0) << slurp(files.file("replay.err"));
    const std::string final = slurp(script + ".final.json");
    ASSERT_FALSE(final.empty());
    EXPECT_EQ(slurp(script + ".replay.json"), final);
    EXPECT_TRUE(has(final, "\"selectScreen\": 3")) << final;
    const auto realPixels = pixelsOf(script + ".final.png"), replayPixels = pixelsOf(script + ".replay.png");
    ASSERT_EQ(realPixels.size(), size_t(731 * 544));
    EXPECT_TRUE(realPixels == replayPixels) << "the replay's picture differs from the window's";
    // The settings the session wrote are the same too.
    for (const char* f : {"D_System", "fontcfg.txt"}) EXPECT_EQ(replay.read(f), real.read(f)) << f;
}

// A pad plugged into the running window: the d-pad, the left stick and the
// A and B buttons reach the game as the arrow keys, Enter and Shift, down
// and up, and what a pad holds is let go when it is pulled out.
TEST(Gamepad, AVirtualControllerPlaysThroughTheRealWindow) {
    if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
    XServer xserver;
    ASSERT_TRUE(xserver.ok());
    TempGameDir dir;
    setenv("DISPLAY", xserver.display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    std::mutex m;
    std::string trace;
    vm::SdlOptions opt{dir.path(), 1, "", [&](const std::string& line) {
                           std::lock_guard<std::mutex> lock(m);
                           trace += line + "\n";
                       }};
    std::atomic<int> exitCode{-1};
    std::atomic<bool> ended{false};
    std::thread window([&] {
        exitCode = vm::runSdlGame(opt);
        ended = true;
    });
    // Whatever happens below, the window is closed and its thread joined.
    struct Closer {
        std::thread& t;
        std::atomic<bool>& ended;
        ~Closer() {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            while (!ended) {
                SDL_PushEvent(&quit);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            t.join();
        }
    } closer{window, ended};
    auto seen = [&](const std::string& what) {
        return waitUntil([&] {
            std::lock_guard<std::mutex> lock(m);
            return has(trace, what);
        });
    };
    ASSERT_TRUE(seen("select screen 12")) << trace;
    xserver.x("xdotool windowfocus --sync $(xdotool search --classname valmerio | head -1)", Millis(10000));

    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(device);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    ASSERT_TRUE(seen("pad connected")) << trace;
    // A press is held until the game has acted on it (`effect`), or for a
    // while past a tick, as a player's is; then let go.
    auto button = [&](SDL_GameControllerButton b, const char* down, const char* up, const char* effect = nullptr) {
        SDL_JoystickSetVirtualButton(pad, b, 1);
        EXPECT_TRUE(seen(down)) << down;
        if (effect) EXPECT_TRUE(seen(effect)) << effect << ": " << trace;
        else std::this_thread::sleep_for(std::chrono::milliseconds(150));
        SDL_JoystickSetVirtualButton(pad, b, 0);
        EXPECT_TRUE(seen(up)) << up;
    };
    // The settings screen: down to the second speed class with the d-pad, A decides.
    ASSERT_TRUE(seen("window shown"));
    button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, "key down 40", "key up 40", "sound 1 se\\select.wav");
    button(SDL_CONTROLLER_BUTTON_A, "key down 13", "key up 13", "select screen 23");
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, "key down 38", "key up 38");
    button(SDL_CONTROLLER_BUTTON_B, "key down 16", "key up 16");
    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, "key down 37", "key up 37");
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "key down 39", "key up 39");
    {
        std::lock_guard<std::mutex> lock(m);
        trace.clear();
    }
    // The left stick past half way is an arrow; back near the middle, let go.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 30000);
    EXPECT_TRUE(seen("key down 40"));
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    EXPECT_TRUE(seen("key up 40"));
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    EXPECT_TRUE(seen("key down 37"));
    // Pulled out while held: the key is let go.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(device);
    EXPECT_TRUE(seen("key up 37")) << trace;
}
