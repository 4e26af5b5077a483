// The settings and progress files: the Shift-JIS codec they go through, the
// two-character number code of "D_System.", the layout of "fontcfg.txt",
// the start-up read with its fallback, and writes that never lose the old
// file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>

#include "backends/headless/headless.h"
#include "platform/null_devices.h"
#include "formats/sjis.h"
#include "formats/utf8.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace {

using vm::FileError;
using vm::FontFace;

std::string fromHex(const std::string& hex) {
    std::string out;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte) out.push_back(char(std::stoi(byte, nullptr, 16)));
    return out;
}

// "fontcfg.txt" for volume 1, fontChoice 2, offsets -3 and 7, drive "D",
// as Shift-JIS bytes, one line per entry (each ends with CR LF on disk).
const std::vector<std::string> kFontcfgHex = {
    // 「ヴァルメリオ」 第1巻　　文字設定
    "81 75 83 94 83 40 83 8B 83 81 83 8A 83 49 81 76 20 91 E6 31 8A AA 81 40 81 40 95 B6 8E 9A 90 DD 92 E8",
    // フォント種類 0･ザルディオフォント　1･システム（ゴシック） 2･システム(明朝体)
    "83 74 83 48 83 93 83 67 8E ED 97 DE 20 30 A5 83 55 83 8B 83 66 83 42 83 49 83 74 83 48 83 93 83 67 81 40 31 A5 "
    "83 56 83 58 83 65 83 80 81 69 83 53 83 56 83 62 83 4E 81 6A 20 32 A5 83 56 83 58 83 65 83 80 28 96 BE 92 A9 91 CC 29",
    "20 32 20",  // " 2 "
    // オリジナルフォントＸズレ補正 -10～10
    "83 49 83 8A 83 57 83 69 83 8B 83 74 83 48 83 93 83 67 82 77 83 59 83 8C 95 E2 90 B3 20 2D 31 30 81 60 31 30",
    "2D 33 20",  // "-3 "
    // オリジナルフォントＹズレ補正 -10～10
    "83 49 83 8A 83 57 83 69 83 8B 83 74 83 48 83 93 83 67 82 78 83 59 83 8C 95 E2 90 B3 20 2D 31 30 81 60 31 30",
    "20 37 20",  // " 7 "
    // おまけファイル生成ドライブ名（改行だけも可）
    "82 A8 82 DC 82 AF 83 74 83 40 83 43 83 8B 90 B6 90 AC 83 68 83 89 83 43 83 75 96 BC 81 69 89 FC 8D 73 82 BE 82 AF "
    "82 E0 89 C2 81 6A",
    "44",  // "D"
    "",
    "",
    // (C) 2026 ヴァルメリオ制作チーム
    "28 43 29 20 32 30 32 36 20 83 94 83 40 83 8B 83 81 83 8A 83 49 90 A7 8D EC 83 60 81 5B 83 80",
};

std::vector<std::string> fontcfgLines() {
    std::vector<std::string> lines;
    for (const auto& h : kFontcfgHex) lines.push_back(fromHex(h));
    return lines;
}

std::string joinCrLf(const std::vector<std::string>& lines, size_t count = SIZE_MAX) {
    std::string out;
    for (size_t i = 0; i < lines.size() && i < count; ++i) out += lines[i] + "\r\n";
    return out;
}

// ---- codec ----

TEST(SjisCodec, RoundTripsTheGamesTexts) {
    const std::u32string text = vm::utf32("「ヴァルメリオ」 第1巻　　ｱｲ･～－＠\\~ABC\u201D");
    const auto bytes = vm::sjisEncode(text);
    ASSERT_TRUE(bytes);
    // The full-width tilde and minus, and the half-width katakana, take
    // their code page 932 codes (not the JIS wave dash).
    EXPECT_NE(bytes->find(fromHex("81 60")), std::string::npos);  // ～
    EXPECT_NE(bytes->find(fromHex("81 7C")), std::string::npos);  // －
    EXPECT_NE(bytes->find(fromHex("B1 B2 A5")), std::string::npos);  // ｱｲ･
    EXPECT_NE(bytes->find(fromHex("81 68")), std::string::npos);  // ”
    const auto back = vm::sjisDecode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
}

TEST(SjisCodec, SingleBytesOutsideTheUsualTableRoundTrip) {
    // Code 128 is what the largest two-character number holds.
    const std::string bytes = fromHex("80 A0 FD FE FF 20");
    const auto text = vm::sjisDecode(bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, (std::u32string{U'\u0080', U'\uF8F0', U'\uF8F1', U'\uF8F2', U'\uF8F3', U' '}));
    EXPECT_EQ(vm::sjisEncode(*text), bytes);
    // 0x80 as the trail byte of a double-byte character is not a single byte.
    EXPECT_EQ(vm::sjisDecode(fromHex("83 80")), std::u32string(U"ム"));
}

