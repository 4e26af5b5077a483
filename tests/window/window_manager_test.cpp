// The real window under real window managers (openbox, IceWM) on Xvfb: the
// frame it asks for, its caption, fullscreen and back, a second start that
// brings it to the front, and the keys of the fullscreen chord.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "backends/headless/headless.h"
#include "backends/desktop/sdl_picture.h"
#include "tests/support/fixture.h"
#include "tests/support/player.h"
#include "tests/support/process.h"

using namespace vmtest;

namespace {

struct Geometry {
    int x = -1, y = -1, w = 0, h = 0;
    bool operator==(const Geometry&) const = default;
};

class WindowManager : public ::testing::Test {
protected:
    void start(const std::string& wm, const std::string& screen = "1600x1200x24",
               const std::vector<std::string>& wmArgs = {}) {
        if (!commandExists("Xvfb") || !commandExists("xdotool") || !commandExists(wm) || !commandExists("import"))
            GTEST_SKIP() << "Xvfb, xdotool, imagemagick or " << wm << " not installed";
        xserver_ = std::make_unique<XServer>(screen);
        ASSERT_TRUE(xserver_->ok()) << "could not start Xvfb";
        ASSERT_TRUE(xserver_->startWindowManager(wm, wmArgs)) << wm << " did not start: " << xserver_->windowManagerLog();
    }
    Child startGame(const std::string& gameDir, const std::string& errFile) {
        return Child({VALMERIO_EXE, "--game-dir", gameDir},
                     {{"DISPLAY=" + xserver_->display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy",
                       "XDG_RUNTIME_DIR=" + gameDir, "ASAN_OPTIONS=detect_leaks=0"},
                      "", errFile});
    }
    // A first start of a copy of the built game (its own executable) in a
    // window, activated, on the settings screen; beside it the headless
    // run's frame of that screen.
    struct SettingsWindow {
        TempGameDir head{false}, real{false};
        vm::Frame expected;
        std::string err, win;
        Child game;
        Geometry windowed;
    };
    void openSettingsWindow(SettingsWindow& w) {
        copyBuiltGame(w.head.path());
        copyBuiltGame(w.real.path(), true);
        w.expected = settingsScreen(w.head.path());
        ASSERT_EQ(w.expected.width, 731);
        w.err = w.real.file("stderr.txt");
        w.game = Child({w.real.file("valmerio"), "--game-dir", w.real.path()},
                       {{"DISPLAY=" + xserver_->display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy",
                         "XDG_RUNTIME_DIR=" + w.real.path(), "ASAN_OPTIONS=detect_leaks=0"},
                        "", w.err});
        w.win = waitForWindow(w.err);
        ASSERT_FALSE(w.win.empty()) << slurp(w.err);
        ASSERT_TRUE(waitUntil([&] { return slurp(w.err).find("select screen 12") != std::string::npos; }));
        x("xdotool windowactivate --sync " + w.win, Millis(10000));
        w.windowed = geometry(w.win);
        ASSERT_EQ(w.windowed.w, 731);
        ASSERT_EQ(w.windowed.h, 544);
    }
    std::string waitForWindow(const std::string& errFile) {
        std::string win;
        if (!waitUntil([&] { return slurp(errFile).find("window shown") != std::string::npos; })) return win;
        waitUntil([&] { win = x("xdotool search --onlyvisible --classname valmerio | head -1"); return !win.empty(); });
        return win;
    }
    std::string x(const std::string& cmd, Millis limit = Millis(20000)) { return xserver_->x(cmd, limit); }
    Geometry geometry(const std::string& win) {
        const std::string info = x("xwininfo -id " + win);
        Geometry g;
        std::smatch m;
        if (std::regex_search(info, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+))"))) g.x = std::stoi(m[1]);
        if (std::regex_search(info, m, std::regex(R"(Absolute upper-left Y:\s+(-?\d+))"))) g.y = std::stoi(m[1]);
        if (std::regex_search(info, m, std::regex(R"(Width:\s+(\d+))"))) g.w = std::stoi(m[1]);
        if (std::regex_search(info, m, std::regex(R"(Height:\s+(\d+))"))) g.h = std::stoi(m[1]);
        return g;
    }
    // The whole screen as the X server has it.
    std::optional<vm::Image> screenshot(const std::string& file) {
        x("import -window root " + file);
        std::ifstream in(file, std::ios::binary);
        vm::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        return vm::SdlPictureDecoder().decode(bytes, nullptr);
    }
    // How many pixels of the screen differ from `expected` drawn at (left,
    // top) at `scale` (and, scaled, black all around it), once the screen
    // settles on it; 0 when it does.
    size_t shows(const vm::Frame& expected, const std::string& file, int left, int top, int scale) {
        size_t differ = ~size_t(0);
        waitUntil([&] {
            auto img = screenshot(file);
            if (!img) return false;
            differ = 0;
            for (int y = 0; y < img->height; ++y)
                for (int xx = 0; xx < img->width; ++xx) {
                    const int fx = (xx - left) / scale, fy = (y - top) / scale;
                    const bool inside = xx >= left && y >= top && fx < expected.width && fy < expected.height;
                    if (inside) differ += img->pixels[size_t(y * img->width + xx)] != expected.pixels[size_t(fy * expected.width + fx)];
                    else if (scale > 1) differ += img->pixels[size_t(y * img->width + xx)] != 0;  // black borders
                }
            return differ == 0;
        }, Millis(20000));
        return differ;
    }
    // The picture of the settings screen a first start shows, headless.
    static vm::Frame settingsScreen(const std::string& gameDir) {
        vmtest::Run run(gameDir);
        Player p(run);
        run.start();
        p.until([&] { return p.on(vm::screen::SettingsSpeed); });
        run.advanceBy(500);
        return run.frame();
    }
    // The frame's width above the window, as the window manager says.
    int frameTop(const std::string& win) {
        std::smatch m;
        const std::string s = x("xprop -id " + win + " _NET_FRAME_EXTENTS");
        return std::regex_search(s, m, std::regex(R"(= \d+, \d+, (\d+), \d+)")) ? std::stoi(m[1]) : 0;
    }
    std::unique_ptr<XServer> xserver_;
};

// The buttons drawn in the right part of a window's title bar, counted on
// the screen's pixels: runs of columns of the bar that differ from a plain
// stretch of it (at 70 % of the width, between the caption and the
// buttons), two plain columns apart and wider than the bar's own edge
// lines. A theme's title bar shades from top to bottom, never across, so a
// plain column is the same all along it.
int titleButtons(const vm::Image& img, const Geometry& g, int top) {
    if (top <= 0 || g.y < top || g.x < 0 || g.x + g.w > img.width) return -1;
    auto px = [&](int x, int y) { return img.pixels[size_t(y) * size_t(img.width) + size_t(x)]; };
    auto plain = [&](int x) {
        for (int y = g.y - top; y < g.y; ++y)
            if (px(x, y) != px(g.x + g.w * 7 / 10, y)) return false;
        return true;
    };
    int buttons = 0, runStart = -1;
    const int end = g.x + g.w;
    for (int x = g.x + g.w * 3 / 4; x <= end; ++x) {
        // A run ends at two plain columns in a row, or at the window's edge.
        const bool ends = x == end || (plain(x) && (x + 1 == end || plain(x + 1)));
        if (runStart < 0 && x < end && !plain(x)) runStart = x;
        if (runStart >= 0 && ends) {
            buttons += x - runStart >= 4;
            runStart = -1;
        }
    }
    return buttons;
}

// The frame: a title bar with a close button only, asked for in the
// window's properties and seen in the buttons the window manager draws,
// beside a resizable window's frame on the same screen. Openbox lets hints
// take away resizing and maximising but, by its own rule, never the
// iconify button of a normal window. Its title layout also draws a
// maximise button whenever an iconify button lies between it and the
// caption (as in Debian's "NLIMC"), whatever the window asks; so openbox
// runs here with the buttons in the order "NLMIC", where it shows what the
// window asked for: iconify and close. IceWM honours all of it. The
// caption is typed UTF-8 in both name properties.
struct FrameCase {
    const char* wm;
    bool honoursMinimise;
    std::vector<std::string> wmArgs;  // a configuration file, filled in by the test
    int buttons;                      // drawn right of the caption
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.wm; }
};

