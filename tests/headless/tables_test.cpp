// The tables filled once at start-up: sound files, availability of the
// collection's entries, and the empty rest of the scenario text table.
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

using namespace vm;
using vmtest::TempGameDir;

namespace {

// Each test gets its own temporary game folder, run and game, and SetUp fills the tables before
// the test body starts. The members are declared in the order they depend on each other: the run
// needs the folder's path and g refers to the game inside the run, so reordering them would break
// construction.
class Tables : public ::testing::Test {
protected:
    TempGameDir dir;
    vmtest::Run run{dir.path()};
    Game& g = run.game();
    void SetUp() override { g.メインデータ展開(); }
};

TEST_F(Tables, FiveEntriesOfTheCollectionAreAvailable) {
    EXPECT_EQ(g.volumeNo, 1);
    EXPECT_EQ(g.collectionPage, 0);
    int available = 0, comingSoon = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < 100; ++p)
                for (int v = 0; v < 2; ++v) {
                    const int f = g.comingSoonFlags[r][c][p][v];
                    // Only page 0 of the first r opens: view 0 for all three c and view 1 for c 0
                    // and 1, so 3 + 2 = 5 of the 2 * 3 * 100 * 2 = 1200 flags are 0.
                    const bool open = r == 0 && p == 0 && (v == 0 || c < 2);
                    EXPECT_EQ(f, open ? 0 : -1) << r << c << " page " << p << " view " << v;
                    (f == 0 ? available : comingSoon) += 1;
                }
    EXPECT_EQ(available, 5);
    EXPECT_EQ(comingSoon, 1195);
    // the costume version of the third episode is not out yet
    EXPECT_EQ(g.comingSoonFlags[0][2][0][1], -1);
}

TEST_F(Tables, SoundNumbersNameTheirWaveFiles) {
    const std::pair<int, const char*> sounds[] = {
        {0, "Decision.wav"}, {1, "select.wav"}, {2, "Buzzer.wav"}, {3, "footsteps.wav"}, {4, "unlock.wav"},
        {5, "surprise.wav"}, {6, "failrue.wav"}, {7, "prison.wav"}, {8, "lock.wav"}, {9, "scare1.wav"},
        {10, "scare2.wav"}, {11, "scare3.wav"}, {99, "Title.wav"},
    };
    // Fatal on a wrong size, because the loop below indexes up to 99.
    ASSERT_EQ(g.soundFiles.size(), 10000u);
    size_t named = 0;
    for (auto [n, file] : sounds) EXPECT_EQ(g.soundFiles[size_t(n)], file) << n;
    for (const std::string& s : g.soundFiles) named += !s.empty();
    EXPECT_EQ(named, std::size(sounds));  // 12 and everything else stays empty
    ASSERT_EQ(g.voiceFiles.size(), 11u);
    for (const std::string& v : g.voiceFiles) EXPECT_TRUE(v.empty());
}

TEST_F(Tables, OnlyTheThreeColumnsHoldTexts) {
    // The twelve columns without an initializer are 0, so row >= 0 demands that they be empty from
    // the first row on. In column 0, row 63 must hold text and row 64 must not.
    const int filled[15] = {64, 78, 11};
    ASSERT_EQ(g.scenarioText.size(), 301u);
    for (int row = 0; row <= 300; ++row)
        for (int col = 0; col < 15; ++col)
            EXPECT_EQ(g.scenarioText[size_t(row)][size_t(col)].empty(), row >= filled[col])
                << "column " << col << " row " << row;
}

TEST_F(Tables, FillingAgainGivesTheSameTables) {
    const auto texts = g.scenarioText;
    const auto credits = g.creditLines;
    // Spoils one row after the snapshot, so the comparison passes only if the second filling puts
    // row 3 back.
    g.creditLines[3] = U"残り";
    g.メインデータ展開();
    EXPECT_EQ(g.scenarioText, texts);
    EXPECT_EQ(g.creditLines, credits);
}

}  // namespace
