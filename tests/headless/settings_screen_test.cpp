// The settings screen of a first run: both pages, both files, scene 1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "formats/sjis.h"
#include "tests/support/fixture.h"
#include "tests/support/trace.h"

using namespace vm;
using vmtest::TempGameDir;

namespace {

// "fontcfg.txt" as the settings screen leaves it: lines 1 to 11 (line 12,
// the copyright line, is the game's own wording and only has to be there).
std::vector<std::u32string> fontFileLines(int fontChoice, int offsetX, int offsetY, const std::u32string& drive) {
    auto number = [](int n) {
        std::u32string s = n < 0 ? U"-" : U" ";
        for (char c : std::to_string(n < 0 ? -n : n)) s.push_back(char32_t(c));
        return s + U" ";
    };
    return {U"「ヴァルメリオ」 第1巻　　文字設定",
            U"フォント種類 0･ザルディオフォント　1･システム（ゴシック） 2･システム(明朝体)",
            number(fontChoice),
            U"オリジナルフォントＸズレ補正 -10～10",
            number(offsetX),
            U"オリジナルフォントＹズレ補正 -10～10",
            number(offsetY),
            U"おまけファイル生成ドライブ名（改行だけも可）",
            drive,
            U"",
            U""};
}

std::string sjis(const std::u32string& text) {
    auto bytes = sjisEncode(text);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or("");
}

// Lines 1..11 byte for byte, then one non-empty line 12, every line ended by CR LF.
void expectFontFile(const std::string& bytes, const std::vector<std::u32string>& lines) {
    std::string want;
    for (const auto& l : lines) want += sjis(l) + "\r\n";
    ASSERT_GE(bytes.size(), want.size());
    EXPECT_EQ(bytes.substr(0, want.size()), want);
    const std::string last = bytes.substr(want.size());
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(last.substr(last.size() - 2), "\r\n");
    EXPECT_EQ(last.find("\r\n"), last.size() - 2);  // exactly one more line
    EXPECT_TRUE(sjisDecode(last).has_value());
}

struct SettingsRig : vmtest::TraceReader<SettingsRig> {
    TempGameDir dir;
    std::unique_ptr<vmtest::Run> run;
    SettingsRig() { dir.writeAllAssets(); }
    Game& g() { return run->game(); }
    void start() {
        run = std::make_unique<vmtest::Run>(dir.path());
        run->start();
    }
    // The highlighted option row: the one whose pixels are mostly bright.
    // Unhighlighted rows are mostly black (text, or red squares for glyphs
    // the table lacks); the inverted row is mostly white (or cyan).
    int highlightedRow() {
        const Surface& panel = g().ConfigrationS;
        int row = -1;
        for (int r = 0; r < 3; ++r) {
            int bright = 0;
            for (int y = 32 * r; y < 32 * r + 32; ++y)
                for (int x = 0; x < panel.width(); ++x) bright += ((panel.pixel(x, y) >> 8) & 0xFF) >= 0x80;
            if (bright * 2 > 32 * panel.width()) {
                if (row != -1) return -2;  // two rows lit
                row = r;
            }
        }
        return row;
    }
    // Up/Down to a row from row 0, one select sound a step.
    void moveTo(int row) {
        for (int i = 0; i < row; ++i) {
            const size_t m = mark();
            run->tap(vk::Down);
            EXPECT_EQ(countSince(m, "sound 1 "), 1);
        }
        ASSERT_EQ(g().settingsCursor, row);
        EXPECT_EQ(highlightedRow(), row);
    }
    // Keys that change nothing on either page: silent, consumed.
    void expectIgnored(const std::vector<int>& keys) {
        const int row = g().settingsCursor, screen = g().selectScreen;
        const size_t m = mark();
        for (int vk : keys) run->tap(vk);
        EXPECT_EQ(g().settingsCursor, row);
        EXPECT_EQ(g().selectScreen, screen);
        EXPECT_EQ(g().keyCode, key::None);
        EXPECT_EQ(highlightedRow(), row);
        EXPECT_EQ(countSince(m, "sound"), 0);
    }
};

}  // namespace