class Frames : public WindowManager, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frames, CloseButtonOnlyAndACaptionInUtf8) {
    TempGameDir dir;
    std::vector<std::string> wmArgs = GetParam().wmArgs;
    if (std::string(GetParam().wm) == "openbox") {
        std::ofstream(dir.file("rc.xml"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
               "  <theme><name>Clearlooks</name><titleLayout>NLMIC</titleLayout></theme>\n"
               "</openbox_config>\n";
        wmArgs = {"--config-file", dir.file("rc.xml")};
    }
    ASSERT_NO_FATAL_FAILURE(start(GetParam().wm, "1600x1200x24", wmArgs));
    if (IsSkipped()) return;
    const std::string err = dir.file("stderr.txt");
    Child game = startGame(dir.path(), err);
    const std::string win = waitForWindow(err);
    ASSERT_FALSE(win.empty()) << slurp(err);
    std::string actions;
    ASSERT_TRUE(waitUntil([&] {
        actions = x("xprop -id " + win + " _NET_WM_ALLOWED_ACTIONS");
        return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
    })) << actions;
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
    EXPECT_NE(actions.find("_NET_WM_ACTION_FULLSCREEN"), std::string::npos) << "Alt+Enter must stay possible: " << actions;
    if (GetParam().honoursMinimise) {
        EXPECT_EQ(actions.find("MINIMIZE"), std::string::npos) << actions;
    }
    // Move and close; border, title and its menu.
    EXPECT_NE(x("xprop -id " + win + " _MOTIF_WM_HINTS").find("= 0x3, 0x24, 0x1a"), std::string::npos)
        << x("xprop -id " + win + " _MOTIF_WM_HINTS");
    EXPECT_EQ(x("xprop -id " + win + " WM_NAME"), "WM_NAME(UTF8_STRING) = \"ヴァルメリオ\"");
    EXPECT_EQ(x("xprop -id " + win + " _NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"ヴァルメリオ\"");

    // The drawn title bar, beside that of a window of the same width that
    // may be resized (xmessage), below it.
    if (commandExists("xmessage")) {
        Child other({"xmessage", "-geometry", "731x300+0+700", "resizable"}, {{"DISPLAY=" + xserver_->display()}, "", ""});
        std::string otherWin;
        ASSERT_TRUE(waitUntil([&] {
            otherWin = x("xdotool search --onlyvisible --class xmessage | head -1");
            return !otherWin.empty() && frameTop(otherWin) > 0;
        }));
        const Geometry mine = geometry(win), theirs = geometry(otherWin);
        const int top = frameTop(win), otherTop = frameTop(otherWin);
        int drawn = -1, drawnByOther = -1;
        // Kept to look at: the last screen of this check.
        const std::string shot = std::string(VALMERIO_TEST_OUTPUT_DIR) + "/window-manager/" + GetParam().wm + ".png";
        std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
        // Until the window manager has drawn both frames as they stay.
        waitUntil([&] {
            auto img = screenshot(shot);
            if (!img) return false;
            drawn = titleButtons(*img, mine, top);
            drawnByOther = titleButtons(*img, theirs, otherTop);
            return drawn == GetParam().buttons && drawnByOther > drawn;
        }, Millis(20000));
        EXPECT_EQ(drawn, GetParam().buttons) << "buttons drawn in the game's title bar; see " << shot;
        EXPECT_GT(drawnByOther, drawn) << "a resizable window's frame shows no more buttons; see " << shot;
    }
    game.signal(SIGTERM);
    EXPECT_EQ(game.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Managers, Frames,
                         ::testing::Values(FrameCase{"openbox", false, {}, 2}, FrameCase{"icewm", true, {}, 1}),
                         [](const auto& info) { return std::string(info.param.wm); });

// Alt+Enter under openbox: the picture at the largest whole scale that fits
// (2 on 1600 x 1200), centred on black, then the 731 x 544 window again where
// it was, showing the headless run's pixels both times. Alt alone and the
// chord reach the game as no key: the settings screen is still there.
TEST_F(WindowManager, FullscreenIsSharpAndCentredAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(start("openbox"));
    if (IsSkipped()) return;
    SettingsWindow w;
    ASSERT_NO_FATAL_FAILURE(openSettingsWindow(w));
    auto& [head, real, expected, err, win, game, windowed] = w;

    // Where the game's frame should be on the screen, at what scale.
    auto shows = [&](int left, int top, int scale) { return WindowManager::shows(expected, real.file("screen.png"), left, top, scale); };
    EXPECT_EQ(shows(windowed.x, windowed.y, 1), 0u) << "windowed";

    x("xdotool key alt");  // Alt alone: no key of the game's
    x("xdotool key alt+Return");
    ASSERT_TRUE(waitUntil([&] { const Geometry g = geometry(win); return g.w == 1600 && g.h == 1200; }))
        << "not fullscreen: " << x("xwininfo -id " + win);
    EXPECT_EQ(shows((1600 - 2 * 731) / 2, (1200 - 2 * 544) / 2, 2), 0u) << "fullscreen, scale 2, centred";

    x("xdotool key alt+Return");
    ASSERT_TRUE(waitUntil([&] { return geometry(win) == windowed; })) << "not back: " << x("xwininfo -id " + win);
    EXPECT_EQ(shows(windowed.x, windowed.y, 1), 0u) << "windowed again";

    const std::string trace = slurp(err);
    EXPECT_EQ(trace.find("key down"), std::string::npos) << "the chord reached the game: " << trace;
    EXPECT_EQ(trace.find("key up"), std::string::npos) << trace;
    game.signal(SIGTERM);
    EXPECT_EQ(game.waitExit(), 0);
}

// Alt+Enter taken late, while the window manager hides the window: the
// key that shows the desktop or goes to another one pressed right after
// it, while the game is busy (stopped here, so that it takes the key only
// once the window is hidden). It once went through SDL's own fullscreen,
// which then wrote the window's state where the window manager does not
// look: openbox kept the window fullscreen while the game and SDL took it
// for windowed at the fullscreen size, and from such a state a windowed
// window could be drawn at the fullscreen offset. The window manager keeps
// the state now: the window comes back windowed, its picture where it
// belongs, and Alt+Enter goes on switching both ways.
struct LateCase {
    const char* wm;
    const char* hide;  // the window manager's own keys
    const char* back;
    friend void PrintTo(const LateCase& c, std::ostream* os) { *os << c.wm << " " << c.hide; }
};

class LateToggle : public WindowManager, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateToggle, TheWindowManagerKeepsTheStateAndThePictureFollows) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam().wm));
    if (IsSkipped()) return;
    SettingsWindow w;
    ASSERT_NO_FATAL_FAILURE(openSettingsWindow(w));
    auto& [head, real, expected, err, win, game, windowed] = w;
    const std::string screen = real.file("screen.png");
    auto fullscreen = [&] { const Geometry g = geometry(win); return g.w == 1600 && g.h == 1200; };
    auto toggles = [&] {
        const std::string t = slurp(err);
        size_t n = 0;
        for (size_t at = t.find("fullscreen toggled"); at != std::string::npos; at = t.find("fullscreen toggled", at + 1)) ++n;
        return n;
    };
    auto mapState = [&] {
        std::smatch m;
        const std::string info = x("xwininfo -id " + win);
        return std::regex_search(info, m, std::regex(R"(Map State:\s+(\w+))")) ? m[1].str() : std::string();
    };
    x("xdotool key alt+Return");
    ASSERT_TRUE(waitUntil(fullscreen)) << x("xwininfo -id " + win);
    EXPECT_EQ(shows(expected, screen, (1600 - 2 * 731) / 2, (1200 - 2 * 544) / 2, 2), 0u) << "fullscreen";

