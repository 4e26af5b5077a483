#include "backends/web/web_fonts.h"

#include <algorithm>
#include <cstring>

namespace vm {

namespace {
constexpr int kCell = 32;
constexpr size_t kCellBytes = kCell * kCell;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// What is drawn for a character the glyph file lacks: the hollow box the
// desktop draws when no face has it.
void placeholder(uint32_t* cell) {
    for (int i = 4; i <= 27; ++i)
        for (int p : {i * kCell + 4, i * kCell + 27, 4 * kCell + i, 27 * kCell + i}) cell[p] = 0xFFFFFFu;
}
}  // namespace

bool AtlasFontRasterizer::load(Bytes file) {
    if (file.size() < 8 || std::memcmp(file.data(), "VMGL", 4) != 0) return false;
    const uint32_t n = le32(file.data() + 4);
    if (file.size() != 8 + size_t(n) * 4 + size_t(n) * 2 * kCellBytes) return false;
    file_ = std::move(file);
    count_ = n;
    return true;
}

void AtlasFontRasterizer::render(char32_t ch, FontFace face, uint32_t* cell) {
    const uint8_t* codes = file_.data() + 8;
    uint32_t lo = 0, hi = count_;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (le32(codes + 4 * mid) < uint32_t(ch)) lo = mid + 1;
        else hi = mid;
    }
    if (lo == count_ || le32(codes + 4 * lo) != uint32_t(ch)) {
        placeholder(cell);
        return;
    }
    const size_t faceIndex = face == FontFace::Gothic ? 0 : 1;
    const uint8_t* grey = codes + 4 * size_t(count_) + (faceIndex * count_ + lo) * kCellBytes;
    // Only the character's own pixels change; the rest of the cell stays as given.
    for (size_t i = 0; i < kCellBytes; ++i)
        if (grey[i]) cell[i] = uint32_t(grey[i]) * 0x010101u;
}

}  // namespace vm
