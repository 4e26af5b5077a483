// Where the game's texts break their lines, laid out by the renderer's own
// layout pass (layOutText, which Fprces draws from): no line may start with
// a closing mark or a small kana, none may end on an opening mark, and no
// Latin word, number or file name is cut in two. Messages keep to the four
// lines of the message window; staff-roll rows stay one line on the screen.
// And as an editor sets them: an automatic wrap falls where a phrase starts
// (between two words as MeCab reads them, before a word that can open a
// phrase, never between two kanji or two katakana), and no line that a wrap
// opened is left with one character or a short fragment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "formats/utf8.h"
#include "tests/support/fixture.h"
#include "tests/support/phrase_breaks.h"
#include "tests/support/tables_suite.h"
#include "text/text_layout.h"

using namespace vm;
using vmtest::TempGameDir;

namespace {

const std::u32string kClosing = U"。、，．！？）」』】〕］｝〉》”’…‥ー・：；ゝゞヽヾ々,.!?:;)]}";
const std::u32string kSmallKana = U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿｧｨｩｪｫｬｭｮｯ";
const std::u32string kOpening = U"（「『【〔［｛〈《“‘([{";

bool in(const std::u32string& set, char32_t c) { return set.find(c) != std::u32string::npos; }

// Letters and digits, half-width or full-width, and the marks that hold a
// file name or a number together ("Captive1.png", "1．5").
bool wordChar(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= U'０' && c <= U'９') || (c >= U'Ａ' && c <= U'Ｚ') || (c >= U'ａ' && c <= U'ｚ') ||
           c == U'.' || c == U'_' || c == U'-' || c == U'/' || c == U'．';
}

// The closing quote glyph stands on both sides of a quoted word: written as
// itself or as "＠", the first of a pair opens and the second closes.
bool quoteGlyph(char32_t c, char32_t quoteMark) { return c == quoteMark || c == U'＠'; }

// Everything wrong with the line breaks of `text` drawn from (x, y); empty
// when it reads well.
std::vector<std::string> breakProblems(const std::u32string& text, int x, int y, char32_t quoteMark) {
    std::vector<TextStep> glyphs;
    for (const TextStep& s : layOutText(x, y, text))
        if (s.kind == TextStep::Kind::Glyph) glyphs.push_back(s);
    std::vector<std::string> out;
    int quotes = 0;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const TextStep& g = glyphs[k];
        const bool quote = quoteGlyph(g.ch, quoteMark);
        const bool opensQuote = quote && quotes++ % 2 == 0;
        const std::string line = "line " + std::to_string(g.line + 1);
        const std::string ch = "\"" + utf8(g.ch) + "\"";
        if (k > 0 && glyphs[k - 1].line != g.line) {
            const TextStep& before = glyphs[k - 1];
            if (in(kSmallKana, g.ch)) out.push_back(line + " starts with the small kana " + ch);
            if ((in(kClosing, g.ch) && !quote) || (quote && !opensQuote))
                out.push_back(line + " starts with the closing mark " + ch);
            // one word: nothing but codes between the two glyphs
            const std::u32string between = text.substr(before.at + 1, g.at - before.at - 1);
            if (wordChar(before.ch) && wordChar(g.ch) && between.find_first_of(U" 　") == std::u32string::npos)
                out.push_back("\"" + utf8(before.ch) + "|" + utf8(g.ch) + "\": a word cut between lines " +
                              std::to_string(before.line + 1) + " and " + std::to_string(g.line + 1));
        }
        if (k + 1 < glyphs.size() && glyphs[k + 1].line != g.line && (in(kOpening, g.ch) || opensQuote))
            out.push_back(line + " ends with the opening mark " + ch);
    }
    return out;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& p : v) s += "\n    " + p;
    return s;
}

// The message window's own limits: four lines, and the last cell of the
// fourth belongs to the advance mark.
std::vector<std::string> windowProblems(const std::u32string& text) {
    std::vector<std::string> out;
    for (const TextStep& s : layOutText(0, 0, text)) {
        if (s.kind != TextStep::Kind::Glyph) continue;
        if (s.line >= 4) {
            out.push_back("\"" + utf8(s.ch) + "\" on line " + std::to_string(s.line + 1) + " of a four-line window");
            break;
        }
        if (s.line == 3 && s.x == kTextLastColumnX) out.push_back("\"" + utf8(s.ch) + "\" under the advance mark");
    }
    return out;
}

class LineBreaks : public vmtest::FilledTables {};

