// The scenes on the generated game folder: the greeting with the director's
// portrait and one picture of each episode, each with its message. With
// VALMERIO_SHOTS_DIR set the frames are also written there as PNGs
// (scene_greeting.png, scene_episode1.png, ...).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;
using namespace vm;

namespace {

uint32_t at(const Frame& f, int x, int y) { return f.pixels[size_t(y * f.width + x)] & 0xFFFFFF; }

struct ShotCase {
    const char* name;
    int eventNo, step;  // the frame once the scene waits at this step
    const char* text;   // the message shown
};

}  // namespace

TEST(SceneShots, GreetingAndAPictureOfEachEpisodeWithTheirMessages) {
    if (!fs::exists(vmtest::builtGameDir() + "/font/word_t")) GTEST_SKIP() << "the build made no game folder";
    vmtest::TempGameDir dir(false);
    vmtest::copyBuiltGame(dir.path());
    const char* shots = std::getenv("VALMERIO_SHOTS_DIR");
    const ShotCase cases[] = {{"greeting", 3, 4, "message 0 0"},
                              {"episode1", 7, 3, "message 1 0"},
                              {"episode2", 9, 8, "message 1 23"},
                              {"episode3", 11, 110, "message 1 65"}};
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::Run run(dir.path());
        Game& g = run.game();
        run.start();
        g.総合(tick::Nothing);
        g.msgbx.hide();
        g.ConfigrationS.hide();
        g.evttr(c.eventNo);
        for (int i = 0; i < 400 && g.stepNo != c.step; ++i) {
            run.tap(vm::vk::Enter);
            run.advanceBy(20);
        }
        ASSERT_EQ(g.stepNo, c.step);
        run.advanceBy(200);  // waiting
        ASSERT_EQ(g.stepNo, c.step);
        EXPECT_TRUE(run.traced(c.text));
        EXPECT_TRUE(g.msgbx.visible);
        const Frame f = run.frame();
        if (shots) run.shot(std::string(shots) + "/scene_" + c.name + ".png");

        // A picture above the message window, text and the advance mark in it.
        int lit = 0;
        for (int y = 10; y < 390; y += 7)
            for (int x = 10; x < 730; x += 7) lit += at(f, x, y) != 0;
        EXPECT_GT(lit, 1000);
        int inked = 0;
        for (int y = 400; y < 500; ++y)
            for (int x = 12; x < 680; ++x) inked += at(f, x, y) != at(f, 700, 420);
        EXPECT_GT(inked, 200);
        if (c.eventNo == scene::Greeting) {
            // The portrait stands on the bottom edge, centred: it changes the
            // middle of the picture and leaves the edges as the background.
            int changed = 0, edge = 0;
            for (int y = 100; y < 390; y += 5) {
                for (int x = 300; x < 436; x += 5) changed += at(f, x, y) != (g.buffer2.pixel(x, y) & 0xFFFFFF);
                edge += at(f, 4, y) != (g.buffer2.pixel(4, y) & 0xFFFFFF);
            }
            EXPECT_GT(changed, 100);
            EXPECT_EQ(edge, 0);
        }
    }
}
