// The real SDL build in a real X server (Xvfb): the window, its caption and
// client size, a key reaching the game, a clean close, one instance only.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/synth/offline_synth.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

using namespace vmtest;

namespace {

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
        ASSERT_TRUE(xserver_.ok()) << "could not start Xvfb";
    }
    Child startGame(const std::string& gameDir, const std::string& errFile) {
        return Child({VALMERIO_EXE, "--game-dir", gameDir},
                     {{"DISPLAY=" + xserver_.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy",
                       "XDG_RUNTIME_DIR=" + gameDir,
                       // The X and GL libraries keep a few bytes to the end under the
                       // sanitizers; the game's own leaks are checked by the in-process tests.
                       "ASAN_OPTIONS=detect_leaks=0"},
                      "", errFile});
    }
    // The game's own word that its window is up, then the X server's.
    std::string waitForWindow(const std::string& errFile) {
        std::string win;
        if (!waitUntil([&] { return slurp(errFile).find("window shown") != std::string::npos; })) return win;
        waitUntil([&] { win = xserver_.x("xdotool search --onlyvisible --classname valmerio | head -1"); return !win.empty(); });
        return win;
    }
    std::string x(const std::string& cmd, Millis limit = Millis(20000)) { return xserver_.x(cmd, limit); }
    XServer xserver_;
};

}  // namespace

TEST_F(RealWindow, OpensTakesAKeyAndClosesCleanly) {
    TempGameDir dir;
    const std::string err = dir.file("stderr.txt");
    Child game = startGame(dir.path(), err);
    const std::string win = waitForWindow(err);
    ASSERT_FALSE(win.empty()) << slurp(err);
    EXPECT_EQ(x("xdotool getwindowname " + win), "ヴァルメリオ");
    const std::string info = x("xwininfo -id " + win);
    EXPECT_NE(info.find("Width: 731"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 544"), std::string::npos) << info;

    // A second start while this one runs ends at once and opens nothing.
    {
        Child second = startGame(dir.path(), dir.file("stderr2.txt"));
        EXPECT_EQ(second.waitExit(), 0);
        EXPECT_EQ(x("xdotool search --onlyvisible --classname valmerio | wc -l"), "1");
    }

    // Without a window manager the focus is ours to give; retry until the key lands.
    EXPECT_TRUE(waitUntil([&] {
        x("xdotool windowfocus --sync " + win, Millis(5000));
        x("xdotool key --clearmodifiers Return", Millis(5000));
        return slurp(err).find("key down 13") != std::string::npos;
    })) << slurp(err);

    game.signal(SIGTERM);  // SDL turns it into the window's close request
    EXPECT_EQ(game.waitExit(), 0);
    EXPECT_NE(slurp(err).find("shutdown"), std::string::npos) << slurp(err);
}

TEST_F(RealWindow, ACrashedInstanceDoesNotBlockTheNextStart) {
    TempGameDir dir;
    {
        Child first = startGame(dir.path(), dir.file("e1.txt"));
        ASSERT_FALSE(waitForWindow(dir.file("e1.txt")).empty()) << slurp(dir.file("e1.txt"));
        first.signal(SIGKILL);  // no shutdown at all: the kernel drops its lock
        first.waitExit();
    }
    Child second = startGame(dir.path(), dir.file("e2.txt"));
    // The second one starts its game for real (its trace), and shows its window.
    EXPECT_TRUE(waitUntil([&] { return slurp(dir.file("e2.txt")).find("startup settings") != std::string::npos; }))
        << slurp(dir.file("e2.txt"));
    EXPECT_FALSE(waitForWindow(dir.file("e2.txt")).empty());
    second.signal(SIGTERM);
    EXPECT_EQ(second.waitExit(), 0);
}

namespace {

// The times (the trace's milliseconds) of trace lines that contain `what`.
std::vector<long> tracedAt(const std::string& trace, const std::string& what) {
    std::vector<long> at;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos) at.push_back(std::stol(line));
    return at;
}

}  // namespace

// The loop sleeps between the main timer's ticks instead of waking for the
// music watch every 10 ms; the audio thread wakes it when a tune ends, so
// the watch still acts within one of its 10 ms deliveries of the device's
// end. The title tune loops while the title waits for a key (its tick is
// 50 ms: a watch that waited for it would act up to 50 ms late). So it
// does synthesized live and played from its render.
TEST_F(RealWindow, ALoopingTuneRestartsAtItsEndWhileTheLoopSleeps) {
    const vm::GmSoundfont* sf = vm::installedSoundfont();
    if (!sf) GTEST_SKIP() << "no General MIDI soundfont (package timgm6mb-soundfont)";
    for (const bool rendered : {false, true}) {
        SCOPED_TRACE(rendered ? "from its render" : "synthesized");
        TempGameDir dir;
        dir.writeAllAssets(630);
        dir.write("D_System", " !\r\n !\r\n !\r\n");
        {
            vmtest::Run run(dir.path());
            run.start();
            run.game().フォント設定書き込み();
        }
        if (rendered) {
            const std::string tune = slurp(dir.file("midi/title.dsm"));
            std::string why;
            const auto file = vm::renderTuneFile(std::span(reinterpret_cast<const uint8_t*>(tune.data()), tune.size()), sf->path, &why);
            ASSERT_TRUE(file) << why;
            dir.write("midi/rendered/title.vmt", std::string(file->begin(), file->end()));
        }
        const std::string err = dir.file("stderr.txt");
        Child game({VALMERIO_EXE, "--game-dir", dir.path()},
                   {{"DISPLAY=" + xserver_.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null",
                     "XDG_RUNTIME_DIR=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"},
                    "", err});
        ASSERT_TRUE(waitUntil([&] { return tracedAt(slurp(err), "tune restart midi\\title.dsm").size() >= 8; })) << slurp(err);
        const std::string trace = slurp(err);
        EXPECT_NE(trace.find("renderer software"), std::string::npos) << "Xvfb's OpenGL is the CPU's: " << trace;
        // Each restart after the device's word of the end: how long after.
        std::vector<long> lags;
        long endAt = -1;
        std::istringstream in(trace);
        for (std::string line; std::getline(in, line);) {
            if (auto at = line.find("music device end at "); at != std::string::npos) endAt = std::stol(line.substr(at + 20));
            if (line.find("tune restart midi\\title.dsm") != std::string::npos && endAt >= 0) {
                lags.push_back(std::stol(line) - endAt);
                endAt = -1;
            }
        }
        ASSERT_GE(lags.size(), 7u) << trace;
        for (long lag : lags) EXPECT_LT(lag, 200) << trace;  // a loaded machine may be slow now and then
        std::nth_element(lags.begin(), lags.begin() + long(lags.size() / 2), lags.end());
        EXPECT_LE(lags[lags.size() / 2], 10) << "the watch waits for something else to wake the loop\n" << trace;
        game.signal(SIGTERM);
        EXPECT_EQ(game.waitExit(), 0);
    }
}

// A renderer the player names is the one used, whatever it runs on.
TEST_F(RealWindow, APlayersRendererChoiceIsKept) {
    TempGameDir dir;
    const std::string err = dir.file("stderr.txt");
    Child game({VALMERIO_EXE, "--game-dir", dir.path()},
               {{"DISPLAY=" + xserver_.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=opengl",
                 "XDG_RUNTIME_DIR=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"},
                "", err});
    ASSERT_TRUE(waitUntil([&] { return slurp(err).find("window shown") != std::string::npos; })) << slurp(err);
    EXPECT_NE(slurp(err).find("renderer opengl"), std::string::npos) << slurp(err);
    game.signal(SIGTERM);
    EXPECT_EQ(game.waitExit(), 0);
}

// A scale whose window would not fit the screen is lowered to the largest
// that fits, with a line saying so; one that fits is kept.
TEST_F(RealWindow, AScaleLargerThanTheScreenIsLowered) {
    struct Case {
        const char* scale;
        int width, height;
        bool said;
    } cases[] = {{"2", 731, 544, true}, {"1", 731, 544, false}};  // the screen is 1280 x 1024
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--scale ") + c.scale);
        TempGameDir dir;
        const std::string err = dir.file("stderr.txt");
        Child game({VALMERIO_EXE, "--game-dir", dir.path(), "--scale", c.scale},
                   {{"DISPLAY=" + xserver_.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy",
                     "XDG_RUNTIME_DIR=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"},
                    "", err});
        const std::string win = waitForWindow(err);
        ASSERT_FALSE(win.empty()) << slurp(err);
        const std::string info = x("xwininfo -id " + win);
        EXPECT_NE(info.find("Width: " + std::to_string(c.width)), std::string::npos) << info;
        EXPECT_NE(info.find("Height: " + std::to_string(c.height)), std::string::npos) << info;
        EXPECT_EQ(slurp(err).find("larger than the screen's 1280 x 1024; using --scale 1") != std::string::npos, c.said)
            << slurp(err);
        game.signal(SIGTERM);
        EXPECT_EQ(game.waitExit(), 0);
    }
}

