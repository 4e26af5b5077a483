// The game's texts: every message fits the message window as the renderer
// lays it out, carries only the markup its scene expects, and the staff
// roll is placed as the roll draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "credits/credit_table.h"
#include "data/data_files.h"
#include "backends/headless/headless.h"
#include "formats/utf8.h"
#include "tests/support/fixture.h"
#include "tests/support/tables_suite.h"
#include "text/text_layout.h"

using namespace vm;
using vmtest::TempGameDir;

namespace {

// The layout of one text as the renderer draws it from (0, 0): where each
// glyph lands and which codes it meets.
struct Glyph {
    char32_t ch;
    int x, y;
};
struct Code {
    char32_t letter;   // U'Ｃ', U'Ｓ', U'Ｖ', U'Ｑ' or U'#'
    size_t at;         // index of the code letter in the text
    std::u32string digits;
};
struct Layout {
    std::vector<Glyph> glyphs;
    std::vector<Code> codes;
};

char32_t codeLetter(char32_t c) {
    switch (c) {
        case U'Ｃ': case U'ｃ': return U'Ｃ';
        case U'Ｓ': case U'ｓ': return U'Ｓ';
        case U'Ｑ': case U'ｑ': return U'Ｑ';
        case U'Ｖ': case U'ｖ': return U'Ｖ';
        default: return 0;
    }
}

Layout layOut(const std::u32string& t) {
    Layout out;
    int x = 0, y = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char32_t c = t[i];
        const char32_t code = codeLetter(c);
        if (c == U' ' || c == U'　') {
            x += 32;  // no line-end test
        } else if (c == U'#') {
            out.codes.push_back({U'#', i, {}});
            y += 32;
            x = 0;
        } else if (code) {
            const size_t n = code == U'Ｃ' ? 1 : code == U'Ｑ' ? 0 : 4;
            out.codes.push_back({code, i, t.substr(i + 1, n)});
            i += n;
        } else {
            if (x > 672) { x = 0; y += 32; }
            out.glyphs.push_back({c, x, y});
            x += 32;
        }
    }
    return out;
}

bool allAsciiDigits(const std::u32string& s, size_t n) {
    if (s.size() != n) return false;
    for (char32_t c : s)
        if (c < U'0' || c > U'9') return false;
    return true;
}

size_t count(const std::u32string& s, char32_t c) { return size_t(std::count(s.begin(), s.end(), c)); }

bool startsWith(const std::u32string& s, const std::u32string& p) { return s.compare(0, p.size(), p) == 0; }
bool endsWith(const std::u32string& s, const std::u32string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

struct Cell {
    int column, row;
};
constexpr int kRows[3] = {64, 78, 11};

std::string where(int column, int row) { return "column " + std::to_string(column) + " row " + std::to_string(row); }

// One game with its tables filled, shared by the checks of this file.
class Texts : public vmtest::FilledTables {
protected:
    static const std::u32string& text(int column, int row) { return g().scenarioText[size_t(row)][size_t(column)]; }
    static std::vector<Cell> filledCells() {
        std::vector<Cell> cells;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < kRows[c]; ++r) cells.push_back({c, r});
        return cells;
    }
    static bool endCaption(int column, int row) {
        return (column == 0 && row == 14) || (column == 1 && row == 20) || (column == 2 && row == 5);
    }

};

TEST_F(Texts, EveryMessageFitsFourLinesClearOfTheAdvanceMark) {
    for (const Cell& cell : filledCells()) {
        const Layout l = layOut(text(cell.column, cell.row));
        ASSERT_FALSE(l.glyphs.empty()) << where(cell.column, cell.row);
        const Glyph& last = l.glyphs.back();
        EXPECT_LE(last.y / 32 + 1, 4) << where(cell.column, cell.row) << " needs " << last.y / 32 + 1 << " lines";
        // the mark takes the last cell of the fourth line
        const bool underMark = std::any_of(l.glyphs.begin(), l.glyphs.end(), [](const Glyph& gl) { return gl.y == 96 && gl.x == 672; });
        EXPECT_FALSE(underMark) << where(cell.column, cell.row) << " runs under the advance mark";
    }
}