TEST(SettingsScreen, FirstRunAnswersBothPagesWritesBothFilesAndStartsScene1) {
    struct Case {
        int cpuRow, fontRow;
        std::string progressFile;
    };
    const Case cases[] = {
        {0, 0, "  \r\n  \r\n  \r\n"},
        {1, 2, " !\r\n  \r\n  \r\n"},
        {2, 1, " \"\r\n  \r\n  \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cpu row " + std::to_string(c.cpuRow) + " font row " + std::to_string(c.fontRow));
        SettingsRig rig;
        rig.start();
        Game& g = rig.g();
        // Page 1.
        ASSERT_EQ(g.tickMode, tick::Selecting);
        ASSERT_EQ(g.selectScreen, screen::SettingsSpeed);
        EXPECT_EQ(g.settingsPage, 0);
        EXPECT_EQ(g.cpuClass, 0);
        EXPECT_EQ(g.fontChoice, 1);  // the pages are drawn in a system font
        EXPECT_EQ(g.fontst.font, FontFace::Mincho);
        EXPECT_TRUE(g.msgbx.visible);
        EXPECT_TRUE(g.ConfigrationS.visible);
        EXPECT_EQ(rig.highlightedRow(), 0);
        rig.expectIgnored({vk::Up, vk::Left, vk::Right, vk::Shift});
        rig.moveTo(c.cpuRow);
        if (c.cpuRow == 2) rig.expectIgnored({vk::Down});

        size_t m = rig.mark();
        rig.run->tap(vk::Enter);  // page 2 at once, no effect
        EXPECT_EQ(rig.countSince(m, "sound 0 "), 1);
        EXPECT_EQ(rig.countSince(m, "effect"), 0);
        EXPECT_EQ(rig.countSince(m, "write"), 0);
        EXPECT_EQ(g.tickMode, tick::Selecting);
        EXPECT_EQ(g.selectScreen, screen::SettingsFont);
        EXPECT_EQ(g.settingsPage, 1);
        EXPECT_EQ(g.cpuClass, c.cpuRow);
        EXPECT_EQ(g.settingsCursor, 0);
        EXPECT_EQ(rig.highlightedRow(), 0);  // on the bitmap font, though the preset is 1
        EXPECT_EQ(g.fontChoice, 1);
        EXPECT_TRUE(g.msgbx.visible);
        EXPECT_TRUE(g.ConfigrationS.visible);

        // Page 2.
        rig.expectIgnored({vk::Up, vk::Left, vk::Shift});
        rig.moveTo(c.fontRow);
        m = rig.mark();
        rig.run->tap(vk::Enter);
        EXPECT_EQ(rig.countSince(m, "sound 0 "), 1);
        EXPECT_EQ(g.fontChoice, c.fontRow);
        EXPECT_EQ(g.fontst.font, c.fontRow == 1 ? FontFace::Gothic : FontFace::Mincho);
        EXPECT_FALSE(g.msgbx.visible);
        EXPECT_FALSE(g.ConfigrationS.visible);
        EXPECT_EQ(g.tickMode, tick::Scene);
        EXPECT_EQ(g.eventNo, scene::Rights);
        EXPECT_EQ(g.stepNo, 1);
        const int progress = rig.indexOf(0, "write D_System.");
        const int font = rig.indexOf(0, "write fontcfg.txt");
        ASSERT_GE(progress, 0);
        EXPECT_GT(font, progress);
        EXPECT_GT(rig.indexOf(0, "scene 1"), font);
        EXPECT_EQ(rig.dir.read("D_System"), c.progressFile);
        expectFontFile(rig.dir.read("fontcfg.txt"), fontFileLines(c.fontRow, 0, 0, U"A"));
    }
}

// A start-up that read the progress flags and the font file, then found the
// speed class out of range: the answers keep the progress and the drive and
// reset the bitmap-font corrections.
TEST(SettingsScreen, KeepsProgressAndDriveAndResetsTheFontOffsets) {
    SettingsRig rig;
    rig.dir.write("D_System", " %\r\n !\r\n !\r\n");  // speed class 5
    std::string font;
    for (const auto& l : fontFileLines(0, 5, -3, U"E")) font += sjis(l) + "\r\n";
    rig.dir.write("fontcfg.txt", font + "(c)\r\n");
    rig.start();
    Game& g = rig.g();
    ASSERT_EQ(g.selectScreen, screen::SettingsSpeed);
    EXPECT_EQ(g.greetingSeen, 1);
    EXPECT_EQ(g.episodeSeen, 1);
    EXPECT_EQ(g.fontChoice, 1);
    EXPECT_EQ(g.fontOffsetX, 0);
    EXPECT_EQ(g.fontOffsetY, 0);
    EXPECT_EQ(g.bonusDrive, U"E");
    rig.run->tap(vk::Enter);
    rig.run->tap(vk::Enter);
    ASSERT_EQ(g.eventNo, scene::Rights);
    EXPECT_EQ(rig.dir.read("D_System"), "  \r\n !\r\n !\r\n");
    expectFontFile(rig.dir.read("fontcfg.txt"), fontFileLines(0, 0, 0, U"E"));
}