TEST_F(LineBreaks, TheRulesFindTheBreaksTheyAreMeantFor) {
    const std::u32string full(22, U'字');  // one whole line from x = 0
    struct Case {
        std::u32string text;
        const char* problem;  // part of the one problem expected; nullptr: none
    };
    const Case cases[] = {
        {U"ガブリエル：やあ。", nullptr},
        {full + U"字。", nullptr},                              // the mark follows its character
        {full + U"。", "line 2 starts with the closing mark \"。\""},
        {full + U"ー", "line 2 starts with the closing mark \"ー\""},
        {U"字#、字", "line 2 starts with the closing mark \"、\""},  // an explicit break counts as well
        {full + U"っ", "line 2 starts with the small kana \"っ\""},
        {full + U"ョ", "line 2 starts with the small kana \"ョ\""},
        {full.substr(3) + U"filＣ5e.png", "\"l|e\": a word cut between lines 1 and 2"},  // a code joins
        {full.substr(2) + U"12", nullptr},                     // both digits still fit
        {full.substr(1) + U"ab", "\"a|b\": a word cut between lines 1 and 2"},
        {full.substr(2) + U"ab cd", nullptr},                  // the blank lies between the words
        {full.substr(1) + U"＠語”", "line 1 ends with the opening mark \"＠\""},
        {full.substr(1) + U"「語」", "line 1 ends with the opening mark \"「\""},
        {U"＠" + full.substr(1) + U"”", "line 2 starts with the closing mark \"”\""},
        {U"＠語”" + full.substr(3) + U"＠語", nullptr},         // the second pair opens again at a line start
    };
    for (const Case& c : cases) {
        const std::vector<std::string> p = breakProblems(c.text, 0, 0, U'”');
        if (!c.problem) {
            EXPECT_TRUE(p.empty()) << utf8(c.text) << joined(p);
            continue;
        }
        ASSERT_EQ(p.size(), 1u) << utf8(c.text) << joined(p);
        EXPECT_NE(p[0].find(c.problem), std::string::npos) << utf8(c.text) << ": " << p[0];
    }
    // the window's limits: a fifth line, and the cell of the advance mark
    EXPECT_TRUE(windowProblems(full + full + full + full.substr(1)).empty());
    EXPECT_EQ(windowProblems(full + full + full + full).size(), 1u);
    EXPECT_EQ(windowProblems(U"字#字#字#字#字").size(), 1u);
}

TEST_F(LineBreaks, EveryScenarioMessageBreaksCleanly) {
    const int rows[3] = {64, 78, 11};
    int checked = 0;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < rows[column]; ++row) {
            const std::u32string& text = g().scenarioText[size_t(row)][size_t(column)];
            std::vector<std::string> p = breakProblems(text, 0, 0, g().quoteMark);
            for (std::string& w : windowProblems(text)) p.push_back(w);
            for (std::string& w : vmtest::glyphRuleProblems(vmtest::layOutMessage(text, g().quoteMark))) p.push_back(w);
            EXPECT_TRUE(p.empty()) << "column " << column << " row " << row << ": " << utf8(text) << joined(p);
            ++checked;
        }
    EXPECT_EQ(checked, 153);
}

// A message whose first line ends with `before` and would go on with `after`.
std::u32string wrappedBetween(const std::u32string& before, const std::u32string& after, char32_t pad = U'あ') {
    return U"ガブリエル：" + std::u32string(16 - before.size(), pad) + before + after;
}

TEST_F(LineBreaks, TheEditorsGlyphRulesFindWhatTheyAreMeantFor) {
    struct Case {
        std::u32string text;
        const char* problem;  // part of the one problem expected; nullptr: none
    };
    const Case cases[] = {
        {wrappedBetween(U"物", U"語を"), "between two kanji"},
        {wrappedBetween(U"あ", U"物語"), nullptr},  // the word goes down whole
        {wrappedBetween(U"ア", U"ンソロジー"), "between two katakana"},
        {wrappedBetween(U"コレ", U"Ｃ7クション"), "between two katakana"},  // a code joins the word
        {wrappedBetween(U"言葉", U" 語を"), nullptr},                          // a blank parts them
        {wrappedBetween(U"あ", U"だ。"), "one character and its marks"},
        {wrappedBetween(U"あ", U"だよ。"), nullptr},
        {wrappedBetween(U"あ", U"してね。#あ"), "a short fragment"},
        {wrappedBetween(U"あ", U"しておいてね。#あ"), nullptr},
        {wrappedBetween(U"あ", U"#してね。"), nullptr},  // a break by hand is the editor's
    };
    for (const Case& c : cases) {
        const std::vector<std::string> p = vmtest::glyphRuleProblems(vmtest::layOutMessage(c.text, U'”'));
        if (!c.problem) {
            EXPECT_TRUE(p.empty()) << utf8(c.text) << joined(p);
            continue;
        }
        ASSERT_EQ(p.size(), 1u) << utf8(c.text) << joined(p);
        EXPECT_NE(p[0].find(c.problem), std::string::npos) << utf8(c.text) << ": " << p[0];
    }
}

