// The message window: showing a scenario text with its advance mark, and
// showing and hiding the window.
#include <gtest/gtest.h>

#include "tests/support/text_fixture.h"

using namespace vm;

namespace {

constexpr uint32_t kMark = 0xFFCC00;   // the advance mark's square of "charact\button.dsg"
constexpr uint32_t kBeyond = 0x00FF00; // the rest of that picture, never copied

class MessageTest : public vmtest::TextTest {
protected:
    void writeFiles() override {
        Frame button{64, 48, {}};
        button.pixels.assign(64 * 48, kBeyond);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) button.pixels[size_t(y * 64 + x)] = kMark;
        dir.writeImage("charact/button.dsg", button);
    }
    void SetUp() override {
        TextTest::SetUp();
        game->msgbx.hide();
        game->msgbx.clear();
        game->stepNo = 10;
    }
    // The 32 x 32 square at the window's lower right corner is all mark.
    bool markShown() const {
        for (int y = 102; y < 134; ++y)
            for (int x = 676; x < 708; ++x)
                if (game->msgbx.pixel(x, y) != kMark) return false;
        return true;
    }
};

TEST_F(MessageTest, ShowsTheTextOnAFreshWindowAndMovesOneStep) {
    Game& g = *game;
    g.scenarioText[5][0] = U"AＣ5B#C";
    g.msgbx.fillBox(0, 0, 707, 133, Rgb{9, 9, 9});  // left over from before; the window is hidden
    g.msgbx.penMix = PenMix::MaskPen;
    g.Message(0, 5, 0);
    EXPECT_TRUE(g.msgbx.visible);
    EXPECT_EQ(g.stepNo, 11);
    EXPECT_TRUE(host.traced("message 0 5"));
    EXPECT_TRUE(bitmapCell(g.msgbx, 0, 0, entry(U'A'), 7));
    EXPECT_TRUE(bitmapCell(g.msgbx, 32, 0, entry(U'B'), 5));
    EXPECT_TRUE(bitmapCell(g.msgbx, 0, 32, entry(U'C'), 5));  // the colour runs on over the break
    EXPECT_TRUE(emptyCell(g.msgbx, 64, 0));   // cleared, not the old grey
    EXPECT_TRUE(emptyCell(g.msgbx, 640, 96));
    EXPECT_TRUE(markShown());
    EXPECT_EQ(g.msgbx.pixel(675, 133), 0u);   // only the square

    // Each message replaces the one before completely, the window staying shown.
    g.scenarioText[6][2] = U"D";
    g.Message(2, 6, 0);
    EXPECT_EQ(g.stepNo, 12);
    EXPECT_TRUE(host.traced("message 2 6"));
    EXPECT_TRUE(bitmapCell(g.msgbx, 0, 0, entry(U'D'), 7));
    EXPECT_TRUE(emptyCell(g.msgbx, 32, 0));
    EXPECT_TRUE(emptyCell(g.msgbx, 0, 32));
}

TEST_F(MessageTest, MarkIsLeftOutUnlessNoMarkIsZero) {
    Game& g = *game;
    g.scenarioText[1][1] = U"A";
    for (int noMark : {1, 2, -1}) {
        g.Message(1, 1, noMark);
        EXPECT_TRUE(emptyCell(g.msgbx, 676, 102)) << noMark;
        EXPECT_TRUE(bitmapCell(g.msgbx, 0, 0, entry(U'A'), 7));
    }
    EXPECT_EQ(g.stepNo, 13);
}

TEST_F(MessageTest, MarkIsDrawnOverTheLastGlyphOfAFullFourthLine) {
    Game& g = *game;
    g.scenarioText[3][0] = U"###" + std::u32string(22, U'漢');
    g.Message(0, 3, 0);
    EXPECT_TRUE(markShown());
    // The 22nd glyph at (672, 96): its first four columns are still its own.
    Surface& s = g.msgbx;
    const int k = entry(U'漢');
    for (int dy = 0; dy < 32; ++dy)
        for (int dx = 0; dx < 4; ++dx)
            ASSERT_EQ(s.pixel(672 + dx, 96 + dy), vmtest::fontNoise(32 * (k % 16) + dx, 32 * (k / 16) + dy))
                << dx << "," << dy;
    EXPECT_TRUE(bitmapCell(s, 640, 96, k, 7));
}

