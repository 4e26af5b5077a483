// The real SDL build in a real X server (Xvfb): the window, its caption and
// client size, a key reaching the game, a clean close, one instance only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/fixture.h"

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool waitFor(const std::function<bool()>& cond, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& errFile) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!errFile.empty()) { if (!freopen(errFile.c_str(), "w", stderr)) _exit(126); }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int waitExit(pid_t pid, int ms) {
    int status = 0;
    for (int waited = 0; waited < ms; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::string slurp(const std::string& path) {
    std::ifstream i(path);
    std::stringstream ss;
    ss << i.rdbuf();
    return ss.str();
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("command -v Xvfb").empty() || run("command -v xdotool").empty()) GTEST_SKIP() << "Xvfb/xdotool not installed";
        for (int n = 40 + getpid() % 50; n < 140; ++n) {
            if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) continue;
            display_ = ":" + std::to_string(n);
            xvfb_ = spawn({"Xvfb", display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, "/dev/null");
            if (waitFor([&] { return access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0; }, 5000)) break;
            kill(xvfb_, SIGKILL);
            waitpid(xvfb_, nullptr, 0);
            xvfb_ = -1;
        }
        ASSERT_GT(xvfb_, 0) << "could not start Xvfb";
    }
    void TearDown() override {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    std::string x(const std::string& cmd) { return run("DISPLAY=" + display_ + " " + cmd + " 2>/dev/null"); }
    pid_t startGame(const std::string& gameDir, const std::string& errFile) {
        return spawn({VALMERIO_EXE, "--game-dir", gameDir},
                     {"DISPLAY=" + display_, "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + gameDir,
                      // The X and GL libraries keep a few bytes to the end under the
                      // sanitizers; the game's own leaks are checked by the in-process tests.
                      "ASAN_OPTIONS=detect_leaks=0"},
                     errFile);
    }
    std::string display_;
    pid_t xvfb_ = -1;
};

}  // namespace

TEST_F(RealWindow, OpensTakesAKeyAndClosesCleanly) {
    vmtest::TempGameDir dir;
    const std::string err = dir.file("stderr.txt");
    pid_t game = startGame(dir.path(), err);
    std::string win;
    ASSERT_TRUE(waitFor([&] { win = x("xdotool search --onlyvisible --classname valmerio | head -1"); return !win.empty(); }, 10000))
        << slurp(err);
    EXPECT_EQ(x("xdotool getwindowname " + win), "ヴァルメリオ");
    const std::string info = x("xwininfo -id " + win);
    EXPECT_NE(info.find("Width: 731"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 544"), std::string::npos) << info;

    // A second start while this one runs ends at once and opens nothing.
    pid_t second = startGame(dir.path(), dir.file("stderr2.txt"));
    EXPECT_EQ(waitExit(second, 5000), 0);
    EXPECT_EQ(x("xdotool search --onlyvisible --classname valmerio | wc -l"), "1");

    // Without a window manager the focus is ours to give; retry until the key lands.
    EXPECT_TRUE(waitFor([&] {
        x("xdotool windowfocus --sync " + win);
        x("xdotool key --clearmodifiers Return");
        return slurp(err).find("key down 13") != std::string::npos;
    }, 5000)) << slurp(err);

    kill(game, SIGTERM);  // SDL turns it into the window's close request
    EXPECT_EQ(waitExit(game, 5000), 0);
    EXPECT_NE(slurp(err).find("shutdown"), std::string::npos) << slurp(err);
}

TEST_F(RealWindow, ACrashedInstanceDoesNotBlockTheNextStart) {
    vmtest::TempGameDir dir;
    pid_t first = startGame(dir.path(), dir.file("e1.txt"));
    ASSERT_TRUE(waitFor([&] { return !x("xdotool search --onlyvisible --classname valmerio").empty(); }, 10000));
    kill(first, SIGKILL);  // no shutdown at all: the kernel drops its lock
    waitExit(first, 5000);
    pid_t second = startGame(dir.path(), dir.file("e2.txt"));
    // The second one starts its game for real (its trace), and shows its window.
    EXPECT_TRUE(waitFor([&] { return slurp(dir.file("e2.txt")).find("startup settings") != std::string::npos; }, 10000))
        << slurp(dir.file("e2.txt"));
    EXPECT_TRUE(waitFor([&] { return !x("xdotool search --onlyvisible --classname valmerio").empty(); }, 10000));
    kill(second, SIGTERM);
    EXPECT_EQ(waitExit(second, 5000), 0);
}
