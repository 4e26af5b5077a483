// The glyph atlas the site is built with and the browser draws from, and
// the box drawn for a character without a glyph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/glyph_atlas.h"

using namespace vm;

namespace {

// Sets every third byte to its index plus `grey`, cut to eight bits, and leaves the bytes between
// at 0: cellOf(1) starts 1, 0, 0, 4, 0, 0, 7. Cells made from different greys differ from byte 0
// on.
GlyphGreys cellOf(uint8_t grey) {
    GlyphGreys g{};
    for (size_t i = 0; i < g.size(); i += 3) g[i] = uint8_t(grey + i);
    return g;
}

// The view borrows the string's storage, so the string has to stay alive and unchanged while the
// view is read.
std::span<const uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Overwrites four bytes that must already be there, lowest byte first, so the string keeps its
// length: 0x110000 becomes 00 00 11 00.
void putLe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Gothic cells begin with 1, 11, 21, 31, 41 and mincho cells with 5, 15, 25, 35, 45, so a cell
// returned for the wrong character or the wrong face cannot compare equal.
TEST(GlyphAtlas, EachCharacterIsFoundInEachFaceAndNothingElse) {
    const std::vector<char32_t> chars = {U' ', U'A', U'あ', U'漢', U'\U0010FFFF'};
    std::vector<GlyphGreys> gothic, mincho;
    for (size_t i = 0; i < chars.size(); ++i) {
        gothic.push_back(cellOf(uint8_t(10 * i + 1)));
        mincho.push_back(cellOf(uint8_t(10 * i + 5)));
    }
    std::string why;
    const auto file = writeGlyphAtlas(chars, gothic, mincho, &why);
    ASSERT_TRUE(file) << why;
    EXPECT_EQ(file->substr(0, 4), "VMGL");
    // Eight bytes come first, then four for each character's code and one cell for each of the two
    // faces.
    EXPECT_EQ(file->size(), 8 + chars.size() * (4 + 2 * kGlyphCellBytes));
    const auto atlas = GlyphAtlas::read(bytesOf(*file), &why);
    ASSERT_TRUE(atlas) << why;
    ASSERT_EQ(atlas->size(), chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(atlas->character(i), chars[i]);
        const auto g = atlas->cell(chars[i], AtlasFace::Gothic), m = atlas->cell(chars[i], AtlasFace::Mincho);
        // The three-iterator std::equal below takes its length from the atlas's cell alone, so an
        // empty cell would pass unless the size is pinned first.
        ASSERT_EQ(g.size(), kGlyphCellBytes);
        ASSERT_EQ(m.size(), kGlyphCellBytes);
        EXPECT_TRUE(std::equal(g.begin(), g.end(), gothic[i].begin())) << "gothic " << i;
        EXPECT_TRUE(std::equal(m.begin(), m.end(), mincho[i].begin())) << "mincho " << i;
    }
    // These lie below the first character, between neighbours, and one below the last. A lookup
    // that settles for the nearest entry would return a cell here instead of an empty span.
    for (char32_t missing : {U'\0', U'B', U'い', U'\U0010FFFE'})
        EXPECT_TRUE(atlas->cell(missing, AtlasFace::Gothic).empty()) << unsigned(missing);

    // No characters at all is a valid atlas, which reads back and finds nothing.
    const auto none = writeGlyphAtlas({}, {}, {});
    ASSERT_TRUE(none);
    const auto empty = GlyphAtlas::read(bytesOf(*none));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->cell(U'A', AtlasFace::Mincho).empty());
}

TEST(GlyphAtlas, WhatIsNoAtlasIsRefusedWithItsReason) {
    const std::vector<GlyphGreys> one(1, cellOf(7)), two(2, cellOf(7));
    // The count is at byte 4 and the codes of A and B at bytes 8 and 12; the cases below patch
    // those places.
    const std::string good = *writeGlyphAtlas(std::vector<char32_t>{U'A', U'B'}, two, two);
    // Takes the string by value, so each case damages its own copy and `good` stays whole.
    auto with = [](std::string s, size_t at, uint32_t v) {
        putLe32(s, at, v);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"empty", "", "not a glyph atlas"},
        {"another file", "1,16\r\nABCDEFGHIJKLMNOP\r\n", "not a glyph atlas"},
        {"cut inside a cell", good.substr(0, good.size() - 1), "the file has"},
        {"a byte after the last cell", good + "x", "the file has"},
        {"a count above its cells", with(good, 4, 3), "3 characters take"},
        // 8 + 0x40000001 * 2052 bytes is 2060 modulo 2^32, a one-character atlas's size
        {"a count that wraps in 32 bits", with(*writeGlyphAtlas(std::vector<char32_t>{U'A'}, one, one), 4, 0x40000001),
         "1073741825 characters take"},
        {"out of order", with(good, 12, 0x40), "character 1 is out of order"},
        {"twice the same", with(good, 12, 'A'), "character 1 is out of order"},
        {"beyond Unicode", with(good, 12, 0x110000), "character 1 is out of order or beyond Unicode"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(GlyphAtlas::read(bytesOf(c.bytes), &why)) << c.name;
        // Only a part of the reason is compared, so the full message may say more than the case
        // lists.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

TEST(GlyphAtlas, TheWriterRefusesWhatTheReaderWould) {
    const std::vector<GlyphGreys> one(1, cellOf(1)), two(2, cellOf(1));
    const std::vector<char32_t> inOrder = {U'A', U'B'}, reversed = {U'B', U'A'}, twice = {U'A', U'A'},
                                beyond = {U'A', char32_t(0x110000)};
    std::string why;
    EXPECT_FALSE(writeGlyphAtlas(inOrder, one, two, &why));
    EXPECT_NE(why.find("2 characters with 1 gothic and 2 mincho cells"), std::string::npos) << why;
    // In each of the three lists the fault is at index 1, counted from 0, so one expected text
    // serves all. `why` is cleared first so that a message from the round before cannot satisfy
    // the search.
    for (const auto* chars : {&reversed, &twice, &beyond}) {
        why.clear();
        EXPECT_FALSE(writeGlyphAtlas(*chars, two, two, &why));
        EXPECT_NE(why.find("character 1"), std::string::npos) << why;
    }
}

TEST(GlyphAtlas, TheMissingGlyphIsAHollowBox) {
    // The outline is one pixel thick and runs from 4 to 27 with both ends included, 24 pixels each
    // way; the inside and the margin stay 0.
    GlyphGreys want{};
    for (int y = 4; y <= 27; ++y)
        for (int x = 4; x <= 27; ++x)
            if (x == 4 || x == 27 || y == 4 || y == 27) want[size_t(y * kGlyphCell + x)] = 255;
    EXPECT_TRUE(missingGlyphBox() == want);
    EXPECT_EQ(kMissingGlyphTop, 4);
    // The bottom is exclusive: one past row 27, so bottom minus top gives the height of 24.
    EXPECT_EQ(kMissingGlyphBottom, 28);
}
