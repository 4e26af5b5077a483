// The window's size without --scale: the largest whole scale whose window
// fits within 80 % of the screen's usable area, as a table and on a real
// 3840 x 2160 screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <regex>
#include <string>

#include "backends/sdl/sdl_window.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

using namespace vmtest;

namespace {

TEST(WindowScale, TheLargestThatFitsFourFifthsOfTheUsableArea) {
    struct Case {
        int width, height, scale;
    } cases[] = {
        {1920, 1080, 1}, {1920, 1050, 1},  // a full HD screen, with and without a panel
        {2560, 1440, 2}, {2560, 1400, 2}, {3840, 2160, 3}, {3840, 2100, 3}, {5120, 2880, 4},
        {1366, 768, 1},  {800, 600, 1},   {0, 0, 1},  // smaller than one window: still the game's own size
        // 2 x 731 = 1462 and 2 x 544 = 1088 are 80 % of 1827.5 and 1360.
        {1828, 1360, 2}, {1827, 1360, 1}, {1828, 1359, 1},
        {7680, 1440, 2},  // the lower of the two directions decides
    };
    for (const Case& c : cases)
        EXPECT_EQ(vm::defaultWindowScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
}

// On a 3840 x 2160 screen the window opens three times larger; --scale
// still says otherwise.
TEST(WindowScale, ARealWindowOnALargeScreen) {
    if (!commandExists("Xvfb") || !commandExists("xdotool") || !commandExists("xwininfo"))
        GTEST_SKIP() << "Xvfb, xdotool or xwininfo not installed";
    XServer xserver("3840x2160x24");
    ASSERT_TRUE(xserver.ok()) << "could not start Xvfb";
    struct Case {
        std::optional<std::string> scale;
        int width, height;
    } cases[] = {{std::nullopt, 3 * 731, 3 * 544}, {"1", 731, 544}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale ? "--scale " + *c.scale : "no --scale");
        TempGameDir dir;
        const std::string err = dir.file("stderr.txt");
        std::vector<std::string> argv{VALMERIO_EXE, "--game-dir", dir.path()};
        if (c.scale) argv.insert(argv.end(), {"--scale", *c.scale});
        Child game(argv, {{"DISPLAY=" + xserver.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy",
                           "XDG_RUNTIME_DIR=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"},
                          "", err});
        std::string win;
        ASSERT_TRUE(waitUntil([&] { return slurp(err).find("window shown") != std::string::npos; })) << slurp(err);
        ASSERT_TRUE(waitUntil([&] {
            win = xserver.x("xdotool search --onlyvisible --classname valmerio | head -1");
            return !win.empty();
        }));
        const std::string info = xserver.x("xwininfo -id " + win);
        std::smatch w, h;
        ASSERT_TRUE(std::regex_search(info, w, std::regex(R"(Width:\s+(\d+))"))) << info;
        ASSERT_TRUE(std::regex_search(info, h, std::regex(R"(Height:\s+(\d+))"))) << info;
        EXPECT_EQ(std::stoi(w[1]), c.width) << info;
        EXPECT_EQ(std::stoi(h[1]), c.height) << info;
        EXPECT_EQ(slurp(err).find("larger than the screen"), std::string::npos) << slurp(err);
        game.signal(SIGTERM);
        EXPECT_EQ(game.waitExit(), 0);
    }
}

}  // namespace
