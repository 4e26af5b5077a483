// What the picture shows in words, for a screen reader beside it: the
// message window's text without its codes, the settings screen's question
// and the row under its cursor, the menu tile or collection cell chosen;
// the driver's count moves only when the words change.
#include <gtest/gtest.h>

#include <filesystem>

#include "backends/headless/headless.h"
#include "formats/utf8.h"
#include "text/text_layout.h"
#include "tests/support/fixture.h"
#include "tests/support/player.h"

namespace vk = vm::vk;
using vmtest::Player;

namespace {

TEST(PlainText, DropsTheCodesAndKeepsTheLines) {
    struct Case {
        std::u32string text, words;
    } cases[] = {
        {U"AＣ5B#C", U"AB\nC"},
        {U"Ｓ0009ガブリエル：#「ようこそ＠", U"ガブリエル：\n「ようこそ”"},
        {U"　A　 Bｃ7", U"A B"},       // leading blanks go, a run of them is one space
        {U"Ｑ#ＶABCDE", U"E"},          // a voice code takes four characters whatever they are
        {U"##", U""},
        {U"ABCDEFGHIJKLMNOPQRSTUVW", U"ABCDEFGHIJKLMNOPQRSTUVW"},  // a wrap is no break
    };
    for (const auto& c : cases) EXPECT_EQ(vm::plainText(c.text, U'”'), c.words) << vm::utf8(c.text);
}

TEST(ShownWords, FollowTheGameFromTheSettingsScreenToTheMenus) {
    ASSERT_TRUE(std::filesystem::exists(vmtest::builtGameDir() + "/font/word_t")) << "the build made no game folder";
    vmtest::TempGameDir dir(false);
    vmtest::copyBuiltGame(dir.path());
    vmtest::Run run(dir.path());
    Player p(run);
    vm::Game& g = run.game();
    vm::Driver& d = run.driver();
    run.start();
    auto words = [&] {
        d.wordsChanges();
        return vm::utf8(d.words());
    };

    ASSERT_TRUE(p.until([&] { return p.on(12); }));
    EXPECT_EQ(words(), "ゲームの前の設定を行います。\nあなたのマシンのCPUの速度に応じて\n↑↓キーで選択肢を選んで\n"
                       "リターンキーを押してください。\n▶ 167MHz～500MHz");
    const uint64_t before = d.wordsChanges();
    EXPECT_EQ(d.wordsChanges(), before) << "the count moved with nothing changed";
    p.press(vk::Down);
    EXPECT_EQ(d.wordsChanges(), before + 1);
    EXPECT_EQ(words().substr(words().rfind('\n') + 1), "▶ 500MHz～1．5GHz");
    p.press(vk::Enter);
    ASSERT_TRUE(p.on(23));
    EXPECT_EQ(words(), "自分のお好みのフォントを↑↓キーで\n選択肢を選んでリターンキーを押してください。\n▶ ザルディオフォント");
    p.press(vk::Enter);
    // The rights and title screens are pictures without words.
    ASSERT_TRUE(p.until([&] { return g.eventNo == 2 && g.stepNo == 4; }));
    EXPECT_EQ(words(), "");
    p.press(vk::Enter);

    // Every message of the greeting, as the scenario table holds it.
    int messages = 0;
    for (int i = 0; i < 200 && !p.mainMenu(); ++i) {
        if (g.tickMode == 4 && g.msgbx.visible && !g.msgbx.words.empty()) {
            const auto& line = run.traceLines();
            for (auto it = line.rbegin(); it != line.rend(); ++it) {
                const auto at = it->find("message ");
                if (at == std::string::npos) continue;
                int column = 0, row = 0;
                ASSERT_EQ(std::sscanf(it->c_str() + at, "message %d %d", &column, &row), 2);
                EXPECT_EQ(words(), vm::utf8(vm::plainText(g.scenarioText[size_t(row)][size_t(column)], g.quoteMark)));
                ++messages;
                break;
            }
        }
        run.tap(vk::Enter);
        run.advanceBy(100);
    }
    ASSERT_TRUE(p.mainMenu());
    EXPECT_GT(messages, 3);
    EXPECT_EQ(words(), "▶ コレクション");
    p.press(vk::Right);
    EXPECT_EQ(words(), "▶ コスプレ版コレクション");
    p.chooseMenuTile(2);
    ASSERT_TRUE(p.until([&] { return p.submenu(); }));
    EXPECT_EQ(words(), "▶ ごあいさつ");
    p.press(vk::Right);
    p.press(vk::Right);
    EXPECT_EQ(words(), "▶ おまけ画像コピー");
    p.press(vk::Shift);
    ASSERT_TRUE(p.until([&] { return p.mainMenu(); }));
    p.chooseMenuTile(0);
    ASSERT_TRUE(p.until([&] { return p.collection(); }));
    EXPECT_EQ(words(), "▶ 1");
    p.press(vk::Down);
    EXPECT_EQ(words(), "▶ " + vm::utf8(vm::plainText(g.thumbnails[1][0]->words, g.quoteMark)));
}

}  // namespace