TEST(SjisCodec, InvalidInputFailsInsteadOfBeingDropped) {
    for (const char* hex : {"82", "41 82", "81 20", "85 40", "EB 40"})
        EXPECT_FALSE(vm::sjisDecode(fromHex(hex))) << hex;
    EXPECT_FALSE(vm::sjisEncode(U"A\U0001F600"));
    EXPECT_FALSE(vm::sjisEncode(U"\u00E9"));
    EXPECT_EQ(vm::sjisDecode(""), std::u32string());
}

TEST(SjisCodec, DecimalReadingIsForgiving) {
    struct Case { const char32_t* text; double value; } cases[] = {
        {U" 1 ", 1}, {U"-3 ", -3}, {U"  12abc", 12}, {U"1 2", 12}, {U"- 5", -5}, {U"1.75", 1.75},
        {U"-0.5", -0.5}, {U"2e1", 20}, {U"2e", 2}, {U"abc", 0}, {U"", 0}, {U"+7", 7}, {U".5", 0.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(vm::readDecimal(c.text), c.value) << vm::utf8(c.text);
}

// The value is the double nearest to the decimal, ties to even; beyond the
// largest double it is infinite, below the smallest denormal 0.
TEST(SjisCodec, DecimalReadingRoundsToTheNearestDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::u32string zeros(400, U'0');
    struct Case { std::u32string text; double value; } cases[] = {
        {U"0.1", 0.1},
        {U"9007199254740993", 9007199254740992.0},  // halfway: to the even neighbour
        {U"9007199254740993.000001", 9007199254740994.0},
        {U"12345678901234567890123", 1.2345678901234568e22},
        {U"1 e 2", 100},
        {U"1d3", 1000},
        {U"1.7976931348623158e308", std::numeric_limits<double>::max()},
        {U"1.7976931348623159e308", inf},
        {U"1e400", inf},
        {U"-1e400", -inf},
        {U"1" + zeros, inf},
        {U"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {U"1e-400", 0},
        {U"0." + zeros + U"1", 0},
        {U"0." + zeros + U"1e400", 1e-1},
    };
    for (const auto& c : cases) EXPECT_EQ(vm::readDecimal(c.text), c.value) << vm::utf8(c.text);
}

// A program locale whose decimal point is a comma changes nothing.
TEST(SjisCodec, DecimalReadingIgnoresTheLocale) {
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const double half = vm::readDecimal(U"0.5"), comma = vm::readDecimal(U"0,5");
    std::locale::global(before);
    EXPECT_EQ(half, 0.5);
    EXPECT_EQ(comma, 0.0);
}

TEST(SjisCodec, ReaderSplitsItemsOnCommasAndLineEnds) {
    vm::SjisTextReader in("  a, b\r\n\r\nc\nd");
    EXPECT_EQ(in.item(), std::u32string(U"a"));
    EXPECT_EQ(in.item(), std::u32string(U"b"));
    EXPECT_EQ(in.item(), std::u32string());  // blank line
    EXPECT_EQ(in.item(), std::u32string(U"c"));
    EXPECT_EQ(in.line(), std::u32string(U"d"));
    EXPECT_FALSE(in.item());
    EXPECT_STREQ(in.error(), "end of file");
}

// ---- the two-character number code ----

class SettingsFiles : public ::testing::Test {
protected:
    vmtest::TempGameDir dir;
    vmtest::Run run{dir.path()};
    vm::Game& g = run.game();
};

// The game folder's files are the progress and font files and nothing else
// (no temporary file beside them).
bool holdsOnlyTheTwoFiles(const vmtest::TempGameDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names == std::vector<std::string>{"D_System", "fontcfg.txt"};
}

std::vector<int> codes(const std::u32string& s) {
    std::vector<int> out;
    for (char32_t c : s) {
        auto b = vm::sjisEncode(std::u32string(1, c));
        out.push_back(b && b->size() == 1 ? int(uint8_t((*b)[0])) : -1);
    }
    return out;
}

TEST_F(SettingsFiles, TwoCharacterCodeEncodesAndDecodes) {
    struct Case { int v, first, second; } cases[] = {
        {0, 32, 32}, {1, 32, 33}, {2, 32, 34}, {96, 32, 128}, {97, 33, 32}, {98, 33, 33}, {97 * 97 - 1, 128, 128},
    };
    for (const auto& c : cases) {
        const std::u32string s = g.数値TOデータ(c.v);
        EXPECT_EQ(codes(s), (std::vector<int>{c.first, c.second})) << c.v;
        int back = -999;
        ASSERT_TRUE(g.データTO数値(s, back)) << c.v;
        EXPECT_EQ(back, c.v);
    }
}

TEST_F(SettingsFiles, DecodeLooksAtFirstAndLastCharacterInSixteenBits) {
    struct Case { const char32_t* line; bool ok; int value; } cases[] = {
        {U"", true, 0},                 // empty: both parts 0
        {U"!", true, 97 + 1},          // one character is both parts
        {U" x!", true, 1},             // the middle is never looked at
        {U"\u007F\u007F", true, 95 * 97 + 95},
        {U" \u001F", true, -1},        // a control character below the blank
        {U"あ", false, 0},             // double-byte first character: the product overflows
        {U"あ ", false, 0},
        {U" あ", true, int(int16_t(0x82A0)) - 32},  // as the last character it only subtracts
        {U"\tあ", false, 0},           // ... but a negative high part then overflows the sum
    };
    for (const auto& c : cases) {
        int v = -999;
        EXPECT_EQ(g.データTO数値(c.line, v), c.ok) << vm::utf8(c.line);
        if (c.ok) {
            EXPECT_EQ(v, c.value) << vm::utf8(c.line);
        }
    }
}

TEST_F(SettingsFiles, DecimalDigitsDropTheSignCharacter) {
    g.数字変換(1);
    EXPECT_EQ(g.numberText, U"1");
    g.数字変換(18);
    EXPECT_EQ(g.numberText, U"18");
    g.数字変換(0);
    EXPECT_EQ(g.numberText, U"0");
}

// ---- "D_System." ----

TEST_F(SettingsFiles, ProgressFileLayoutAndReadBack) {
    g.cpuClass = 2;
    g.greetingSeen = 1;
    g.episodeSeen = 0;
    g.設定ファイル書き込み();
    EXPECT_EQ(dir.read("D_System"), " \"\r\n !\r\n  \r\n");  // no trailing dot on disk
    EXPECT_TRUE(run.traced("write D_System."));
    g.cpuClass = g.greetingSeen = g.episodeSeen = 7;
    ASSERT_TRUE(g.readProgressFile());
    EXPECT_EQ(g.cpuClass, 2);
    EXPECT_EQ(g.greetingSeen, 1);
    EXPECT_EQ(g.episodeSeen, 0);
}

TEST_F(SettingsFiles, ProgressFileFailuresKeepWhatWasRead) {
    struct Case { const char* bytes; bool ok; int cpu, greeting, episode; } cases[] = {
        {" \"\r\n !\r\n !", true, 2, 1, 1},          // last line without its line end
        {"  \r\n\r\n !\r\n", true, 0, 0, 1},          // an empty line is 0
        {" \"\r\n !\r\n", false, 2, 1, 0},            // two lines: the flags read so far stay
        {"", false, 9, 0, 0},
        {" \"\r\n\x82\xA0 \r\n !\r\n", false, 2, 0, 0},  // double-byte first character
        {" \"\r\n \x82\r\n !\r\n", false, 2, 0, 0},     // not Shift-JIS
    };
    for (const auto& c : cases) {
        dir.write("D_System", c.bytes);
        g.cpuClass = 9;
        g.greetingSeen = g.episodeSeen = 5;
        EXPECT_EQ(g.readProgressFile(), c.ok) << c.bytes;
        if (c.cpu != 9) {
            EXPECT_EQ(g.cpuClass, c.cpu) << c.bytes;
        }
        EXPECT_EQ(g.greetingSeen, c.greeting) << c.bytes;
        EXPECT_EQ(g.episodeSeen, c.episode) << c.bytes;
    }
    std::filesystem::remove(dir.file("D_System"));
    EXPECT_FALSE(g.readProgressFile());
}

// ---- "fontcfg.txt" ----

TEST_F(SettingsFiles, FontSettingsWriteTheLayoutByteForByteAndReadBack) {
    g.volumeNo = 1;
    g.fontChoice = 2;
    g.fontOffsetX = -3;
    g.fontOffsetY = 7;
    g.bonusDrive = U"D";
    g.fontst.font = FontFace::Mincho;
    g.フォント設定書き込み();
    const std::string expected = joinCrLf(fontcfgLines());
    EXPECT_EQ(dir.read("fontcfg.txt"), expected);
    EXPECT_EQ(g.fontst.font, FontFace::Mincho);  // only choice 1 switches the face
    EXPECT_TRUE(run.traced("write fontcfg.txt"));

    g.fontChoice = g.fontOffsetX = g.fontOffsetY = 0;
    g.bonusDrive = U"A";
    ASSERT_TRUE(g.フォント設定読み込み());
    EXPECT_EQ(g.fontChoice, 2);
    EXPECT_EQ(g.fontOffsetX, -3);
    EXPECT_EQ(g.fontOffsetY, 7);
    EXPECT_EQ(g.bonusDrive, U"D");
    g.フォント設定書き込み();
    EXPECT_EQ(dir.read("fontcfg.txt"), expected);
}

TEST_F(SettingsFiles, WritingFontChoiceOneGivesTheGlyphCellTheGothicFace) {
    g.volumeNo = 1;
    g.fontChoice = 1;
    g.fontst.font = FontFace::Mincho;
    g.フォント設定書き込み();
    EXPECT_EQ(g.fontst.font, FontFace::Gothic);
    const auto lines = fontcfgLines();
    EXPECT_EQ(dir.read("fontcfg.txt").substr(0, lines[0].size() + 2), lines[0] + "\r\n");  // 第1巻
}

TEST_F(SettingsFiles, FontSettingsReadingRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> lines;  // 0-based line number -> replacement bytes
        size_t lineCount;
        bool ok;
        int choice, x, y;
        std::u32string drive;
        FontFace face;
    } cases[] = {
        {"as written", {}, 12, true, 2, -3, 7, U"D", FontFace::Mincho},
        {"offset 15 becomes 0", {{4, " 15 "}}, 12, true, 2, 0, 7, U"D", FontFace::Mincho},
        {"offset -10 stays", {{4, "-10 "}, {6, " 10 "}}, 12, true, 2, -10, 10, U"D", FontFace::Mincho},
        {"offset -11 becomes 0", {{6, "-11"}}, 12, true, 2, -3, 0, U"D", FontFace::Mincho},
        {"choice 1 switches the face", {{2, " 1 "}}, 12, true, 1, -3, 7, U"D", FontFace::Gothic},
        {"fractions are floored", {{2, "1.9"}, {4, "-2.5"}}, 12, true, 1, -3, 7, U"D", FontFace::Gothic},
        {"choice 5 becomes the gothic face", {{2, " 5 "}}, 12, true, 1, -3, 7, U"D", FontFace::Gothic},
        {"no number reads 0", {{2, "x"}, {4, ""}}, 12, true, 0, 0, 7, U"D", FontFace::Mincho},
        {"empty drive", {{8, ""}}, 12, true, 2, -3, 7, U"", FontFace::Mincho},
        {"leading blanks dropped", {{8, "   E:"}}, 12, true, 2, -3, 7, U"E:", FontFace::Mincho},
        {"nine lines are enough", {}, 9, true, 2, -3, 7, U"D", FontFace::Mincho},
        {"eight lines fail", {}, 8, false, 2, -3, 7, U"A", FontFace::Mincho},
        {"four lines fail", {{2, " 1 "}}, 4, false, 1, 0, 0, U"A", FontFace::Gothic},
        // " 2, 9" is two items: every later item comes one line early, and
        // the drive label ends up as the drive.
        {"a comma shifts the items", {{2, " 2, 9"}}, 12, true, 2, 0, 0, U"おまけファイル生成ドライブ名（改行だけも可）",
         FontFace::Mincho},
        {"not Shift-JIS", {{8, "\x82"}}, 12, false, 2, -3, 7, U"A", FontFace::Mincho},
        {"too large a number", {{4, "99999999999"}}, 12, false, 2, 0, 0, U"A", FontFace::Mincho},
    };
    for (const auto& c : cases) {
        auto lines = fontcfgLines();
        for (const auto& [n, text] : c.lines) lines[size_t(n)] = text;
        dir.write("fontcfg.txt", joinCrLf(lines, c.lineCount));
        g.fontChoice = g.fontOffsetX = g.fontOffsetY = 0;
        g.bonusDrive = U"A";
        g.fontst.font = FontFace::Mincho;
        EXPECT_EQ(g.フォント設定読み込み(), c.ok) << c.what;
        EXPECT_EQ(g.fontChoice, c.choice) << c.what;
        EXPECT_EQ(g.fontOffsetX, c.x) << c.what;
        EXPECT_EQ(g.fontOffsetY, c.y) << c.what;
        EXPECT_EQ(g.bonusDrive, c.drive) << c.what;
        EXPECT_EQ(g.fontst.font, c.face) << c.what;
    }
}

// A value out of its range is replaced by its default (the font by the
// system's gothic face, the settings screen's own choice; a correction by
// none), each with a line saying so; a value inside its range, without one.
TEST_F(SettingsFiles, AValueOutOfItsRangeIsReplacedWithALine) {
    const std::string file = "\"fontcfg.txt\" (" + dir.file("fontcfg.txt") + "), ";
    const struct {
        int line;  // 0-based
        const char* text;
        int choice, x, y;
        const char* says;  // empty: nothing said
    } cases[] = {
        {2, " 9 ", 1, -3, 7, "line 3: font 9 is not 0, 1 or 2; the game uses 1 (the system's gothic face)"},
        {2, "-1 ", 1, -3, 7, "line 3: font -1 is not 0, 1 or 2; the game uses 1 (the system's gothic face)"},
        {2, " 1000 ", 1, -3, 7, "line 3: font 1000 is not 0, 1 or 2; the game uses 1 (the system's gothic face)"},
        {2, " 0 ", 0, -3, 7, ""},
        {4, " 15 ", 2, 0, 7, "line 5: X correction 15 is not -10 to 10; the game uses 0 (none)"},
        {6, "-11 ", 2, -3, 0, "line 7: Y correction -11 is not -10 to 10; the game uses 0 (none)"},
        {6, "-10 ", 2, -3, -10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto lines = fontcfgLines();
        lines[size_t(c.line)] = c.text;
        dir.write("fontcfg.txt", joinCrLf(lines));
        const size_t before = run.warnings().size();
        g.fontst.font = FontFace::Mincho;
        EXPECT_TRUE(g.フォント設定読み込み());
        EXPECT_EQ(g.fontChoice, c.choice);
        EXPECT_EQ(g.fontOffsetX, c.x);
        EXPECT_EQ(g.fontOffsetY, c.y);
        EXPECT_EQ(g.fontst.font, c.choice == 1 ? FontFace::Gothic : FontFace::Mincho);
        const std::vector<std::string> said(run.warnings().begin() + long(before), run.warnings().end());
        EXPECT_EQ(said, *c.says ? std::vector<std::string>{file + c.says} : std::vector<std::string>{});
    }
}

TEST_F(SettingsFiles, FontSettingsWithUnixLineEndsAndAMissingFile) {
    std::string text;
    for (const auto& l : fontcfgLines()) text += l + "\n";
    dir.write("fontcfg.txt", text);
    EXPECT_TRUE(g.フォント設定読み込み());
    EXPECT_EQ(g.fontOffsetY, 7);
    std::filesystem::remove(dir.file("fontcfg.txt"));
    EXPECT_FALSE(g.フォント設定読み込み());
}

// ---- a fontcfg.txt edited by hand ----

std::string sjisOf(const char* utf8Text) { return *vm::sjisEncode(vm::utf32(utf8Text)); }
std::string utf8Of(const std::string& sjisBytes) { return vm::utf8(*vm::sjisDecode(sjisBytes)); }
std::string withLineFeeds(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// An editor saves the file as UTF-8, with or without the byte-order mark,
// perhaps with its own line ends: the same characters, the same settings;
// and the game writes it back as Shift-JIS with CR LF.
TEST_F(SettingsFiles, AFileSavedAsUtf8ReadsAsItsShiftJisForm) {
    auto withDrive = [](const char* drive) {
        auto lines = fontcfgLines();
        lines[8] = sjisOf(drive);
        return joinCrLf(lines);
    };
    const char* const usb = "/media/ユーザー/ＵＳＢ";
    const std::string utf8Text = utf8Of(withDrive(usb));
    // A stray byte in a label of a UTF-8 file: no longer UTF-8, so it is
    // taken as Shift-JIS, and its labels are only skipped.
    std::string stray = utf8Of(withDrive("/media/USB"));
    stray.insert(3, "\xFF");
    struct Case { const char* what; std::string bytes; const char* drive; } cases[] = {
        {"Shift-JIS", withDrive(usb), usb},
        {"UTF-8", utf8Text, usb},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + utf8Text, usb},
        {"UTF-8 with line feeds", withLineFeeds("\xEF\xBB\xBF" + utf8Text), usb},
        {"UTF-8 with a stray byte in a label", stray, "/media/USB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("fontcfg.txt", c.bytes);
        g.fontChoice = g.fontOffsetX = g.fontOffsetY = 0;
        g.bonusDrive = U"A";
        ASSERT_TRUE(g.フォント設定読み込み());
        EXPECT_EQ(g.fontChoice, 2);
        EXPECT_EQ(g.fontOffsetX, -3);
        EXPECT_EQ(g.fontOffsetY, 7);
        EXPECT_EQ(g.bonusDrive, vm::utf32(c.drive));
        g.volumeNo = 1;
        g.フォント設定書き込み();
        EXPECT_EQ(dir.read("fontcfg.txt"), withDrive(c.drive));
    }
    EXPECT_TRUE(run.warnings().empty());
}

// The labels are only skipped: a stray byte in any of them costs nothing;
// in a line that is read it still fails the read.
TEST_F(SettingsFiles, ALabelLineIsOnlySkipped) {
    for (size_t label : {0, 1, 3, 5, 7}) {
        auto lines = fontcfgLines();
        lines[label] += "\x82";  // a lead byte without its trail
        dir.write("fontcfg.txt", joinCrLf(lines));
        g.fontChoice = g.fontOffsetX = g.fontOffsetY = 0;
        g.bonusDrive = U"A";
        EXPECT_TRUE(g.フォント設定読み込み()) << "line " << label + 1;
        EXPECT_EQ(g.fontOffsetY, 7) << "line " << label + 1;
        EXPECT_EQ(g.bonusDrive, U"D") << "line " << label + 1;
    }
    EXPECT_TRUE(run.warnings().empty());
    auto lines = fontcfgLines();
    lines[4] = "-3\x82";
    dir.write("fontcfg.txt", joinCrLf(lines));
    EXPECT_FALSE(g.フォント設定読み込み());
    ASSERT_EQ(run.warnings().size(), 1u);
    EXPECT_NE(run.warnings()[0].find("line 5: not Shift-JIS"), std::string::npos) << run.warnings()[0];
}

// The game writes the file back in Shift-JIS, so a drive with a character
// that code page lacks is refused when it is read, and the player told.
TEST_F(SettingsFiles, ADriveShiftJisCannotHoldIsRefusedAtTheRead) {
    auto lines = fontcfgLines();
    lines[8] = "D";
    std::string text = utf8Of(joinCrLf(lines));
    text.replace(text.rfind("\r\nD\r\n") + 2, 1, "/media/jos\xC3\xA9");  // é
    dir.write("fontcfg.txt", text);
    g.bonusDrive = U"A";
    EXPECT_FALSE(g.フォント設定読み込み());
    EXPECT_EQ(g.bonusDrive, U"A");
    ASSERT_EQ(run.warnings().size(), 1u);
    EXPECT_NE(run.warnings()[0].find("line 9: a character that Shift-JIS cannot hold"), std::string::npos)
        << run.warnings()[0];
}

// ---- writes never lose the old file ----

// Records every call that reaches the file system.
class RecordingFiles : public vm::FileSystem {
public:
    explicit RecordingFiles(vm::FileSystem& real) : real_(real) {}
    std::vector<std::string> calls;
    std::string resolve(const std::string& p) override { return real_.resolve(p); }
    std::optional<vm::Bytes> read(const std::string& p, FileError* e) override {
        calls.push_back("read " + p);
        return real_.read(p, e);
    }
    FileError writeAtomic(const std::string& p, const vm::Bytes& d) override {
        calls.push_back("writeAtomic " + p);
        return real_.writeAtomic(p, d);
    }
    FileError remove(const std::string& p) override {
        calls.push_back("remove " + p);
        return real_.remove(p);
    }
    bool exists(const std::string& p) override { return real_.exists(p); }
    std::unique_ptr<vm::BonusFolder> openBonusFolder(const std::string& d) override {
        calls.push_back("openBonusFolder " + d);
        return real_.openBonusFolder(d);
    }
    std::string gameDir() const override { return real_.gameDir(); }

private:
    vm::FileSystem& real_;
};

class QuietHost : public vm::Host {
public:
    void trace(const std::string&) override {}
    void warn(const std::string&) override {}
};

TEST(SettingsFilesSafety, WritesReplaceTheFileInOneStepNeverDeleteFirst) {
    vmtest::TempGameDir dir;
    vm::PosixFileSystem posix(dir.path());
    RecordingFiles files(posix);
    vm::SdlPictureDecoder pictures;
    vm::NullFontRasterizer fonts;
    vm::NullMusicDevice music;
    vm::NullWavePlayer waves;
    QuietHost host;
    vm::Game g(vm::Services{files, pictures, fonts, music, waves, host});
    dir.write("D_System", "old");
    dir.write("fontcfg.txt", "old");
    g.volumeNo = 1;
    g.設定ファイル書き込み();
    g.フォント設定書き込み();
    EXPECT_EQ(files.calls, (std::vector<std::string>{"writeAtomic D_System.", "writeAtomic fontcfg.txt"}));
    EXPECT_EQ(dir.read("D_System"), "  \r\n  \r\n  \r\n");
}

TEST_F(SettingsFiles, FailedWriteLeavesTheOldFileWholeAndEndsTheGame) {
    const std::string oldProgress = " \"\r\n !\r\n !\r\n";
    const std::string oldFonts = joinCrLf(fontcfgLines());
    dir.write("D_System", oldProgress);
    dir.write("fontcfg.txt", oldFonts);
    g.volumeNo = 1;
    g.cpuClass = 0;
    for (FileError fault : {FileError::DiskFull, FileError::IoError}) {
        run.files().injectedFault = fault;
        try {
            g.設定ファイル書き込み();
            ADD_FAILURE() << "the failed write went unnoticed";
        } catch (const vm::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find("D_System."), std::string::npos) << e.what();
        }
        EXPECT_THROW(g.フォント設定書き込み(), vm::FatalError);
        EXPECT_EQ(dir.read("D_System"), oldProgress);
        EXPECT_EQ(dir.read("fontcfg.txt"), oldFonts);
    }
    EXPECT_FALSE(run.traced("write D_System."));
    EXPECT_TRUE(run.traced("D_System. not written: disk full"));
    // A successful write afterwards leaves no temporary file behind.
    run.files().injectedFault = FileError::None;
    g.設定ファイル書き込み();
    EXPECT_TRUE(holdsOnlyTheTwoFiles(dir)) << "a temporary file was left behind";
}

// A write that fails once bytes have reached the temporary file: for real
// (a file size limit stops it part of the way) and at the later stages
// (before the flush, at the rename). The old files stay byte for byte,
// no temporary file is left, and the failure ends the game naming the file.
TEST_F(SettingsFiles, AWriteFailingMidwayOrAtTheRenameLeavesTheOldFileAndNoTemporary) {
    const std::string oldProgress = " \"\r\n !\r\n !\r\n";
    const std::string oldFonts = joinCrLf(fontcfgLines());
    dir.write("D_System", oldProgress);
    dir.write("fontcfg.txt", oldFonts);
    g.volumeNo = 1;
    g.cpuClass = 1;
    g.fontChoice = 2;
    struct Case {
        const char* what;
        std::function<void()> arm, disarm;
    };
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const Case cases[] = {
        {"file size limit part of the way",
         [&] {
             signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
             rlimit small = before;
             small.rlim_cur = 4;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &before); }},
        {"fault after the temporary file was written",
         [&] {
             run.files().faultAt = [&](vm::WriteStage s) {
                 // The bytes are in the temporary file by now.
                 EXPECT_FALSE(holdsOnlyTheTwoFiles(dir));
                 return s == vm::WriteStage::TempWritten ? FileError::IoError : FileError::None;
             };
         },
         [&] { run.files().faultAt = {}; }},
        {"fault at the rename",
         [&] {
             run.files().faultAt = [](vm::WriteStage s) {
                 return s == vm::WriteStage::Renaming ? FileError::DiskFull : FileError::None;
             };
         },
         [&] { run.files().faultAt = {}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arm();
        std::string progressError, fontError;
        try { g.設定ファイル書き込み(); } catch (const vm::FatalError& e) { progressError = e.what(); }
        try { g.フォント設定書き込み(); } catch (const vm::FatalError& e) { fontError = e.what(); }
        c.disarm();
        EXPECT_NE(progressError.find("D_System."), std::string::npos) << "a failed write went unnoticed: " << progressError;
        EXPECT_NE(fontError.find("fontcfg.txt"), std::string::npos) << "a failed write went unnoticed: " << fontError;
        EXPECT_EQ(dir.read("D_System"), oldProgress);
        EXPECT_EQ(dir.read("fontcfg.txt"), oldFonts);
        EXPECT_TRUE(holdsOnlyTheTwoFiles(dir)) << "a temporary file was left behind";
    }
    // And with nothing in the way the same writes go through.
    g.設定ファイル書き込み();
    g.フォント設定書き込み();
    EXPECT_NE(dir.read("D_System"), oldProgress);
    EXPECT_TRUE(holdsOnlyTheTwoFiles(dir));
}

// ---- the start-up read and its fallback ----

TEST(SettingsStartup, ReadOrFallBack) {
    const std::string fonts = joinCrLf(fontcfgLines());
    struct Case {
        const char* what;
        const char* progress;  // nullptr: no "D_System."
        bool withFonts;
        bool read;
        int greeting, episode;
    } cases[] = {
        {"first run", nullptr, false, false, 0, 0},
        {"class 2", " \"\r\n !\r\n !\r\n", true, true, 1, 1},
        {"class 0, nothing seen", "  \r\n  \r\n  \r\n", true, true, 0, 0},
        {"class 3", " #\r\n !\r\n  \r\n", true, false, 1, 0},
        {"class -1", " \x1F\r\n  \r\n !\r\n", true, false, 0, 1},
        {"fonts missing", " !\r\n !\r\n !\r\n", false, false, 1, 1},
        {"two lines", " !\r\n !\r\n", true, false, 1, 0},
    };
    for (const auto& c : cases) {
        vmtest::TempGameDir dir;
        if (c.progress) dir.write("D_System", c.progress);
        if (c.withFonts) dir.write("fontcfg.txt", fonts);
        vmtest::Run run(dir.path());
        ASSERT_NO_THROW(run.start()) << c.what;
        EXPECT_EQ(run.traced("startup settings read"), c.read) << c.what;
        EXPECT_EQ(run.traced("startup settings fallback"), !c.read) << c.what;
        EXPECT_EQ(run.game().greetingSeen, c.greeting) << c.what;
        EXPECT_EQ(run.game().episodeSeen, c.episode) << c.what;
        if (c.read) {
            EXPECT_EQ(run.game().eventNo, vm::scene::Rights) << c.what;
            EXPECT_EQ(run.game().fontOffsetX, -3) << c.what;
            EXPECT_EQ(run.game().bonusDrive, U"D") << c.what;
        }
    }
}

// Start-up that falls back for a file it could not read says on the
// terminal which file, which line and why; a first start says nothing. The
// trace stays as it was.
TEST(SettingsStartup, AFallbackSaysWhichFileLineAndWhy) {
    const std::string fonts = joinCrLf(fontcfgLines());
    const std::string progress = " \"\r\n !\r\n !\r\n";
    auto fontsWithLine5 = [&](const std::string& bytes) {
        auto lines = fontcfgLines();
        lines[4] = bytes;
        return joinCrLf(lines);
    };
    struct Case {
        const char* what;
        const char* progress;  // nullptr: no file
        std::optional<std::string> fonts;
        std::string warning;   // after "Cannot read "; empty: no line at all
    } cases[] = {
        {"read", progress.c_str(), fonts, ""},
        {"first start", nullptr, std::nullopt, ""},
        {"starting over", nullptr, fonts, ""},
        {"fontcfg.txt missing", progress.c_str(), std::nullopt, "\"fontcfg.txt\" (DIR/fontcfg.txt): file not found"},
        {"fontcfg.txt cut short", progress.c_str(), joinCrLf(fontcfgLines(), 8),
         "\"fontcfg.txt\" (DIR/fontcfg.txt), line 9: end of file"},
        {"a number not Shift-JIS", progress.c_str(), fontsWithLine5("\x82"),
         "\"fontcfg.txt\" (DIR/fontcfg.txt), line 5: not Shift-JIS"},
        {"a number too large", progress.c_str(), fontsWithLine5("99999999999"),
         "\"fontcfg.txt\" (DIR/fontcfg.txt), line 5: too large a number"},
        {"D_System cut short", " \"\r\n !\r\n", fonts, "\"D_System.\" (DIR/D_System), line 3: end of file"},
        {"D_System double-byte", " \"\r\n\x82\xA0 \r\n !\r\n", fonts,
         "\"D_System.\" (DIR/D_System), line 2: not a two-character number"},
        {"speed class 3", " #\r\n !\r\n  \r\n", fonts, "\"D_System.\" (DIR/D_System), line 1: speed class 3, not 0 to 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vmtest::TempGameDir dir;
        if (c.progress) dir.write("D_System", c.progress);
        if (c.fonts) dir.write("fontcfg.txt", *c.fonts);
        vmtest::Run run(dir.path());
        run.start();
        if (c.warning.empty()) {
            EXPECT_TRUE(run.warnings().empty()) << run.warnings()[0];
            continue;
        }
        std::string expected = "Cannot read " + c.warning + "; the settings screen opens";
        expected.replace(expected.find("DIR"), 3, dir.path());
        EXPECT_EQ(run.warnings(), std::vector<std::string>{expected});
        EXPECT_TRUE(run.traced("startup settings fallback"));
        EXPECT_FALSE(run.traced("Cannot read")) << "the line went into the trace";
    }
}

// The same line reaches the terminal of a real start.
TEST(SettingsStartup, TheFallbackLineIsOnStderr) {
    vmtest::TempGameDir dir;
    dir.writeAllAssets();
    dir.write("D_System", " \"\r\n !\r\n !\r\n");
    dir.write("fontcfg.txt", joinCrLf(fontcfgLines(), 8));
    dir.write("run.txt", "at 300 quit\n");
    const std::string errFile = dir.file("stderr.txt");
    vmtest::Child game({VALMERIO_EXE, "--headless", "--script", dir.file("run.txt"), "--game-dir", dir.path()},
                       {{}, "", errFile});
    EXPECT_EQ(game.waitExit(), 0);
    EXPECT_EQ(vmtest::slurp(errFile), "valmerio: Cannot read \"fontcfg.txt\" (" + dir.path() +
                                          "/fontcfg.txt), line 9: end of file; the settings screen opens\n");
}

TEST(SettingsStartup, ShortFontSettingsFallBackAndKeepTheDrive) {
    vmtest::TempGameDir dir;
    dir.write("D_System", " \"\r\n !\r\n  \r\n");
    dir.write("fontcfg.txt", joinCrLf(fontcfgLines(), 8));
    vmtest::Run run(dir.path());
    run.start();
    EXPECT_TRUE(run.traced("startup settings fallback"));
    EXPECT_EQ(run.game().greetingSeen, 1);
    EXPECT_EQ(run.game().bonusDrive, U"A");  // line 9 never came
}

}  // namespace
