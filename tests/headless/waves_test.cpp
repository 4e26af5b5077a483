// Wave sounds by number on the headless player, which records what it is
// handed ("wave play" with the file's bytes, "wave missing" without).
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/smf_writer.h"

using namespace vm;
using namespace vmtest;

namespace {

std::vector<std::string> waveLines(const HeadlessRun& run) {
    std::vector<std::string> out;
    for (const std::string& l : run.traceLines()) {
        const std::string text = l.substr(l.find(' ') + 1);
        if (text.rfind("wave ", 0) == 0) out.push_back(text);
    }
    return out;
}

class Waves : public ::testing::Test {
protected:
    Waves() : run(dir.path()), g(run.game()) {
        const char* names[] = {"Decision.wav", "select.wav", "Buzzer.wav", "footsteps.wav", "unlock.wav", "surprise.wav"};
        for (int i = 0; i < 6; ++i) {
            g.soundFiles[size_t(i)] = names[i];
            dir.writeWave(std::string("se/") + names[i]);
        }
        g.soundFiles[99] = "Title.wav";  // listed, but the file is not there
    }
    TempGameDir dir{false};
    vmtest::Run run;
    Game& g;
};

}  // namespace

TEST_F(Waves, NumbersBecomeFilesInTheSoundFolder) {
    g.Soundpl(5);
    g.Soundpl(12);    // empty entry: the folder name alone, no file
    g.Soundpl(99);    // listed but missing
    g.voicepl(3);     // no voice is listed in this volume
    g.voiceFiles[2] = "hello.wav";
    dir.writeWave("voice/hello.wav");
    g.voicepl(2);
    const std::vector<std::string> want = {"wave play se\\surprise.wav", "wave missing se\\", "wave missing se\\Title.wav",
                                           "wave missing voice\\", "wave play voice\\hello.wav"};
    EXPECT_EQ(waveLines(run), want);
    EXPECT_TRUE(run.traced("sound 5 se\\surprise.wav"));
    EXPECT_TRUE(run.traced("sound 12 se\\"));
}

TEST_F(Waves, ASecondSoundReplacesTheFirstAndStopIsHarmless) {
    g.Soundst();  // nothing sounds yet
    g.Soundpl(0);
    g.Soundpl(1);  // in the same tick: the player is told to play select after Decision
    g.Soundst();
    g.Soundst();
    const std::vector<std::string> want = {"wave stop", "wave play se\\Decision.wav", "wave play se\\select.wav",
                                           "wave stop", "wave stop"};
    EXPECT_EQ(waveLines(run), want);
}

TEST_F(Waves, NumbersOutsideTheTablesAreIgnored) {
    for (int n : {-1, 10000, 1 << 30}) g.Soundpl(n);
    for (int n : {-1, 11}) g.voicepl(n);
    EXPECT_TRUE(waveLines(run).empty());
    EXPECT_TRUE(run.traced("sound 10000 ignored"));
}

TEST_F(Waves, MusicGoesOnUnderWaveSounds) {
    dir.write("midi/menu.dsm", makeSmf({{0, 2000, 60}}));
    g.Midiplay("midi\\menu.dsm", 1);
    run.advanceTo(100);
    g.Soundpl(2);
    g.Soundst();
    run.advanceTo(500);
    EXPECT_EQ(g.musicPlaying, -1);
    EXPECT_FALSE(run.traced("music device stop"));
}