TEST_F(MessageTest, SoundCodePlaysWhenTheMessageIsDrawn) {
    Game& g = *game;
    g.soundFiles[9] = "scare1.wav";
    g.Soundpl(9);
    const auto direct = waves.plays;
    waves.plays.clear();
    g.scenarioText[7][1] = U"Ｓ0009A";
    g.Message(1, 7, 0);
    EXPECT_EQ(waves.plays, direct);
    EXPECT_TRUE(bitmapCell(g.msgbx, 0, 0, entry(U'A'), 7));
}

TEST_F(MessageTest, AddressOutsideTheTableShowsAnEmptyWindow) {
    Game& g = *game;
    for (auto [col, row] : {std::pair{15, 0}, {-1, 0}, {0, 301}, {0, -1}}) {
        g.msgbx.fillBox(0, 0, 10, 10, Rgb{9, 9, 9});
        g.Message(col, row, 1);
        EXPECT_TRUE(emptyCell(g.msgbx, 0, 0)) << col << "," << row;
    }
    EXPECT_EQ(g.stepNo, 14);
}

TEST_F(MessageTest, ShowAndHideTheWindow) {
    Game& g = *game;
    g.msgbx.fillBox(0, 0, 707, 133, Rgb{9, 9, 9});
    g.メッセージウインドゥ出現();
    EXPECT_TRUE(g.msgbx.visible);
    EXPECT_EQ(g.stepNo, 10);
    EXPECT_EQ(g.msgbx.pixel(300, 60), 0u);

    for (bool shownBefore : {true, false}) {
        g.msgbx.fillBox(0, 0, 707, 133, Rgb{9, 9, 9});
        g.Msgbx4.fillBox(0, 0, 607, 63, Rgb{9, 9, 9});
        g.effectKind = 0;
        const int step = g.stepNo;
        g.メッセージウインドゥ消去();
        EXPECT_FALSE(g.msgbx.visible) << shownBefore;
        EXPECT_EQ(g.stepNo, step + 1);
        EXPECT_EQ(g.effectKind, 2);  // the closing effect starts even on a hidden window
        EXPECT_EQ(g.totalInterval, g.effectInterval[size_t(g.cpuClass)]);
        EXPECT_EQ(g.msgbx.pixel(300, 60), 0u);
        EXPECT_EQ(g.Msgbx4.pixel(300, 60), 0u);
    }

    // Meser alone clears both and moves one step, leaving the window shown.
    g.メッセージウインドゥ出現();
    g.msgbx.fillBox(0, 0, 707, 133, Rgb{9, 9, 9});
    const int step = g.stepNo;
    g.Meser();
    EXPECT_TRUE(g.msgbx.visible);
    EXPECT_EQ(g.stepNo, step + 1);
    EXPECT_EQ(g.msgbx.pixel(707, 133), 0u);
}

TEST_F(MessageTest, AdvanceMarkGoesToTheLowerRightOfAnySlot) {
    Game& g = *game;
    g.ConfigrationS.clear();
    g.シナリオ進行ボタン(22);  // the settings panel, 412 x 96
    Surface& s = g.ConfigrationS;
    EXPECT_EQ(s.pixel(380, 64), kMark);
    EXPECT_EQ(s.pixel(411, 95), kMark);
    EXPECT_EQ(s.pixel(379, 95), 0u);
    EXPECT_EQ(s.pixel(411, 63), 0u);
    g.シナリオ進行ボタン(37);  // no such slot: nothing happens
    g.シナリオ進行ボタン(-1);
}

}  // namespace
