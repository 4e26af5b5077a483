/*
 * Checks where automatic line wraps fall in Japanese messages. layOutMessage turns a text into
 * glyphs with flags for how each one's line began, plus a reading string for MeCab; readWithMecab
 * maps the words found in that string back to glyph ranges. The glyph rules need the layout alone,
 * while the phrase rules and goodBreakBefore also need the word list of the same message. Glyph
 * index k is the shared coordinate: a break at k lies between glyphs k - 1 and k.
 */
#include "tests/support/phrase_breaks.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/utf8.h"
#include "tests/support/process.h"

namespace vmtest {

namespace {

// The long-vowel mark counts as a mark here although katakana() accepts it too, so a line of だー。
// holds one character.
const std::u32string kClosingMarks = U"。、，．！？）」』】〕］｝〉》”’…‥ー・：；,.!?:;)]}";

bool kanji(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || c == U'々'; }
// The middle dot, U+30FB, lies just past the range and so separates words; ー is added by hand, so
// a wrap between a katakana and it counts as inside the word.
bool katakana(char32_t c) { return (c >= 0x30A1 && c <= 0x30FA) || c == U'ー'; }

std::string u8(const std::u32string& s) { return vm::utf8(s); }

// The glyphs of line `line` of the message, as text.
std::u32string lineText(const MessageLayout& m, int line) {
    std::u32string s;
    for (const vm::TextStep& g : m.glyphs)
        if (g.line == line) s += g.ch;
    return s;
}

std::string around(const MessageLayout& m, size_t k) {
    return "\"" + u8(std::u32string(1, m.glyphs[k - 1].ch)) + "|" + u8(std::u32string(1, m.glyphs[k].ch)) + "\"";
}

// The glyphs left and right of a wrap, as the reader sees them: "…言葉|を…".
std::string context(const MessageLayout& m, size_t k) {
    // The test on k keeps the unsigned subtraction from wrapping: k = 2 shows two glyphs on the
    // left.
    std::u32string left, right;
    for (size_t i = k >= 4 ? k - 4 : 0; i < k; ++i) left += m.glyphs[i].ch;
    for (size_t i = k; i < m.glyphs.size() && i < k + 4; ++i) right += m.glyphs[i].ch;
    return "\"" + u8(left) + "|" + u8(right) + "\"";
}

}  // namespace

std::string Morpheme::field(int n) const {
    std::stringstream s(features);
    std::string f;
    for (int i = 0; std::getline(s, f, ','); ++i)
        if (i == n) return f;
    return {};
}

MessageLayout layOutMessage(const std::u32string& text, char32_t quoteMark) {
    MessageLayout m;
    m.text = text;
    for (const vm::TextStep& s : vm::layOutText(0, 0, text))
        if (s.kind == vm::TextStep::Kind::Glyph) m.glyphs.push_back(s);
    int quotes = 0;
    for (size_t k = 0; k < m.glyphs.size(); ++k) {
        const vm::TextStep& g = m.glyphs[k];
        bool hash = false, blank = false;
        if (k > 0) {
            const size_t from = m.glyphs[k - 1].at + 1;
            // The text strictly between the two glyphs: with glyphs at 0 and 3 it is characters 1
            // and 2, and a blank followed by a # there sets both flags.
            const std::u32string between = text.substr(from, g.at - from);
            hash = between.find(U'#') != std::u32string::npos;
            blank = between.find_first_of(U" 　") != std::u32string::npos;
        }
        // A line change with a # in between is put down to the #, so wrapped and afterHash are
        // never both true for a glyph.
        const bool opens = k > 0 && g.line != m.glyphs[k - 1].line;
        m.wrapped.push_back(opens && !hash);
        m.afterHash.push_back(opens && hash);
        m.blankBefore.push_back(blank);
        // One space however many blanks there were; readWithMecab steps over it when counting
        // glyphs.
        if (blank) m.reading += U' ';
        // the closing-quote glyph stands on both sides of a quoted word
        if (g.ch == quoteMark || g.ch == U'＠')
            m.reading += quotes++ % 2 == 0 ? U'“' : U'”';
        else
            m.reading += g.ch;
    }
    return m;
}

std::vector<std::string> glyphRuleProblems(const MessageLayout& m) {
    std::vector<std::string> out;
    const size_t n = m.glyphs.size();
    for (size_t k = 1; k < n; ++k) {
        if (!m.wrapped[k] || m.blankBefore[k]) continue;
        const char32_t a = m.glyphs[k - 1].ch, b = m.glyphs[k].ch;
        if (kanji(a) && kanji(b)) out.push_back(around(m, k) + ": the wrap falls between two kanji");
        if (katakana(a) && katakana(b)) out.push_back(around(m, k) + ": the wrap falls between two katakana");
    }
    // lines that a wrap opened, and how they end
    for (size_t k = 1; k < n; ++k) {
        if (!m.wrapped[k]) continue;
        const int line = m.glyphs[k].line;
        // end becomes the first glyph of the next line, or n after the last line, where afterHash
        // must not be read. With a # there, a fragment of up to five glyphs, marks included, is
        // reported.
        size_t end = k;
        while (end < n && m.glyphs[end].line == line) ++end;
        size_t letters = 0;
        for (size_t i = k; i < end; ++i) letters += kClosingMarks.find(m.glyphs[i].ch) == std::u32string::npos;
        const std::string what = "line " + std::to_string(line + 1) + " \"" + u8(lineText(m, line)) + "\"";
        // Zero is included: a line of closing marks alone is reported too.
        if (letters <= 1)
            out.push_back(what + ": one character and its marks left alone on a line");
        else if (end < n && m.afterHash[end] && end - k < 6)
            out.push_back(what + ": a short fragment left alone before a line break");
    }
    return out;
}

std::optional<std::vector<std::vector<Morpheme>>> readWithMecab(const std::vector<MessageLayout>& messages,
                                                                std::string& why) {
    if (!commandExists("mecab")) {
        why = "the mecab command is not installed (Debian packages mecab and mecab-ipadic-utf8)";
        return std::nullopt;
    }
    // a probe line first: the IPA dictionary tags 物語 as a common noun and を as a case particle
    const std::u32string probe = U"物語を";
    std::string input = u8(probe) + "\n";
    for (const MessageLayout& m : messages) input += u8(m.reading) + "\n";
    std::string path = (std::filesystem::temp_directory_path() / "valmerio-mecab-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        why = "no temporary file for MeCab's input";
        return std::nullopt;
    }
    ::close(fd);
    { std::ofstream(path, std::ios::binary) << input; }
    const std::string output = sh("mecab < '" + path + "'", Millis(60000));
    std::filesystem::remove(path);

    // Each EOS opens the next list, so the last one leaves an empty list behind, which is dropped
    // below. An empty message keeps its own empty list, which holds the numbering.
    std::vector<std::vector<Morpheme>> lines(1);
    std::stringstream s(output);
    std::string row;
    while (std::getline(s, row)) {
        if (row == "EOS") {
            lines.emplace_back();
            continue;
        }
        const size_t tab = row.find('\t');
        if (tab == std::string::npos) continue;
        Morpheme w;
        w.surface = vm::utf32(row.substr(0, tab));
        w.features = row.substr(tab + 1);
        lines.back().push_back(w);
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    // List 0 is the probe; the size tests come first, as the later ones index into it.
    if (lines.size() != messages.size() + 1 || lines[0].size() != 2 || lines[0][0].surface != U"物語" ||
        lines[0][0].field(0) != "名詞" || lines[0][1].field(0) != "助詞") {
        why = "MeCab does not read with the IPA dictionary (Debian package mecab-ipadic-utf8)";
        return std::nullopt;
    }
    lines.erase(lines.begin());
    // each word over its glyphs: the reading has one character per glyph, and blanks MeCab skips
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::u32string& r = messages[i].reading;
        // at walks the reading, blanks included, while glyph counts glyphs only: in あ, space, い,
        // read as two words, the second starts at 2 in the reading but covers glyphs [1, 2).
        size_t at = 0, glyph = 0;
        for (Morpheme& w : lines[i]) {
            while (at < r.size() && r[at] == U' ') ++at;
            if (r.compare(at, w.surface.size(), w.surface) != 0) {
                why = "MeCab's words do not line up with the glyphs of \"" + u8(messages[i].text) + "\"";
                return std::nullopt;
            }
            w.first = glyph;
            glyph += w.surface.size();
            w.last = glyph;
            at += w.surface.size();
        }
    }
    return lines;
}

bool dependentWord(const Morpheme& w) {
    const std::string pos = w.field(0), sub = w.field(1);
    // Symbols are settled here by their subclass, so a line may start with an opening bracket but
    // not with a full stop.
    if (pos == "記号") return sub != "括弧開";
    return pos == "助詞" || pos == "助動詞" || sub == "接尾" || sub == "非自立";
}

// The pointer leads into words, which must outlive it; null means no word covers k.
const Morpheme* wordAt(const std::vector<Morpheme>& words, size_t k) {
    for (const Morpheme& w : words)
        if (k >= w.first && k < w.last) return &w;
    return nullptr;
}

std::vector<std::string> phraseRuleProblems(const MessageLayout& m, const std::vector<Morpheme>& words) {
    std::vector<std::string> out;
    for (size_t k = 1; k < m.glyphs.size(); ++k) {
        if (!m.wrapped[k] || m.blankBefore[k]) continue;
        const Morpheme* w = wordAt(words, k);
        if (!w) continue;
        const std::string where = context(m, k);
        // A word over glyphs [3, 6) with a wrap at 4 is cut; otherwise the word begins right at
        // the wrap.
        if (w->first < k)
            out.push_back(where + ": the wrap cuts the word " + u8(w->surface) + " (" + w->features + ")");
        else if (dependentWord(*w))
            out.push_back(where + ": the line starts with " + u8(w->surface) + " (" + w->features +
                          "), which cannot start a phrase");
    }
    return out;
}

// Does not look at m.wrapped, so it can rate a break at a glyph where no wrap falls now.
bool goodBreakBefore(const MessageLayout& m, const std::vector<Morpheme>& words, size_t k) {
    if (k == 0 || k >= m.glyphs.size()) return false;
    const Morpheme* w = wordAt(words, k);
    if (!w || w->first != k || dependentWord(*w)) return false;
    const char32_t a = m.glyphs[k - 1].ch, b = m.glyphs[k].ch;
    return !(kanji(a) && kanji(b)) && !(katakana(a) && katakana(b));
}

}  // namespace vmtest
