// The glyph atlas: the system faces' cells of every character the game's
// texts use, rasterised once by the desktop's FreeType code when the site
// is built (tools/web_assets) and drawn from where there is no FreeType
// (the browser), so that both editions draw the same pixels. And the one
// cell both draw for a character they have no glyph of.
//
// The file: "VMGL", a count N, N code points in ascending order (none
// above U+10FFFF), then N cells for the gothic face and N for the mincho
// face, each 32 x 32 grey bytes, rows top down. Numbers are 32 bits,
// little-endian.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vm {

inline constexpr int kGlyphCell = 32;
inline constexpr size_t kGlyphCellBytes = size_t(kGlyphCell) * kGlyphCell;
using GlyphGreys = std::array<uint8_t, kGlyphCellBytes>;

// A hollow box on rows kMissingGlyphTop to kMissingGlyphBottom - 1: a
// missing font or character is plain to see rather than silent.
inline constexpr int kMissingGlyphTop = 4, kMissingGlyphBottom = 28;
const GlyphGreys& missingGlyphBox();

enum class AtlasFace { Gothic, Mincho };

// The file for CHARS with their cells in each face (one cell a character,
// in the same order); nullopt with the reason when the characters are out
// of order, beyond Unicode or not as many as the cells.
std::optional<std::string> writeGlyphAtlas(std::span<const char32_t> chars, std::span<const GlyphGreys> gothic,
                                           std::span<const GlyphGreys> mincho, std::string* why = nullptr);

// A view of an atlas file: the bytes must outlive it.
class GlyphAtlas {
public:
    // nullopt with the reason when the bytes are no atlas: another file, a
    // size that is not its count's, code points out of order or beyond Unicode.
    static std::optional<GlyphAtlas> read(std::span<const uint8_t> file, std::string* why = nullptr);

    size_t size() const { return count_; }
    char32_t character(size_t i) const;
    // The character's 32 x 32 greys in FACE; empty when the atlas lacks it.
    std::span<const uint8_t> cell(char32_t ch, AtlasFace face) const;

private:
    GlyphAtlas(std::span<const uint8_t> file, uint32_t count) : file_(file), count_(count) {}
    std::span<const uint8_t> file_;
    uint32_t count_ = 0;
};

}  // namespace vm
