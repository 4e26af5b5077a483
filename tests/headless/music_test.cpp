// Background music on the headless device: tunes end after their real
// length on the virtual clock, the watch timer fires every 10 ms.
#include <gtest/gtest.h>

#include <algorithm>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/smf_writer.h"

using namespace vm;
using namespace vmtest;

namespace {

// Trace lines are "TIME text".
struct Line {
    uint64_t at;
    std::string text;
};
std::vector<Line> lines(const HeadlessRun& run, const std::string& prefix) {
    std::vector<Line> out;
    for (const std::string& l : run.traceLines()) {
        const size_t sp = l.find(' ');
        const std::string text = l.substr(sp + 1);
        if (text.rfind(prefix, 0) == 0) out.push_back({std::stoull(l.substr(0, sp)), text});
    }
    return out;
}

class Music : public ::testing::Test {
protected:
    Music() : run(dir.path()), g(run.game()) {
        dir.write("midi/a.dsm", makeSmf({{0, 300, 60}, {300, 200, 64}}));  // 500 ms
        dir.write("midi/b.dsm", makeSmf({{0, 1000, 67}}));                 // 1000 ms
        dir.write("midi/broken.dsm", "RIFF....this is no tune");
    }
    TempGameDir dir{false};
    vmtest::Run run;
    Game& g;
};

}  // namespace

TEST_F(Music, StartWhilePlayingIsIgnored) {
    g.Midiplay("midi\\a.dsm", 1);
    ASSERT_EQ(g.musicPlaying, -1);
    g.Midiplay("midi\\b.dsm", 0);
    g.Midiplay("midi\\missing.dsm", 0);  // not even read while a tune plays
    EXPECT_EQ(g.currentTune, "midi\\a.dsm");
    EXPECT_EQ(g.musicLoop, 1);
    EXPECT_EQ(lines(run, "tune open").size(), 1u);
    EXPECT_EQ(lines(run, "music device open").size(), 1u);
    // and the first tune keeps looping with its own length and flag
    run.advanceTo(1200);
    const auto restarts = lines(run, "tune restart midi\\a.dsm");
    EXPECT_EQ(restarts.size(), 2u);
}

TEST_F(Music, EndOfATuneByLoopFlag) {
    struct Case {
        int loop;
        bool restarts;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        TempGameDir d(false);
        d.write("midi/a.dsm", makeSmf({{0, 300, 60}, {300, 200, 64}}));
        vmtest::Run r(d.path());
        Game& game = r.game();
        r.advanceTo(35);  // the tune starts between two watch ticks
        game.Midiplay("midi\\a.dsm", c.loop);
        EXPECT_EQ(game.musicLoop, c.restarts ? 1 : 0) << c.loop;
        EXPECT_EQ(game.musicPlaying, -1) << c.loop;
        r.advanceTo(35 + 499);
        EXPECT_EQ(game.musicPlaying, -1) << "still playing just before its end, loop " << c.loop;
        r.advanceTo(35 + 1600);
        if (c.restarts) {
            // Each run restarts within one watch tick of its end, from the start.
            const auto restarts = lines(r, "tune restart");
            ASSERT_EQ(restarts.size(), 3u);
            uint64_t runStart = 35;
            for (const Line& l : restarts) {
                EXPECT_GE(l.at, runStart + 500);
                EXPECT_LT(l.at, runStart + 500 + 10);
                runStart = l.at;
            }
            EXPECT_EQ(game.musicPlaying, -1);
            EXPECT_EQ(lines(r, "music device seek start").size(), 3u);
            EXPECT_TRUE(lines(r, "tune end").empty());
        } else {
            const auto ends = lines(r, "tune end midi\\a.dsm");
            ASSERT_EQ(ends.size(), 1u) << c.loop;
            EXPECT_GE(ends[0].at, 35u + 500);
            EXPECT_LT(ends[0].at, 35u + 500 + 10);
            EXPECT_EQ(game.musicPlaying, 0);
            EXPECT_EQ(game.currentTune, "");
            EXPECT_EQ(lines(r, "music device close").size(), 1u);
            EXPECT_TRUE(lines(r, "tune restart").empty());
            // A new tune can start once the fanfare is over.
            game.Midiplay("midi\\a.dsm", 1);
            EXPECT_EQ(game.musicPlaying, -1);
        }
    }
}

TEST_F(Music, ATuneTheDeviceCannotOpenLeavesSilence) {
    g.Midiplay("midi\\broken.dsm", 0);
    EXPECT_EQ(g.musicPlaying, 0);  // a scene waiting for its end goes on at once
    EXPECT_EQ(g.currentTune, "");
    EXPECT_EQ(lines(run, "tune open failed midi\\broken.dsm").size(), 1u);
    EXPECT_TRUE(lines(run, "music device play").empty());
    g.midistop();  // nothing to stop
    EXPECT_TRUE(lines(run, "tune stop").empty());
    run.advanceTo(100);
    g.Midiplay("midi\\b.dsm", 1);  // the next start is not blocked
    EXPECT_EQ(g.musicPlaying, -1);
    EXPECT_EQ(g.currentTune, "midi\\b.dsm");
}

TEST_F(Music, AMissingTuneEndsTheGameNamingTheFile) {
    try {
        g.Midiplay("midi\\nowhere.dsm", 1);
        FAIL() << "no failure";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("midi\\nowhere.dsm"), std::string::npos) << e.what();
    }
    EXPECT_EQ(g.musicPlaying, 0);
}

TEST_F(Music, StopTwiceAndStopAtShutdown) {
    g.Midiplay("midi\\b.dsm", 1);
    run.advanceTo(200);
    g.midistop();
    EXPECT_EQ(g.musicPlaying, 0);
    g.midistop();  // the second call does nothing
    EXPECT_EQ(lines(run, "tune stop midi\\b.dsm").size(), 1u);
    EXPECT_EQ(lines(run, "music device stop").size(), 1u);
    EXPECT_EQ(lines(run, "music device close").size(), 1u);
    // A changed tune starts from its own beginning.
    g.Midiplay("midi\\a.dsm", 0);
    EXPECT_EQ(g.currentTune, "midi\\a.dsm");
    run.advanceTo(200 + 510);
    EXPECT_EQ(g.musicPlaying, 0);

    g.Midiplay("midi\\b.dsm", 1);
    g.shutdown();  // closing the window stops the music first
    EXPECT_EQ(g.musicPlaying, 0);
    EXPECT_EQ(lines(run, "tune stop midi\\b.dsm").size(), 2u);
}

TEST_F(Music, WatchTickWithoutATuneLeavesTheDeviceAlone) {
    run.advanceTo(500);
    EXPECT_TRUE(lines(run, "music device").empty());
    EXPECT_TRUE(lines(run, "tune").empty());
}
