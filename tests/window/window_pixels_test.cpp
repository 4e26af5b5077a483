// The real window shows exactly the pixels of a headless run: the first
// minutes of a first start, played with real key events under Xvfb and
// compared with the headless frames where the game waits for a key.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "backends/headless/headless.h"
#include "backends/desktop/sdl_picture.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct Moment {
    const char* name;
    std::function<bool(const vm::Game&)> waiting;  // the game waits for a key here
};

bool selecting(const vm::Game& g, int screen) { return g.tickMode == vm::tick::Selecting && g.selectScreen == screen; }
bool inScene(const vm::Game& g, int scene) { return g.tickMode == vm::tick::Scene && g.eventNo == scene; }

}  // namespace

TEST(WindowPixels, RealWindowMatchesHeadlessFrames) {
    if (!vmtest::commandExists("Xvfb") || !vmtest::commandExists("xdotool") || !vmtest::commandExists("import"))
        GTEST_SKIP() << "Xvfb, xdotool or imagemagick missing";
    ASSERT_TRUE(fs::exists(vmtest::builtGameDir() + "/font/word_t")) << "the build made no game folder";
    vmtest::TempGameDir realDir(false), headDir(false);
    vmtest::copyBuiltGame(realDir.path(), true);
    vmtest::copyBuiltGame(headDir.path());

    // Where the game waits, and the key that moves it on (Enter each time).
    const std::vector<Moment> moments = {
        {"settings_speed", [](const vm::Game& g) { return selecting(g, vm::screen::SettingsSpeed); }},
        {"settings_font", [](const vm::Game& g) { return selecting(g, vm::screen::SettingsFont); }},
        {"title", [](const vm::Game& g) { return inScene(g, vm::scene::Title) && g.stepNo == 4; }},
        {"greeting", [](const vm::Game& g) { return inScene(g, vm::scene::Greeting) && g.stepNo == 4; }},
    };

    // Headless first: the frames to expect.
    std::vector<vm::Frame> expected;
    {
        vmtest::Run run(headDir.path());
        run.start();
        for (const Moment& m : moments) {
            for (int i = 0; i < 30000 && !m.waiting(run.game()); ++i) run.advanceBy(10);
            ASSERT_TRUE(m.waiting(run.game())) << m.name;
            run.advanceBy(500);
            expected.push_back(run.frame());
            run.keyDown(vm::vk::Enter);
            run.advanceBy(120);
            run.keyUp(vm::vk::Enter);
        }
        // Read the greeting up to its end caption, then let the fanfare end it
        // by itself: no key can then fall on the main menu when it opens.
        auto atCaption = [&] { return run.game().eventNo == vm::scene::Greeting && run.game().stepNo >= 32; };
        for (int i = 0; i < 60; ++i) {
            for (int t = 0; t < 40 && !atCaption(); ++t) run.advanceBy(10);
            if (atCaption()) break;
            run.keyDown(vm::vk::Enter);
            run.advanceBy(120);
            run.keyUp(vm::vk::Enter);
        }
        for (int i = 0; i < 30000 && !selecting(run.game(), vm::screen::MainMenu); ++i) run.advanceBy(10);
        ASSERT_EQ(run.game().selectScreen, vm::screen::MainMenu);
        run.advanceBy(500);
        expected.push_back(run.frame());
    }

    // The real window, with real key events.
    vmtest::XServer xserver("1024x768x24");
    ASSERT_TRUE(xserver.ok()) << "could not start Xvfb";
    vmtest::Child game({realDir.file("valmerio"), "--game-dir", realDir.path()},
                       {{"DISPLAY=" + xserver.display(), "SDL_AUDIODRIVER=dummy",
                         "ASAN_OPTIONS=detect_leaks=0",  // as in the real-window test
                         "XDG_RUNTIME_DIR=" + realDir.path(), "VALMERIO_TRACE=1"},
                        "", realDir.file("trace.txt")});
    ASSERT_TRUE(vmtest::waitUntil([&] { return vmtest::slurp(realDir.file("trace.txt")).find("window shown") != std::string::npos; }))
        << vmtest::slurp(realDir.file("trace.txt"));
    std::string win;
    ASSERT_TRUE(vmtest::waitUntil([&] { win = xserver.x("xdotool search --onlyvisible --classname valmerio | head -1"); return !win.empty(); }));
    xserver.x("xdotool windowfocus --sync " + win, std::chrono::milliseconds(10000));

    auto traceHas = [&](const std::string& what) {
        return vmtest::slurp(realDir.file("trace.txt")).find(what) != std::string::npos;
    };
    // Held past a tick, as a player's key is.
    auto enter = [&] { xserver.x("xdotool keydown Return; sleep 0.12; xdotool keyup Return"); };

    // Each moment is a wait for a key, so the picture holds there: wait for
    // the trace to say the game is waiting, then capture until the window
    // has presented that frame (a loaded machine may present a little late).
    const char* names[] = {"settings_speed", "settings_font", "title", "greeting", "main_menu"};
    const char* markers[] = {"select screen 12", "select screen 23", "step 2 4", "step 3 4", "select screen 3"};
    vm::SdlPictureDecoder png;
    const std::string shots = std::string(VALMERIO_TEST_OUTPUT_DIR) + "/window_pixels";
    fs::create_directories(shots);
    for (size_t i = 0; i < expected.size(); ++i) {
        const char* name = names[i];
        if (i == 4) {  // read the greeting up to its end caption; the fanfare ends it
            for (int k = 0; k < 60 && !traceHas("step 3 32"); ++k) {
                const size_t before = vmtest::slurp(realDir.file("trace.txt")).size();
                enter();
                // The key's own trace line, then a moment for the message it brings.
                vmtest::waitUntil([&] { return vmtest::slurp(realDir.file("trace.txt")).size() > before; },
                                  std::chrono::milliseconds(5000));
                vmtest::waitUntil([&] { return traceHas("step 3 32"); }, std::chrono::milliseconds(400));
            }
        }
        ASSERT_TRUE(vmtest::waitUntil([&] { return traceHas(markers[i]); })) << "the game never reached " << name;
        // Captured in this run's own folder (runs side by side must not share
        // a file), then kept under the build tree to look at.
        const std::string file = realDir.file(std::string("real_") + name + ".png");
        size_t differ = ~size_t(0);
        vmtest::waitUntil([&] {
            xserver.x("import -window root -crop 731x544+0+0 +repage " + file);
            std::ifstream in(file, std::ios::binary);
            vm::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
            auto img = png.decode(bytes, nullptr);
            if (!img || img->width != 731 || img->height != 544) return false;
            differ = 0;
            for (size_t k = 0; k < img->pixels.size(); ++k) differ += img->pixels[k] != expected[i].pixels[k];
            return differ == 0;
        }, std::chrono::milliseconds(20000));
        const std::string kept = shots + "/real_" + name + ".png";
        std::error_code ec;
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing, ec);
        EXPECT_EQ(differ, 0u) << name << ": " << differ << " pixels differ (capture in " << kept << ")";
        if (i < 4) enter();
    }
}