TEST_F(Texts, LayoutFollowsTheRenderersWrapping) {
    // the checker above is only as good as its layout: the renderer's cases
    const Layout a = layOut(std::u32string(23, U'字'));
    EXPECT_EQ(a.glyphs[21].x, 672);
    EXPECT_EQ(a.glyphs[22].x, 0);
    EXPECT_EQ(a.glyphs[22].y, 32);
    const Layout b = layOut(std::u32string(21, U'字') + U"　字");  // the space lands at 672 and goes on to 704
    EXPECT_EQ(b.glyphs[21].x, 0);
    EXPECT_EQ(b.glyphs[21].y, 32);
    const Layout c = layOut(std::u32string(22, U'字') + U"#字");  // a full line then a break: no blank line
    EXPECT_EQ(c.glyphs[22].y, 32);
    const Layout d = layOut(U"Ｓ0009Ｃ5字#字");
    ASSERT_EQ(d.glyphs.size(), 2u);
    EXPECT_EQ(d.glyphs[0].x, 0);
    EXPECT_EQ(d.glyphs[1].y, 32);
}

TEST_F(Texts, MarkupOnlyWhereItsScenesExpectIt) {
    // rows that have always broken their lines by hand; the others may too,
    // wherever an editor sets a break (tests/line_break_test.cpp judges where)
    const std::set<std::pair<int, int>> breaks = {{0, 1}, {0, 25}, {0, 40}, {0, 44}, {0, 45}, {0, 50}, {0, 54}, {1, 38}};
    const std::set<std::pair<int, int>> quotes = {{0, 50}, {0, 54}, {0, 56}, {0, 58}};
    const std::set<std::u32string> soundCodes = {U"0003", U"0004", U"0007", U"0008", U"0009", U"0010", U"0011"};
    std::set<std::pair<int, int>> breaksSeen;
    std::set<std::u32string> soundsSeen;
    std::set<char32_t> coloursSeen;
    for (const Cell& cell : filledCells()) {
        const std::u32string& t = text(cell.column, cell.row);
        const std::string at = where(cell.column, cell.row);
        for (const Code& code : layOut(t).codes) {
            switch (code.letter) {
                case U'Ｃ':
                    EXPECT_NE(cell.column, 2) << at << ": colour in a costume text";
                    ASSERT_EQ(code.digits.size(), 1u) << at << ": colour code at the end";
                    EXPECT_TRUE(code.digits[0] >= U'2' && code.digits[0] <= U'7') << at;
                    coloursSeen.insert(code.digits[0]);
                    break;
                case U'Ｓ':
                    EXPECT_EQ(cell.column, 1) << at << ": sound outside the episodes";
                    EXPECT_EQ(code.at, 0u) << at << ": sound not at the start";
                    EXPECT_TRUE(allAsciiDigits(code.digits, 4)) << at;
                    EXPECT_TRUE(soundCodes.count(code.digits)) << at << ": sound " << utf8(code.digits);
                    soundsSeen.insert(code.digits);
                    break;
                case U'#': {
                    EXPECT_FALSE(endCaption(cell.column, cell.row)) << at << ": line break in an end caption";
                    // a break parts two lines of text: not first, not last, not twice, no blank beside it
                    const size_t before = t.find_last_not_of(U"Ｃ0123456789", code.at == 0 ? 0 : code.at - 1);
                    EXPECT_TRUE(code.at > 0 && before != std::u32string::npos && t[before] != U'#' &&
                                t[before] != U' ' && t[before] != U'　')
                        << at << ": a line break with no text before it";
                    const size_t after = t.find_first_not_of(U"#", code.at);
                    EXPECT_TRUE(after != std::u32string::npos && after == code.at + 1 && t[after] != U' ' &&
                                t[after] != U'　')
                        << at << ": a line break with no text after it";
                    breaksSeen.insert({cell.column, cell.row});
                    break;
                }
                default:
                    ADD_FAILURE() << at << ": voice or stop code " << utf8(code.letter);
            }
        }
        // only the capital code letters are used
        for (char32_t c : {U'ｃ', U'ｓ', U'ｑ', U'ｖ'}) EXPECT_EQ(count(t, c), 0u) << at;
        EXPECT_EQ(count(t, U'＠') > 0, quotes.count({cell.column, cell.row}) > 0) << at << ": ＠";
        EXPECT_EQ(count(t, g().quoteMark) > 0, quotes.count({cell.column, cell.row}) > 0) << at << ": quote mark";
    }
    for (const auto& row : breaks) EXPECT_TRUE(breaksSeen.count(row)) << where(row.first, row.second) << ": no line break";
    EXPECT_EQ(soundsSeen, soundCodes);
    EXPECT_EQ(coloursSeen, (std::set<char32_t>{U'2', U'3', U'4', U'5', U'6', U'7'}));
    for (int row : {15, 23, 26, 47}) EXPECT_TRUE(startsWith(text(0, row), U"Ｃ7")) << where(0, row);
}

