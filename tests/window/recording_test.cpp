// A player's session in the real window, recorded and replayed: real keys
// under Xvfb through the settings screen, the title (whose tune loops, so
// the recording holds the device's ends of it), the greeting and the menus;
// the script the window wrote, replayed headless from the same settings
// files, ends in the same state and the same picture. However the session
// ends, the recording is finished and its last files written; on a disk
// that fills up it ends with a line, its lines whole. And a pad, a virtual
// game controller plugged into the real window's own loop.
#include <gtest/gtest.h>
#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "backends/sdl/sdl_backend.h"
#include "backends/desktop/sdl_picture.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"
#include "tests/window/game_window.h"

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
    Child game = startRecordingGame(xserver, real.path(), script, err, files.path());
    auto traced = [&](const std::string& what) { return waitUntil([&] { return has(slurp(err), what); }); };
    const std::string win = shownWindow(xserver, err);
    ASSERT_FALSE(win.empty()) << slurp(err);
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

// Every way a session ends finishes the recording as the window's close
// does: the replay's lines and the window's last state and picture, exit
// 0. The recording names its replay's outputs relative to itself: a copy
// of it replayed in another folder writes them beside the copy.
TEST(Recording, EveryWayTheSessionEndsFinishesItsFiles) {
    if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
    struct Case {
        const char* what;
        std::function<void(Child& game, XServer& xserver, const std::string& win)> end;
        const char* says;  // on stderr
    } cases[] = {
        {"SIGTERM", [](Child& game, XServer&, const std::string&) { game.signal(SIGTERM); }, ""},
        {"SIGHUP, the terminal closed", [](Child& game, XServer&, const std::string&) { game.signal(SIGHUP); }, ""},
        {"the connection to the display killed",
         [](Child&, XServer& x, const std::string& win) { x.x("xdotool windowkill " + win); },
         "valmerio: the display closed (the connection to it was lost)"},
        {"the window destroyed by another program",
         [](Child&, XServer& x, const std::string& win) { x.x("xdotool windowclose " + win); },
         "valmerio: the game's window was destroyed by another program"},
        {"the X server gone", [](Child&, XServer& x, const std::string&) { x.stop(); },
         "valmerio: the display closed (the connection to it was lost)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XServer xserver;
        ASSERT_TRUE(xserver.ok());
        TempGameDir real, replay, files(false), elsewhere(false);
        for (TempGameDir* d : {&real, &replay}) d->writeAllAssets(700);
        const std::string script = files.file("session.txt"), err = files.file("stderr.txt");
        Child game({VALMERIO_EXE, "--game-dir", real.path(), "--record", script},
                   {{"DISPLAY=" + xserver.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy",
                     "XDG_RUNTIME_DIR=" + files.path(), "ASAN_OPTIONS=detect_leaks=0"},
                    "", err});
        ASSERT_TRUE(waitUntil([&] { return has(slurp(err), "select screen 12"); })) << slurp(err);
        const std::string win = xserver.x("xdotool search --classname valmerio | head -1");
        xserver.x("xdotool windowfocus --sync " + win, Millis(10000));
        xserver.x("xdotool keydown Down; sleep 0.12; xdotool keyup Down");  // the second speed class
        ASSERT_TRUE(waitUntil([&] { return has(slurp(err), "key up 40"); })) << slurp(err);
        c.end(game, xserver, win);
        EXPECT_EQ(game.waitExit(), 0) << slurp(err);
        EXPECT_TRUE(has(slurp(err), c.says)) << slurp(err);

        const std::string recorded = slurp(script);
        EXPECT_TRUE(has(recorded, " down down\n")) << recorded;
        EXPECT_TRUE(has(recorded, " state session.txt.replay.json\n")) << recorded;
        EXPECT_TRUE(recorded.size() > 5 && recorded.compare(recorded.size() - 5, 5, "quit\n") == 0) << recorded;
        const std::string final = slurp(script + ".final.json");
        EXPECT_TRUE(has(final, "\"settingsCursor\": 1")) << final;
        EXPECT_EQ(pixelsOf(script + ".final.png").size(), size_t(731 * 544));
        // Replayed from a copy in another folder: the outputs beside the copy.
        std::filesystem::copy_file(script, elsewhere.file("session.txt"));
        Child headless({VALMERIO_EXE, "--headless", "--script", elsewhere.file("session.txt"), "--game-dir", replay.path()},
                       {{}, "", files.file("replay.err")});
        EXPECT_EQ(headless.waitExit(), 0) << slurp(files.file("replay.err"));
        EXPECT_EQ(slurp(elsewhere.file("session.txt.replay.json")), final);
        EXPECT_FALSE(std::filesystem::exists(script + ".replay.json")) << "the replay wrote beside the original";
    }
}

// Mounts a tmpfs of 64 KiB on $1 in this mount namespace, starts the game
// ($3, on the game folder $4) recording onto it, fills the disk up once the
// window is shown (and says so with the file $2/full), and leaves in $2 what
// the game said, its exit status, what is on the disk and the files it wrote.
constexpr const char* kRecordOnAFullDisk = R"(
disk=$1 out=$2 exe=$3 game=$4
mount -t tmpfs -o size=64k tmpfs "$disk" || exit 3
"$exe" --game-dir "$game" --record "$disk/rec.txt" 2>"$out/stderr" &
pid=$!
until grep -q "window shown" "$out/stderr" 2>/dev/null || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
dd if=/dev/zero of="$disk/filler" bs=4096 2>/dev/null
: >"$out/full"
wait $pid
echo $? >"$out/status"
ls -A "$disk" >"$out/listing"
for f in rec.txt rec.txt.final.json rec.txt.final.png; do if [ -e "$disk/$f" ]; then cp "$disk/$f" "$out/$f"; fi; done
true
)";

