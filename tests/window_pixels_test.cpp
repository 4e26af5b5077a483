// The real window shows exactly the pixels of a headless run: the first
// minutes of a first start, played with real key events under Xvfb and
// compared with the headless frames where the game waits for a key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/headless/headless.h"
#include "platform/sdl_picture.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

std::string sh(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Moment {
    const char* name;
    std::function<bool(const vm::Game&)> waiting;  // the game waits for a key here
};

}  // namespace

TEST(WindowPixels, RealWindowMatchesHeadlessFrames) {
    if (sh("command -v Xvfb").empty() || sh("command -v xdotool").empty() || sh("command -v import").empty())
        GTEST_SKIP() << "Xvfb, xdotool or imagemagick missing";
    ASSERT_TRUE(fs::exists(vmtest::builtGameDir() + "/font/word_t")) << "the build made no game folder";
    vmtest::TempGameDir realDir(false), headDir(false);
    vmtest::copyBuiltGame(realDir.path(), true);
    vmtest::copyBuiltGame(headDir.path());

    // Where the game waits, and the key that moves it on (Enter each time).
    const std::vector<Moment> moments = {
        {"settings_speed", [](const vm::Game& g) { return g.tickMode == 3 && g.selectScreen == 12; }},
        {"settings_font", [](const vm::Game& g) { return g.tickMode == 3 && g.selectScreen == 23; }},
        {"title", [](const vm::Game& g) { return g.eventNo == 2 && g.stepNo == 4 && g.tickMode == 4; }},
        {"greeting", [](const vm::Game& g) { return g.eventNo == 3 && g.stepNo == 4 && g.tickMode == 4; }},
    };

    // Headless first: the frames to expect.
    std::vector<vm::Frame> expected;
    {
        vm::HeadlessRun run(headDir.path());
        run.start();
        for (const Moment& m : moments) {
            for (int i = 0; i < 30000 && !m.waiting(run.game()); ++i) run.advanceBy(10);
            ASSERT_TRUE(m.waiting(run.game())) << m.name;
            run.advanceBy(500);
            expected.push_back(run.frame());
            run.keyDown(13);
            run.advanceBy(120);
            run.keyUp(13);
        }
        // Read the greeting up to its end caption, then let the fanfare end it
        // by itself: no key can then fall on the main menu when it opens.
        auto atCaption = [&] { return run.game().eventNo == 3 && run.game().stepNo >= 32; };
        for (int i = 0; i < 60; ++i) {
            for (int t = 0; t < 40 && !atCaption(); ++t) run.advanceBy(10);
            if (atCaption()) break;
            run.keyDown(13);
            run.advanceBy(120);
            run.keyUp(13);
        }
        for (int i = 0; i < 30000 && !(run.game().tickMode == 3 && run.game().selectScreen == 3); ++i) run.advanceBy(10);
        ASSERT_EQ(run.game().selectScreen, 3);
        run.advanceBy(500);
        expected.push_back(run.frame());
    }

    // The real window, with real key events.
    std::string display;
    pid_t xvfb = -1;
    for (int n = 150 + getpid() % 50; n < 250 && xvfb < 0; ++n) {
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) continue;
        display = ":" + std::to_string(n);
        xvfb = fork();
        if (xvfb == 0) {
            if (!freopen("/dev/null", "w", stderr)) _exit(126);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        for (int i = 0; i < 100 && access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0; ++i) sleepMs(50);
    }
    ASSERT_GT(xvfb, 0);
    const std::string env = "DISPLAY=" + display + " ";
    pid_t game = fork();
    if (game == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // as in the real-window test
        setenv("XDG_RUNTIME_DIR", realDir.path().c_str(), 1);
        setenv("VALMERIO_TRACE", "1", 1);
        if (!freopen(realDir.file("trace.txt").c_str(), "w", stderr)) _exit(126);
        const std::string exe = realDir.file("valmerio");
        execl(exe.c_str(), exe.c_str(), "--game-dir", realDir.path().c_str(), nullptr);
        _exit(127);
    }
    std::string win;
    for (int i = 0; i < 200 && win.empty(); ++i, sleepMs(50)) win = sh(env + "xdotool search --onlyvisible --classname valmerio 2>/dev/null | head -1");
    ASSERT_FALSE(win.empty());
    sh(env + "xdotool windowfocus --sync " + win + " 2>/dev/null");

    auto traceHas = [&](const std::string& what) {
        std::ifstream t(realDir.file("trace.txt"));
        std::stringstream ss;
        ss << t.rdbuf();
        return ss.str().find(what) != std::string::npos;
    };
    auto enter = [&] { sh(env + "xdotool keydown Return; sleep 0.12; " + env + "xdotool keyup Return"); };

    // Each moment is a wait for a key, so the picture holds there: wait for
    // the trace to say the game is waiting, then capture until the window
    // has presented that frame (a loaded machine may present a little late).
    const char* names[] = {"settings_speed", "settings_font", "title", "greeting", "main_menu"};
    const char* markers[] = {"select screen 12", "select screen 23", "step 2 4", "step 3 4", "select screen 3"};
    vm::SdlPictureDecoder png;
    const std::string shots = std::string(VALMERIO_GAME_DIR) + "/../window_pixels";
    fs::create_directories(shots);
    for (size_t i = 0; i < expected.size(); ++i) {
        const char* name = names[i];
        if (i == 4) {  // read the greeting up to its end caption; the fanfare ends it
            for (int k = 0; k < 60 && !traceHas("step 3 32"); ++k) {
                enter();
                for (int t = 0; t < 8 && !traceHas("step 3 32"); ++t) sleepMs(50);
            }
        }
        for (int t = 0; t < 600 && !traceHas(markers[i]); ++t) sleepMs(50);
        ASSERT_TRUE(traceHas(markers[i])) << "the game never reached " << name;
        const std::string file = shots + "/real_" + name + ".png";
        size_t differ = ~size_t(0);
        for (int attempt = 0; attempt < 40 && differ != 0; ++attempt) {
            sleepMs(250);
            sh(env + "import -window root -crop 731x544+0+0 +repage " + file + " 2>/dev/null");
            std::ifstream in(file, std::ios::binary);
            vm::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
            auto img = png.decode(bytes, nullptr);
            if (!img || img->width != 731 || img->height != 544) continue;
            differ = 0;
            for (size_t k = 0; k < img->pixels.size(); ++k) differ += img->pixels[k] != expected[i].pixels[k];
        }
        EXPECT_EQ(differ, 0u) << name << ": " << differ << " pixels differ (capture in " << file << ")";
        if (i < 4) enter();
    }
    kill(game, SIGTERM);
    waitpid(game, nullptr, 0);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
}