TEST_F(Texts, EveryMessageIsASpeakerOrANarration) {
    // "？？？" is someone the narrator has not yet seen; once she has, a name
    const std::u32string speakers[] = {U"ガブリエル：", U"尾曲：", U"ゴブリン：", U"？？？：", U"男性：", U"少年："};
    for (const Cell& cell : filledCells()) {
        const std::u32string& t = text(cell.column, cell.row);
        const std::string at = where(cell.column, cell.row);
        if (endCaption(cell.column, cell.row)) {
            EXPECT_NE(t.find(U"終わり"), std::u32string::npos) << at;
            continue;
        }
        // leading markup codes, then the shape
        size_t i = 0;
        while (i < t.size() && codeLetter(t[i])) i += codeLetter(t[i]) == U'Ｃ' ? 2 : 5;
        const std::u32string body = t.substr(std::min(i, t.size()));
        bool spoken = false;
        for (const auto& s : speakers) spoken = spoken || (startsWith(body, s) && body.size() > s.size());
        const bool narration = startsWith(body, U"（") && endsWith(body, U"）");
        EXPECT_TRUE(spoken || narration) << at << ": " << utf8(t);
    }
}

TEST_F(Texts, BonusCopyFailuresSpeakAsWritten) {
    const std::pair<int, const char32_t*> rows[] = {
        {35, U"ガブリエル：取り外し可能なメディアが挿さっていないよ。"},
        {36, U"ガブリエル：取り外し可能なメディアが書き込み禁止になっているよ。"},
        {37, U"ガブリエル：取り外し可能なメディアの残容量が足りないよ。"},
        {38, U"ガブリエル：Ｃ6対応できないディスクＣ7がＣ2差し込まれているＣ7よ。"},
        {39, U"ガブリエル：Ｃ6同じ名前のファイルが存在している上Ｃ7、Ｃ6読み込み専用の属性Ｃ2が施されているＣ7よ。"},
        {40, U"ガブリエル：Ｃ6転送先がＣ2認識されないＣ7くらい、Ｃ6設定ファイルがＣ2不正Ｃ7だよ。#※最近、USBメモリ抜き差しするから認識されにくいね。"},
        {41, U"ガブリエル：ゲームファイルが足りないよ。"},
        {42, U"ガブリエル：ドライブにエラーが生じたよ。"},
        {46, U"ガブリエル：何だかんだでコピーに失敗したね。"},
    };
    // the words as written; where the lines break is the editor's
    auto words = [](std::u32string t) {
        t.erase(std::remove(t.begin(), t.end(), U'#'), t.end());
        return utf8(t);
    };
    for (auto [row, expected] : rows) EXPECT_EQ(words(text(0, row)), words(expected)) << where(0, row);
    EXPECT_NE(text(0, 40).find(U"#※"), std::u32string::npos) << "the note of row 40 starts a line of its own";
}

