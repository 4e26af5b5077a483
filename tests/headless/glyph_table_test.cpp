// The glyph table "font\word_t.": its shape, its cells, its first-match
// index, and the faults that end start-up.
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "formats/sjis.h"
#include "formats/utf8.h"
#include "tests/support/fixture.h"

namespace {

// A game folder with the start-up pictures and the given glyph file bytes.
struct GlyphDir {
    // Declaration order matters here: run is built from dir's path and g refers into run, so dir
    // must come first and g last. The glyph file is written in the constructor body, after run
    // exists but before a test calls start() or readGlyphTable().
    vmtest::TempGameDir dir{true, ""};
    vmtest::Run run{dir.path()};
    vm::Game& g = run.game();
    explicit GlyphDir(const std::string& bytes) { dir.write("font/word_t", bytes); }
};

// The encoder's result is dereferenced unchecked, so pass only text that Shift-JIS can represent.
std::string sjis(const char* utf8) { return *vm::sjisEncode(vm::utf32(utf8)); }

// What the search from entry 0 upwards finds; -1 when nothing matches.
int linearSearch(const vm::Game& g, char32_t ch) {
    // This is the reference for the index: scanning upwards makes the lowest entry win when a
    // character occurs twice.
    for (size_t k = 0; k < g.glyphChars.size(); ++k)
        if (g.glyphChars[k] == ch) return int(k);
    return -1;
}
int indexed(const vm::Game& g, char32_t ch) {
    auto it = g.glyphIndex.find(ch);
    return it == g.glyphIndex.end() ? -1 : it->second;
}

// Cells are stored row by row, so a character sits at row * columns + column. In the 3,3 case the
// lines "A", "" and "DEFGH" become A00, 000 and DEF: short lines are padded with zeros and the
// surplus GH is dropped. That expected string needs its explicit length of 9, because its embedded
// zeros would otherwise end it after A.
TEST(GlyphTable, CellsFollowRowsAndColumns) {
    struct Case {
        const char* what;
        std::string bytes;
        int rows, columns;
        std::u32string cells;  // 0 for empty entries
    } cases[] = {
        {"comma", "2,3\r\nABC\r\nDEF\r\n", 2, 3, U"ABCDEF"},
        {"line break", "2\r\n3\r\nABC\r\nDEF\r\n", 2, 3, U"ABCDEF"},
        {"blank after the comma", "2, 3\r\nABC\r\nDEF", 2, 3, U"ABCDEF"},
        {"short and long lines", "3,3\r\nA\r\n\r\nDEFGH\r\n", 3, 3, std::u32string(U"A\0\0\0\0\0DEF", 9)},
        {"Shift-JIS characters", "1,4\r\n" + sjis("あ＠ｱ－") + "\r\n", 1, 4, U"あ＠ｱ－"},
        {"blank cells are characters", "1,3\r\n" + sjis("A　 ") + "\r\n", 1, 3, U"A　 "},
        {"nothing", "0,0\r\n", 0, 0, U""},
    };
    for (const auto& c : cases) {
        GlyphDir d(c.bytes);
        ASSERT_NO_THROW(d.g.readGlyphTable()) << c.what;
        EXPECT_EQ(d.g.glyphRows, c.rows) << c.what;
        EXPECT_EQ(d.g.glyphColumns, c.columns) << c.what;
        EXPECT_EQ(std::u32string(d.g.glyphChars.begin(), d.g.glyphChars.end()), c.cells) << c.what;
        EXPECT_EQ(d.g.glyphIndex.count(0), 0u) << c.what << ": an empty entry matched";
        for (char32_t ch : c.cells)
            if (ch != 0) {
                // Zeros are skipped because the two lookups differ there by design: the scan would
                // stop at the first empty entry, while the index must not hold one.
                EXPECT_EQ(indexed(d.g, ch), linearSearch(d.g, ch)) << c.what;
            }
    }
}

// With four columns, A sits at 0, 2 and 7, B at 1 and 5, C at 3 and 4, and D at 6 only. An index
// that let later entries overwrite earlier ones would give 7, 5 and 4 for the first three.
TEST(GlyphTable, DuplicatesResolveToTheFirstEntry) {
    GlyphDir d("2,4\r\nABAC\r\nCBDA\r\n");
    d.g.readGlyphTable();
    EXPECT_EQ(indexed(d.g, U'A'), 0);
    EXPECT_EQ(indexed(d.g, U'B'), 1);
    EXPECT_EQ(indexed(d.g, U'C'), 3);
    EXPECT_EQ(indexed(d.g, U'D'), 6);
    EXPECT_EQ(indexed(d.g, U'E'), -1);
    for (char32_t ch : std::u32string(U"ABCDE")) EXPECT_EQ(indexed(d.g, ch), linearSearch(d.g, ch));
}

TEST(GlyphTable, LargestTableFits) {
    // Both shapes hold exactly 5001 cells (1 * 5001 and 3 * 1667), so the limit applies to the
    // product and not to either dimension.
    for (const char* size : {"1,5001", "3,1667"}) {
        std::string bytes = std::string(size) + "\r\n";
        // Reading the row count from the first character works only while it is a single digit.
        const int rows = size[0] - '0';
        // Empty lines are enough, but each row needs one, since a missing row is a fault of its
        // own.
        for (int r = 0; r < rows; ++r) bytes += "\r\n";
        GlyphDir d(bytes);
        ASSERT_NO_THROW(d.g.readGlyphTable()) << size;
        EXPECT_EQ(d.g.glyphChars.size(), 5001u) << size;
    }
}

TEST(GlyphTable, FaultsEndStartUpNamingTheFile) {
    // 2 * 2501 = 5002 is one cell over the limit. "row 1" counts from zero, so it names the absent
    // second row. The last case ends on 0x82, a lead byte without its trail byte.
    struct Case { const char* what; std::string bytes; const char* reason; } cases[] = {
        {"5041 cells", "71,71\r\n", "more than 5001"},
        {"5002 cells", "2,2501\r\nA\r\nB\r\n", "more than 5001"},
        {"negative size", "-1,3\r\n", "table size"},
        {"too few rows", "2,3\r\nABC\r\n", "row 1"},
        {"no size", "", "size"},
        {"not Shift-JIS", "1,3\r\nA\x82", "not Shift-JIS"},
    };
    for (const auto& c : cases) {
        GlyphDir d(c.bytes);
        try {
            // Going through start() rather than readGlyphTable() shows that the fault really stops
            // start-up. ADD_FAILURE, unlike FAIL, lets the remaining cases run.
            d.run.start();
            ADD_FAILURE() << c.what << ": start-up went on";
        } catch (const vm::FatalError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("font\\word_t."), std::string::npos) << c.what << ": " << msg;
            EXPECT_NE(msg.find(c.reason), std::string::npos) << c.what << ": " << msg;
        }
    }
}

TEST(GlyphTable, MissingFileIsFatal) {
    vmtest::TempGameDir dir(true, "");
    vmtest::Run run(dir.path());
    try {
        run.start();
        FAIL() << "start-up went on without its glyph table";
    } catch (const vm::FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("font\\word_t."), std::string::npos) << e.what();
    }
}

TEST(GlyphTable, StartupReadsTheFixturesTable) {
    vmtest::TempGameDir dir;  // "1,16" and "ABC"
    vmtest::Run run(dir.path());
    run.start();
    EXPECT_EQ(run.game().glyphRows, 1);
    EXPECT_EQ(run.game().glyphColumns, 16);
    EXPECT_EQ(indexed(run.game(), U'C'), 2);
    // The row has only three characters, yet the table keeps all 1 * 16 entries.
    EXPECT_EQ(run.game().glyphChars.size(), 16u);
}

}  // namespace