// Without an audio device the player sees the game's own line and nothing
// of the sound libraries' (ALSA alone prints eight lines there).
TEST_F(RealWindow, WithoutAnAudioDeviceOnlyTheGamesOwnLine) {
    TempGameDir dir;
    const std::string err = dir.file("stderr.txt");
    Child game({VALMERIO_EXE, "--game-dir", dir.path()},
               {{"DISPLAY=" + xserver_.display(), "SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99",  // a card no machine has
                 "XDG_RUNTIME_DIR=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"},
                "", err});
    ASSERT_TRUE(waitUntil([&] { return !x("xdotool search --onlyvisible --classname valmerio").empty(); })) << slurp(err);
    game.signal(SIGTERM);
    EXPECT_EQ(game.waitExit(), 0);
    const std::string said = slurp(err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("valmerio: no audio device", 0), 0u) << said;
}

// A key let go before the game's timer looked (xdotool presses and lets go
// back to back) is still a key: the settings screen takes the Enter, and its
// release reaches the game after the tick that took it.
TEST_F(RealWindow, AQuickTapIsAKey) {
    TempGameDir dir;
    const std::string err = dir.file("stderr.txt");
    Child game = startGame(dir.path(), err);
    const std::string win = waitForWindow(err);
    ASSERT_FALSE(win.empty()) << slurp(err);
    ASSERT_TRUE(waitUntil([&] { return slurp(err).find("select screen 12") != std::string::npos; })) << slurp(err);
    // One tap, once the window has the focus (without a window manager it is ours to give).
    ASSERT_TRUE(waitUntil([&] {
        x("xdotool windowfocus --sync " + win, Millis(5000));
        return x("xdotool getwindowfocus") == win;
    })) << slurp(err);
    x("xdotool key --clearmodifiers --delay 0 Return");
    ASSERT_TRUE(waitUntil([&] { return slurp(err).find("key up 13") != std::string::npos; })) << slurp(err);
    const std::string trace = slurp(err);
    const size_t down = trace.find("key down 13"), decide = trace.find("select settings decide"),
                 up = trace.find("key up 13");
    ASSERT_NE(down, std::string::npos) << trace;
    ASSERT_NE(decide, std::string::npos) << "the tap was lost:\n" << trace;
    EXPECT_LT(down, decide) << trace;
    EXPECT_LT(decide, up) << trace;
    game.signal(SIGTERM);
    EXPECT_EQ(game.waitExit(), 0);
}