TEST_F(Texts, ComposedRowsQuoteTheirWords) {
    const char32_t q = g().quoteMark;
    ASSERT_EQ(q, U'\u201D');
    // row 50: "…#Ｃ5” word ＠…" — the word in colour 5 between two closing quotes
    const std::u32string& r50 = text(0, 50);
    EXPECT_EQ(count(r50, q), 1u);
    EXPECT_EQ(count(r50, U'＠'), 1u);
    const size_t open = r50.find(std::u32string(U"#Ｃ5") + q);
    ASSERT_NE(open, std::u32string::npos);
    EXPECT_GT(r50.find(U'＠'), open + 4);
    // rows 54, 56, 58: "…Ｃ3＠phrase”Ｃ7，" with the phrase in half-width English
    // words, as a prompt is typed, shown whole on one line with its quotes and comma
    std::set<std::string> phrases;
    for (int row : {54, 56, 58}) {
        const std::u32string& t = text(0, row);
        EXPECT_EQ(count(t, q), 1u) << row;
        EXPECT_EQ(count(t, U'＠'), 1u) << row;
        ASSERT_TRUE(endsWith(t, std::u32string(1, q) + U"Ｃ7，")) << row;
        const size_t at = t.find(U"Ｃ3＠");
        ASSERT_NE(at, std::u32string::npos) << row;
        const std::u32string phrase = t.substr(at + 3, t.size() - 4 - (at + 3));
        ASSERT_GE(phrase.size(), 2u) << row;
        EXPECT_TRUE(phrase.front() != U' ' && phrase.back() != U' ') << row << ": \"" << utf8(phrase) << "\"";
        for (char32_t c : phrase) EXPECT_TRUE((c >= U'a' && c <= U'z') || c == U' ') << row << ": " << utf8(phrase);
        phrases.insert(utf8(phrase));
        std::set<int> lines;
        for (const TextStep& s : layOutText(0, 0, t))
            if (s.kind == TextStep::Kind::Glyph && s.at >= at + 2) lines.insert(s.line);
        EXPECT_EQ(lines.size(), 1u) << row << ": \"" << utf8(phrase) << "\" is cut between lines";
    }
    EXPECT_EQ(phrases, (std::set<std::string>{"high quality", "stone prison", "extra fingers"}));
    // the lines after them go on from the phrase as the lecture means it
    EXPECT_NE(text(0, 54).find(U"英語"), std::u32string::npos) << "prompts are written in English words";
    for (int row : {55, 57, 59}) EXPECT_TRUE(startsWith(text(0, row), U"ガブリエル：……")) << where(0, row);
}

TEST_F(Texts, StaffRollRowsAsTheRollPlacesThem) {
    const std::pair<int, const char32_t*> fixed[] = {
        {0, U"★Staff★"}, {5, U"メインプログラム"}, {12, U"イベントプログラム"}, {19, U"音楽・音響再生プログラム"},
        {26, U"キャラクターデザイン"}, {35, U"キャラクターCG"}, {44, U"イベント背景"}, {52, U"音楽"},
        {59, U"エドヴァルド・グリーグ"}, {60, U"（ペール・ギュント「朝」）"}, {65, U"音響効果"}, {73, U"シナリオ"},
        {80, U"デバッグ"}, {87, U"監督"}, {94, U"エグゼクティヴ　プロデューサー"}, {101, U"  Thank you        "},
        {102, U"   for watching！"}, {126, U"*"},
    };
    for (auto [row, line] : fixed) EXPECT_EQ(utf8(g().creditLines[size_t(row)]), utf8(line)) << "credits row " << row;
    const std::set<int> named = {7, 14, 21, 28, 29, 30, 37, 38, 39, 46, 47, 54, 55, 56, 57, 67, 68, 75, 82, 89, 96, 104};
    int filled = 0;
    for (int row = 0; row <= 200; ++row) {
        const std::u32string& line = g().creditLines[size_t(row)];
        if (line.empty()) continue;
        ++filled;
        EXPECT_TRUE(named.count(row) || std::any_of(std::begin(fixed), std::end(fixed), [&](auto& f) { return f.first == row; }))
            << "credits row " << row << " should be empty: " << utf8(line);
        EXPECT_LE(line.size(), 24u) << "credits row " << row << " starts left of the screen";
        EXPECT_EQ(line.find_first_of(U"#ＣｃＳｓＱｑＶｖ"), std::u32string::npos) << "credits row " << row << " holds markup";
    }
    EXPECT_EQ(filled, 40);
    EXPECT_NE(g().creditLines[104].find(U"2026"), std::u32string::npos);  // the copyright line
}

