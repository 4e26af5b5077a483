/*
 * Writes an atlas from sorted characters and their cells, and looks cells up in one without
 * copying it. The writer and read() refuse the same faults in the characters' order and range,
 * because cell() finds a character by binary search over the code points in the file. A position
 * in that table is also the position of the cell within each face's block. The box for a missing
 * glyph is built apart from any atlas.
 */
#include "formats/glyph_atlas.h"

#include <cstring>

namespace vm {

namespace {

constexpr char kMagic[4] = {'V', 'M', 'G', 'L'};
constexpr uint32_t kLastCodePoint = 0x10FFFF;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Returns false, but the callers here ignore that and return nullopt themselves; a null `why`
// drops the reason.
bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

}  // namespace

const GlyphGreys& missingGlyphBox() {
    static const GlyphGreys box = [] {
        GlyphGreys g{};
        const int first = kMissingGlyphTop, last = kMissingGlyphBottom - 1;
        // The same bounds serve rows and columns, so the box is square: each i sets one pixel on
        // the left, right, top and bottom edges, at rows and columns 4 and 27. The corners are set
        // twice, which does no harm.
        for (int i = first; i <= last; ++i)
            for (int p : {i * kGlyphCell + first, i * kGlyphCell + last, first * kGlyphCell + i, last * kGlyphCell + i})
                g[size_t(p)] = 255;
        return g;
    }();
    return box;
}

std::optional<std::string> writeGlyphAtlas(std::span<const char32_t> chars, std::span<const GlyphGreys> gothic,
                                           std::span<const GlyphGreys> mincho, std::string* why) {
    if (gothic.size() != chars.size() || mincho.size() != chars.size()) {
        fail(why, std::to_string(chars.size()) + " characters with " + std::to_string(gothic.size()) + " gothic and " +
                      std::to_string(mincho.size()) + " mincho cells");
        return std::nullopt;
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        // Strictly ascending, so a duplicate is refused as well as a step back.
        if (uint32_t(chars[i]) > kLastCodePoint || (i > 0 && chars[i] <= chars[i - 1])) {
            fail(why, "character " + std::to_string(i) + " is out of order or beyond Unicode");
            return std::nullopt;
        }
    }
    std::string file(kMagic, sizeof kMagic);
    file.reserve(8 + chars.size() * (4 + 2 * kGlyphCellBytes));
    putLe32(file, uint32_t(chars.size()));
    for (char32_t c : chars) putLe32(file, uint32_t(c));
    // All gothic cells go before all mincho ones; cell() counts on this when it skips a whole
    // face.
    for (auto face : {gothic, mincho})
        for (const GlyphGreys& g : face) file.append(reinterpret_cast<const char*>(g.data()), g.size());
    return file;
}

std::optional<GlyphAtlas> GlyphAtlas::read(std::span<const uint8_t> file, std::string* why) {
    if (file.size() < 8 || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        fail(why, "not a glyph atlas (no VMGL at its start)");
        return std::nullopt;
    }
    const uint32_t n = le32(file.data() + 4);
    // In 64 bits: a count near 2^32 must not wrap round to a small file
    // (the browser's size_t is 32 bits).
    const uint64_t want = 8 + uint64_t(n) * (4 + 2 * kGlyphCellBytes);
    // The size must match exactly, so trailing bytes are refused too: 3 characters take 8 + 3 *
    // 2052 = 6164 bytes. After this check the reads below and in cell() stay within the file.
    if (file.size() != want) {
        fail(why, std::to_string(n) + " characters take " + std::to_string(want) + " bytes, the file has " +
                      std::to_string(file.size()));
        return std::nullopt;
    }
    const uint8_t* codes = file.data() + 8;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = le32(codes + 4 * size_t(i));
        if (c > kLastCodePoint || (i > 0 && c <= le32(codes + 4 * size_t(i - 1)))) {
            fail(why, "character " + std::to_string(i) + " is out of order or beyond Unicode");
            return std::nullopt;
        }
    }
    return GlyphAtlas(file, n);
}

// `i` must be below size(); it is not checked here, and a larger one would read cell bytes as a
// code point.
char32_t GlyphAtlas::character(size_t i) const { return char32_t(le32(file_.data() + 8 + 4 * i)); }

std::span<const uint8_t> GlyphAtlas::cell(char32_t ch, AtlasFace face) const {
    const uint8_t* codes = file_.data() + 8;
    // Narrows to the first code point not below `ch`; lo ends at count_ when all are below it, or
    // when the atlas is empty.
    uint32_t lo = 0, hi = count_;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (le32(codes + 4 * size_t(mid)) < uint32_t(ch)) lo = mid + 1;
        else hi = mid;
    }
    // The count is tested first, since at lo == count_ there is no code point left to compare.
    if (lo == count_ || le32(codes + 4 * size_t(lo)) != uint32_t(ch)) return {};
    const size_t faceIndex = face == AtlasFace::Gothic ? 0 : 1;
    // For example, with 3 characters, the second one in mincho has lo = 1 and starts at 8 + 12 +
    // (3 + 1) * 1024 = 4116.
    return file_.subspan(8 + 4 * size_t(count_) + (faceIndex * count_ + lo) * kGlyphCellBytes, kGlyphCellBytes);
}

}  // namespace vm