    game.signal(SIGSTOP);
    x("xdotool key alt+Return");
    x(std::string("xdotool key ") + GetParam().hide);
    const bool hidden = waitUntil([&] { return mapState() == "IsUnMapped"; });
    game.signal(SIGCONT);
    ASSERT_TRUE(hidden) << GetParam().hide << " did not hide the window";
    ASSERT_TRUE(waitUntil([&] { return toggles() == 2; })) << slurp(err);
    x(std::string("xdotool key ") + GetParam().back);
    ASSERT_TRUE(waitUntil([&] { return mapState() == "IsViewable"; })) << GetParam().back << " did not show the window";
    x("xdotool windowactivate --sync " + win, Millis(10000));
    EXPECT_TRUE(waitUntil([&] { return geometry(win) == windowed; })) << "not back windowed: " << x("xwininfo -id " + win);
    EXPECT_EQ(shows(expected, screen, windowed.x, windowed.y, 1), 0u) << "windowed after the late Alt+Enter";

    x("xdotool key alt+Return");
    EXPECT_TRUE(waitUntil(fullscreen)) << x("xwininfo -id " + win);
    EXPECT_EQ(shows(expected, screen, (1600 - 2 * 731) / 2, (1200 - 2 * 544) / 2, 2), 0u) << "fullscreen again";
    x("xdotool key alt+Return");
    EXPECT_TRUE(waitUntil([&] { return geometry(win) == windowed; })) << x("xwininfo -id " + win);
    EXPECT_EQ(shows(expected, screen, windowed.x, windowed.y, 1), 0u) << "windowed again";
    game.signal(SIGTERM);
    EXPECT_EQ(game.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Managers, LateToggle,
                         ::testing::Values(LateCase{"openbox", "super+d", "super+d"},
                                           LateCase{"openbox", "super+F2", "super+F1"},
                                           LateCase{"icewm", "ctrl+alt+2", "ctrl+alt+1"}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.wm) + "_" + info.param.hide;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A second start says so on stderr, opens nothing, writes nothing, and the
// running window comes to the front over another one.
TEST_F(WindowManager, ASecondStartRaisesTheFirst) {
    ASSERT_NO_FATAL_FAILURE(start("openbox"));
    if (IsSkipped()) return;
    if (!commandExists("xmessage")) GTEST_SKIP() << "xmessage (x11-utils) not installed";
    TempGameDir dir;
    const std::string err = dir.file("stderr.txt");
    Child game = startGame(dir.path(), err);
    const std::string win = waitForWindow(err);
    ASSERT_FALSE(win.empty()) << slurp(err);
    auto active = [&] {
        std::smatch m;
        const std::string s = x("xprop -root _NET_ACTIVE_WINDOW");
        return std::regex_search(s, m, std::regex(R"(0x[0-9a-f]+)")) ? std::stoul(m[0], nullptr, 16) : 0ul;
    };
    Child other({"xmessage", "-geometry", "800x600+0+0", "in front"}, {{"DISPLAY=" + xserver_->display()}, "", ""});
    std::string otherWin;
    ASSERT_TRUE(waitUntil([&] { otherWin = x("xdotool search --onlyvisible --class xmessage | head -1"); return !otherWin.empty(); }));
    x("xdotool windowactivate --sync " + otherWin, Millis(10000));
    ASSERT_TRUE(waitUntil([&] { return active() == std::stoul(otherWin); }));

    const std::string err2 = dir.file("stderr2.txt");
    Child second({VALMERIO_EXE, "--game-dir", dir.path()},
                 {{"DISPLAY=" + xserver_->display(), "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + dir.path(),
                   "ASAN_OPTIONS=detect_leaks=0"},
                  "", err2});
    EXPECT_EQ(second.waitExit(), 0);
    EXPECT_NE(slurp(err2).find("valmerio: the game is already running"), std::string::npos) << slurp(err2);
    EXPECT_NE(slurp(err2).find("its window comes to the front"), std::string::npos) << slurp(err2);
    EXPECT_TRUE(waitUntil([&] { return active() == std::stoul(win); })) << "the running window did not come to the front";
    EXPECT_NE(slurp(err).find("raised by a second start"), std::string::npos);
    EXPECT_EQ(x("xdotool search --onlyvisible --classname valmerio | wc -l"), "1");
    EXPECT_FALSE(dir.exists("D_System"));
    game.signal(SIGTERM);
    EXPECT_EQ(game.waitExit(), 0);
}

}  // namespace