TEST(CreditTable, SpacingCodesMoveTheWritePosition) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    Game& g = run.game();
    const std::pair<int, int> moves[] = {{-1, 5}, {0, 1}, {1, 2}, {2, 5}, {3, 22}, {7, 1}};
    for (auto [code, rows] : moves) {
        g.クレジット変換(U"頭", -1);
        g.クレジット変換(U"行", code);
        EXPECT_EQ(g.creditWritePos, code == -1 ? rows : 5 + rows) << code;
        EXPECT_EQ(utf8(g.creditLines[code == -1 ? 0 : 5]), "行") << code;
    }
    // past the end of the table nothing is written and nothing breaks
    g.creditWritePos = 199;
    g.クレジット変換(U"甲", 3);
    g.クレジット変換(U"乙", 0);
    EXPECT_EQ(utf8(g.creditLines[199]), "甲");
    EXPECT_EQ(g.creditWritePos, 222);
}

TEST(DataFiles, DamagedFilesFailNamingFileAndLine) {
    const std::pair<const char*, const char*> scenario[] = {
        {"0\t0\tガブリエル：やあ\n0\t1\n", "scenario.tsv line 2"},                       // too few fields
        {"; note\n\n3\t0\t（音）\n", "scenario.tsv line 3"},                             // no such column
        {"1\t78\t（音）\n", "scenario.tsv line 1"},                                       // past the episodes
        {"2\t-1\t（音）\n", "scenario.tsv line 1"},
        {"0\t50\t（音）\n", "scenario.tsv line 1"},                                       // composed row given whole
        {"0\t51.A\t（音）\n", "scenario.tsv line 1"},                                     // no such piece
        {"1\t5\t\n", "scenario.tsv line 1"},                                              // empty text
        {"1\t5\t\xE3\x81\n", "scenario.tsv line 1"},                                      // cut UTF-8
        {"1\t5\t（一）\r\n1\t5\t（二）\r\n", "scenario.tsv line 2: column 1 row 5 was already given on line 1"},
    };
    for (auto [bytes, message] : scenario) {
        try {
            parseScenarioFile("scenario.tsv", bytes);
            ADD_FAILURE() << "accepted: " << bytes;
        } catch (const FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    const std::pair<const char*, const char*> credits[] = {
        {"-1\t★\n0 *\n", "credits.tsv line 2"},               // no tab
        {"-1\t★\n4\t名\n0\t*\n", "credits.tsv line 2"},        // unknown spacing code
        {"0\t★\n0\t*\n", "credits.tsv line 1"},               // does not start the table
        {"-1\t★\n2\t名\n", "credits.tsv line 2"},             // no end marker
        {"; only a note\n", "credits.tsv"},
    };
    for (auto [bytes, message] : credits) {
        try {
            parseCreditsFile("credits.tsv", bytes);
            ADD_FAILURE() << "accepted: " << bytes;
        } catch (const FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    std::string tooLong = "-1\t★\n";
    for (int i = 0; i < 10; ++i) tooLong += "3\t名\n";  // 5 + 220 rows
    tooLong += "0\t*\n";
    EXPECT_THROW(parseCreditsFile("credits.tsv", tooLong), FatalError);
    // a well-formed file keeps blanks and takes off CR and the byte-order mark
    const auto entries = parseCreditsFile("credits.tsv", "\xEF\xBB\xBF-1\t  a  \r\n0\t*\r\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(utf8(entries[0].line), "  a  ");
    const ScenarioCells cells = parseScenarioFile("scenario.tsv", "\xEF\xBB\xBF; head\r\n0\t50.B\tＣ5語＠\r\n");
    EXPECT_EQ(utf8(scenarioCell(cells, "scenario.tsv", 0, "50.B")), "Ｃ5語＠");
    EXPECT_THROW(scenarioCell(cells, "scenario.tsv", 0, "50.A"), FatalError);
}

}  // namespace
