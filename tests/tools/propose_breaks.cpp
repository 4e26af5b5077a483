// The editor's aid for the line breaks of the scenario texts: lays out
// every message as the game composes and draws it, reads it with MeCab,
// and reports each automatic wrap with the words on both sides of it.
// Where a wrap breaks a rule it proposes a "#" at the last phrase start
// before it on the same line, and shows the message with the breaks it
// proposes.
//
//   propose_breaks [--all]      (--all: every wrapped message, not only the faulty ones)
//   propose_breaks --shots DIR  the message window of every message as the game
//                               draws it, DIR/COLUMN_ROW.png, to look at
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "formats/utf8.h"
#include "tests/support/phrase_breaks.h"

using namespace vmtest;

namespace {

std::string u8(const std::u32string& s) { return vm::utf8(s); }

std::vector<std::string> problems(const MessageLayout& m, const std::vector<Morpheme>& words) {
    std::vector<std::string> p = glyphRuleProblems(m);
    for (std::string& s : phraseRuleProblems(m, words)) p.push_back(s);
    return p;
}

// The message drawn as lines, "|" where a wrap opens one and "#" where a break does.
std::string drawn(const MessageLayout& m) {
    std::string s;
    for (size_t k = 0; k < m.glyphs.size(); ++k) {
        if (m.wrapped[k]) s += " | ";
        if (m.afterHash[k]) s += " # ";
        s += u8(std::u32string(1, m.glyphs[k].ch));
    }
    return s;
}

// The first wrap that a rule objects to: the wrap itself, or the wrap that
// opened a line the rules find too short.
size_t faultyWrap(const MessageLayout& m, const std::vector<Morpheme>& words) {
    for (size_t k = 1; k < m.glyphs.size(); ++k) {
        if (!m.wrapped[k]) continue;
        if (!goodBreakBefore(m, words, k)) return k;
        // a short line after this wrap: break earlier on the line before
        size_t end = k;
        while (end < m.glyphs.size() && m.glyphs[end].line == m.glyphs[k].line) ++end;
        const bool last = end == m.glyphs.size();
        const bool beforeHash = !last && m.afterHash[end];
        if ((last && end - k <= 2) || (beforeHash && end - k < 6)) return k;
    }
    return 0;
}

// "#" before glyph j: right after the glyph before it, ahead of any codes.
std::u32string breakBefore(const MessageLayout& m, size_t j) {
    const size_t at = m.glyphs[j - 1].at + 1;
    return m.text.substr(0, at) + U'#' + m.text.substr(at);
}

// Every message in the message window of the game, from a copy of the
// built game folder (the game writes nothing into the build).
int shots(const std::string& dir) {
    namespace fs = std::filesystem;
    const fs::path game = fs::path(dir) / "game";
    fs::create_directories(game);
    for (const auto& e : fs::recursive_directory_iterator(VALMERIO_GAME_DIR)) {
        const fs::path rel = fs::relative(e.path(), VALMERIO_GAME_DIR);
        if (rel == "valmerio" || rel == "D_System" || rel == "fontcfg.txt") continue;
        if (e.is_directory()) fs::create_directories(game / rel);
        else fs::copy_file(e.path(), game / rel, fs::copy_options::overwrite_existing);
    }
    vmtest::Run run(game.string());
    vm::Game& g = run.game();
    run.start();
    g.総合(vm::tick::Nothing);
    g.ConfigrationS.hide();
    const int rows[3] = {64, 78, 11};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < rows[c]; ++r) {
            g.Message(c, r, 0);
            run.shot(dir + "/" + std::to_string(c) + "_" + (r < 10 ? "0" : "") + std::to_string(r) + ".png");
        }
    fs::remove_all(game);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--shots") == 0) return shots(argv[2]);
    const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
    vmtest::Run run(VALMERIO_GAME_DIR);
    vm::Game& g = run.game();
    g.メインデータ展開();
    struct Cell {
        int column, row;
    };
    std::vector<Cell> cells;
    std::vector<MessageLayout> messages;
    const int rows[3] = {64, 78, 11};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < rows[c]; ++r) {
            cells.push_back({c, r});
            messages.push_back(layOutMessage(g.scenarioText[size_t(r)][size_t(c)], g.quoteMark));
        }
    std::string why;
    const auto read = readWithMecab(messages, why);
    if (!read) {
        std::cerr << "propose_breaks: " << why << "\n";
        return 2;
    }
    int wraps = 0, faulty = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const MessageLayout& m = messages[i];
        const std::vector<Morpheme>& words = (*read)[i];
        bool wrapsHere = false;
        for (size_t k = 1; k < m.glyphs.size(); ++k) wrapsHere = wrapsHere || m.wrapped[k];
        const std::vector<std::string> p = problems(m, words);
        for (size_t k = 1; k < m.glyphs.size(); ++k) wraps += m.wrapped[k];
        if (!p.empty()) ++faulty;
        if (!(all ? wrapsHere : !p.empty())) continue;
        std::cout << cells[i].column << "/" << cells[i].row << "  " << drawn(m) << "\n";
        for (size_t k = 1; k < m.glyphs.size(); ++k) {
            if (!m.wrapped[k]) continue;
            const Morpheme* before = wordAt(words, k - 1);
            const Morpheme* after = wordAt(words, k);
            std::cout << "    wrap before glyph " << k << ": " << (before ? u8(before->surface) + " " + before->features : "?")
                      << "  |  " << (after ? u8(after->surface) + " " + after->features : "?") << "\n";
        }
        for (const std::string& s : p) std::cout << "    ! " << s << "\n";
        // propose: move each faulty wrap back to the last phrase start on its line
        MessageLayout fixed = m;
        for (int round = 0; round < 4; ++round) {
            const size_t k = faultyWrap(fixed, words);
            if (k == 0) break;
            const int line = fixed.glyphs[k - 1].line;
            size_t start = k - 1;
            while (start > 0 && fixed.glyphs[start - 1].line == line) --start;
            size_t j = k - 1;
            while (j > start + 5 && !goodBreakBefore(fixed, words, j)) --j;
            if (j <= start + 5) break;
            fixed = layOutMessage(breakBefore(fixed, j), g.quoteMark);
        }
        if (fixed.text != m.text)
            std::cout << "    proposed: " << u8(fixed.text) << "\n              " << drawn(fixed) << "\n";
        std::cout << "\n";
    }
    std::cout << messages.size() << " messages, " << wraps << " automatic wraps, " << faulty << " messages to mend\n";
    return 0;
}