// A recording on a disk that fills up: the session ends with a line that
// names the file (exit 1), the recording keeps its lines whole and replays,
// and the last files are whole or not there (no empty ones, no temporaries).
TEST(Recording, OnADiskThatFillsUpTheSessionEndsWithALine) {
    if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
    TempGameDir real, replay, out(false);
    for (TempGameDir* d : {&real, &replay}) d->writeAllAssets(700);
    std::filesystem::create_directories(out.file("probe"));
    const auto ns = mountNamespace(out.file("probe"));
    if (ns.empty()) GTEST_SKIP() << "cannot mount a tmpfs: needs unshare and mount with user namespaces enabled, or root";
    XServer xserver;
    ASSERT_TRUE(xserver.ok());
    const std::string disk = out.file("disk");
    std::filesystem::create_directories(disk);
    std::vector<std::string> argv = ns;
    argv.insert(argv.end(), {"sh", "-c", kRecordOnAFullDisk, "sh", disk, out.path(), VALMERIO_EXE, real.path()});
    Child run(argv, {{"DISPLAY=" + xserver.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy",
                      "XDG_RUNTIME_DIR=" + out.path(), "ASAN_OPTIONS=detect_leaks=0"},
                     "", out.file("setup.txt")});
    ASSERT_TRUE(waitUntil([&] { return out.exists("full") || !run.running(); })) << slurp(out.file("setup.txt"));
    const std::string win = xserver.x("xdotool search --classname valmerio | head -1");
    xserver.x("xdotool windowfocus --sync " + win, Millis(10000));
    // Keys until a line of the recording finds no room (the file's last page
    // takes a few hundred first).
    ASSERT_TRUE(waitUntil([&] {
        if (!run.running()) return true;
        xserver.x("xdotool key --delay 20 Down Up Down Up Down Up Down Up Down Up Down Up Down Up Down Up");
        return false;
    })) << slurp(out.file("stderr"));
    ASSERT_EQ(run.waitExit(), 0) << slurp(out.file("setup.txt"));
    const std::string err = slurp(out.file("stderr"));
    EXPECT_EQ(slurp(out.file("status")), "1\n") << err;
    EXPECT_TRUE(has(err, "valmerio: cannot write the recording " + disk + "/rec.txt: disk full; the session ends there")) << err;
    const std::string recorded = slurp(out.file("rec.txt"));
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back(), '\n') << "the recording ends inside a line";
    std::istringstream lines(recorded);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.rfind("at ", 0) == 0 || line.rfind("#", 0) == 0) << line;
    for (const char* f : {"rec.txt.final.json", "rec.txt.final.png"})
        if (out.exists(f)) {
            EXPECT_GT(std::filesystem::file_size(out.file(f)), 100u) << f << " is there but not whole";
        }
    EXPECT_FALSE(has(slurp(out.file("listing")), ".tmp")) << slurp(out.file("listing"));
    // What it kept is a script that replays.
    Child headless({VALMERIO_EXE, "--headless", "--script", out.file("rec.txt"), "--game-dir", replay.path()},
                   {{}, "", out.file("replay.err")});
    EXPECT_EQ(headless.waitExit(), 0) << slurp(out.file("replay.err"));
}

// A pad plugged into the running window: the d-pad, the left stick and the
// A and B buttons reach the game as the arrow keys, Enter and Shift, down
// and up, and what a pad holds is let go when it is pulled out.
TEST(Gamepad, AVirtualControllerPlaysThroughTheRealWindow) {
    if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
    XServer xserver;
    ASSERT_TRUE(xserver.ok());
    TempGameDir dir;
    WindowThread window(xserver, dir);
    auto seen = [&](const std::string& what) { return window.seen(what); };
    ASSERT_TRUE(seen("select screen 12")) << window.trace();
    xserver.x("xdotool windowfocus --sync $(xdotool search --classname valmerio | head -1)", Millis(10000));

    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(device);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    ASSERT_TRUE(seen("pad connected")) << window.trace();
    // A press is held until the game has acted on it (`effect`), or for a
    // while past a tick, as a player's is; then let go.
    auto button = [&](SDL_GameControllerButton b, const char* down, const char* up, const char* effect = nullptr) {
        SDL_JoystickSetVirtualButton(pad, b, 1);
        EXPECT_TRUE(seen(down)) << down;
        if (effect) EXPECT_TRUE(seen(effect)) << effect << ": " << window.trace();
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
    window.forget();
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
    EXPECT_TRUE(seen("key up 37")) << window.trace();
}
