// The real window and the folder of the settings files: two windows on one
// folder never both run, whatever runtime folder each was started with; no
// display means no game, said at once and leaving no lock behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using namespace vmtest;

namespace {

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// The game with the environment of a desktop session: `runtime` is its
// XDG_RUNTIME_DIR, or unset when empty; `display` likewise DISPLAY.
Child startGame(const std::string& gameDir, const std::string& display, const std::string& runtime,
                const std::string& errFile, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv{"env", "-u", "WAYLAND_DISPLAY"};
    if (more.empty()) argv.insert(argv.end(), {"-u", "SDL_VIDEODRIVER"});
    if (runtime.empty()) argv.insert(argv.end(), {"-u", "XDG_RUNTIME_DIR"});
    if (display.empty()) argv.insert(argv.end(), {"-u", "DISPLAY"});
    std::vector<std::string> env{"VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    if (!runtime.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    env.insert(env.end(), more.begin(), more.end());
    argv.insert(argv.end(), {VALMERIO_EXE, "--game-dir", gameDir});
    return Child(argv, {env, "", errFile});
}

// The game's own word that its window is up (false as soon as it ended without).
bool shown(Child& game, const std::string& errFile) {
    waitUntil([&] { return contains(slurp(errFile), "window shown") || !game.running(); });
    return contains(slurp(errFile), "window shown");
}

std::string lockFileIn(const std::string& runtime) { return runtime + "/valmerio-" + std::to_string(::getuid()) + ".lock"; }

}  // namespace

// Each start has a runtime folder of its own (or none at all), so the
// per-user lock cannot see the other: the folder's own lock refuses the
// later ones, which write nothing and open no window. A game killed leaves
// the folder free for the next.
TEST(OneGamePerFolder, TwoWindowsOnOneFolderNeverBothRun) {
    if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
    XServer xserver;
    ASSERT_TRUE(xserver.ok()) << "could not start Xvfb";
    TempGameDir dir, runs(false);
    dir.writeAllAssets();
    fs::create_directory(runs.file("a"));
    fs::create_directory(runs.file("b"));
    const std::string err = runs.file("first.txt");
    Child first = startGame(dir.path(), xserver.display(), runs.file("a"), err);
    ASSERT_TRUE(shown(first, err)) << slurp(err);

    for (const std::string& runtime : {runs.file("b"), std::string()}) {
        SCOPED_TRACE(runtime.empty() ? "no XDG_RUNTIME_DIR" : "another XDG_RUNTIME_DIR");
        const std::string err2 = runs.file("second.txt");
        Child second = startGame(dir.path(), xserver.display(), runtime, err2);
        EXPECT_EQ(second.waitExit(), 1);
        EXPECT_TRUE(contains(slurp(err2), "the game already runs on the folder " + dir.path())) << slurp(err2);
        EXPECT_FALSE(contains(slurp(err2), "window shown"));
        EXPECT_EQ(xserver.x("xdotool search --onlyvisible --classname valmerio | wc -l"), "1");
    }
    EXPECT_FALSE(fs::exists(dir.file("D_System")));
    EXPECT_FALSE(fs::exists(dir.file("fontcfg.txt")));
    EXPECT_TRUE(first.running());

    first.signal(SIGKILL);
    EXPECT_EQ(first.waitExit(), 128 + SIGKILL);
    const std::string err3 = runs.file("third.txt");
    Child third = startGame(dir.path(), xserver.display(), runs.file("b"), err3);
    EXPECT_TRUE(shown(third, err3)) << slurp(err3);
    third.signal(SIGTERM);
    EXPECT_EQ(third.waitExit(), 0);
}

bool stopped(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// A second start of the same user says only what it knows: started on
// another display it says the game runs there (its window cannot come to
// this one); with the first stopped (SIGSTOP) it says so; with the first
// running on this display it asks, and the window comes to the front. Each
// opens nothing and ends at once.
TEST(OneGamePerUser, ASecondStartSaysOnlyWhatItKnows) {
    if (!commandExists("Xvfb") || !commandExists("xdotool")) GTEST_SKIP() << "Xvfb/xdotool not installed";
    XServer here, other;
    ASSERT_TRUE(here.ok() && other.ok()) << "could not start Xvfb";
    TempGameDir dir, runs(false);
    dir.writeAllAssets();
    const std::string err = runs.file("first.txt");
    Child first = startGame(dir.path(), here.display(), runs.path(), err);
    ASSERT_TRUE(shown(first, err)) << slurp(err);
    const std::string process = " (process " + std::to_string(first.pid()) + ")";
    struct Case {
        std::string what;
        const XServer* on;
        int signalFirst;  // 0: none
        std::string says;
    } cases[] = {
        {"another display", &other, 0,
         "valmerio: the game runs on another display (DISPLAY=" + here.display() + ")" + process +
             "; its window cannot come to this one"},
        {"the first stopped", &here, SIGSTOP,
         "valmerio: the game is already running" + process + ", but it is stopped: its window cannot come to the front"},
        {"the first going on again", &here, SIGCONT,
         "valmerio: the game is already running" + process + "; its window comes to the front"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.signalFirst) {
            first.signal(c.signalFirst);
            ASSERT_TRUE(waitUntil([&] { return stopped(first.pid()) == (c.signalFirst == SIGSTOP); }));
        }
        const std::string err2 = runs.file("second.txt");
        Child second = startGame(dir.path(), c.on->display(), runs.path(), err2);
        EXPECT_EQ(second.waitExit(), 0);
        EXPECT_TRUE(contains(slurp(err2), c.says + "\n")) << slurp(err2);
        EXPECT_FALSE(contains(slurp(err2), "window shown"));
        EXPECT_EQ(other.x("xdotool search --onlyvisible --classname valmerio | wc -l"), "0");
    }
    EXPECT_EQ(here.x("xdotool search --onlyvisible --classname valmerio | wc -l"), "1");
    EXPECT_TRUE(contains(slurp(err), "raised by a second start"));
    EXPECT_FALSE(fs::exists(dir.file("D_System")));
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitExit(), 0);
}

// Without a display the game says so, naming DISPLAY and the headless way,
// and ends before it takes any lock: the next start says the same, not
// that the game runs. The offscreen and dummy drivers run when asked for.
TEST(NoDisplay, SaysSoAndTakesNoLock) {
    TempGameDir dir, run(false);
    dir.writeAllAssets();
    struct Case {
        std::string display, says;
    } cases[] = {
        {"", "DISPLAY is not set"},
        {":65000", "DISPLAY=:65000 names no display that answers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        for (int start = 0; start < 2; ++start) {
            const std::string err = run.file("err.txt");
            Child game = startGame(dir.path(), c.display, run.path(), err);
            EXPECT_EQ(game.waitExit(), 1);
            EXPECT_TRUE(contains(slurp(err), c.says)) << slurp(err);
            EXPECT_TRUE(contains(slurp(err), "--headless")) << slurp(err);
            std::istringstream lines(slurp(err));
            for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("valmerio: ", 0), 0u) << line;
            EXPECT_FALSE(fs::exists(lockFileIn(run.path())));
        }
    }
    const std::string err = run.file("dummy.txt");
    Child asked = startGame(dir.path(), "", run.path(), err, {"SDL_VIDEODRIVER=dummy"});
    EXPECT_TRUE(shown(asked, err)) << slurp(err);
    asked.signal(SIGTERM);
    EXPECT_EQ(asked.waitExit(), 0);
}