TEST_F(LineBreaks, ThePhraseRulesReadTheWordsAsMeCabDoes) {
    struct Case {
        std::u32string text;
        const char* problem;
    };
    const Case cases[] = {
        {wrappedBetween(U"物語を読", U"んでほしい", U'。'), "cuts the word 読ん"},
        {wrappedBetween(U"物語を", U"読んでほしい", U'。'), nullptr},
        {wrappedBetween(U"衣装", U"を替えた", U'。'), "starts with を"},
        {wrappedBetween(U"お話", U"だ。", U'。'), "starts with だ"},
        {wrappedBetween(U"牢の人", U"たちだ", U'。'), "starts with たち"},
        {wrappedBetween(U"牢の", U"「人」だ", U'。'), nullptr},  // an opening bracket starts a phrase
    };
    std::vector<vmtest::MessageLayout> messages;
    for (const Case& c : cases) messages.push_back(vmtest::layOutMessage(c.text, U'”'));
    std::string why;
    const auto words = vmtest::readWithMecab(messages, why);
    if (!words) GTEST_SKIP() << "no phrase checks: " << why;
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::vector<std::string> p = vmtest::phraseRuleProblems(messages[i], (*words)[i]);
        if (!cases[i].problem) {
            EXPECT_TRUE(p.empty()) << utf8(cases[i].text) << joined(p);
            continue;
        }
        ASSERT_EQ(p.size(), 1u) << utf8(cases[i].text) << joined(p);
        EXPECT_NE(p[0].find(cases[i].problem), std::string::npos) << utf8(cases[i].text) << ": " << p[0];
    }
}

TEST_F(LineBreaks, EveryScenarioMessageWrapsWhereAPhraseStarts) {
    const int rows[3] = {64, 78, 11};
    std::vector<vmtest::MessageLayout> messages;
    std::vector<std::string> names;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < rows[column]; ++row) {
            messages.push_back(vmtest::layOutMessage(g().scenarioText[size_t(row)][size_t(column)], g().quoteMark));
            names.push_back("column " + std::to_string(column) + " row " + std::to_string(row));
        }
    std::string why;
    const auto words = vmtest::readWithMecab(messages, why);
    if (!words) GTEST_SKIP() << "no phrase checks: " << why;
    int wraps = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::vector<std::string> p = vmtest::phraseRuleProblems(messages[i], (*words)[i]);
        EXPECT_TRUE(p.empty()) << names[i] << ": " << utf8(messages[i].text) << joined(p);
        for (bool w : messages[i].wrapped) wraps += w;
    }
    EXPECT_GT(wraps, 0);  // the check saw wraps to judge
}

TEST_F(LineBreaks, EveryStaffRollRowIsOneLineOnTheScreen) {
    int checked = 0;
    for (size_t row = 0; row < g().creditLines.size(); ++row) {
        const std::u32string& line = g().creditLines[row];
        if (line.empty() || line == U"*") continue;
        ++checked;
        // centred as the roll places it, at the bottom of the layer
        const int x = 384 - 16 * int(line.size());
        const std::string at = "credits row " + std::to_string(row) + " \"" + utf8(line) + "\"";
        EXPECT_GE(x, 0) << at << " starts left of the screen";
        std::vector<std::string> p = breakProblems(line, x, 544, g().quoteMark);
        for (const TextStep& s : layOutText(x, 544, line)) {
            if (s.kind != TextStep::Kind::Glyph) continue;
            if (s.line != 0) p.push_back("\"" + utf8(s.ch) + "\" wraps to a second line");
            if (s.x + kTextCell > kClientWidth) p.push_back("\"" + utf8(s.ch) + "\" runs off the right of the screen");
            if (s.at == line.find_first_not_of(U" 　") && (in(kClosing, s.ch) || in(kSmallKana, s.ch)))
                p.push_back("starts with \"" + utf8(s.ch) + "\"");
        }
        EXPECT_TRUE(p.empty()) << at << joined(p);
    }
    EXPECT_EQ(checked, 39);
}

}  // namespace
