// The glyph table reader on any bytes: a table that keeps its shape and
// first-match index, or a reason for the start-up failure.
#include "text/glyph_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vm::GlyphTableRead r = vm::readGlyphTableBytes(std::span<const uint8_t>(data, size));
    if (!r.table) {
        if (r.error.empty()) __builtin_trap();
        return 0;
    }
    const vm::GlyphTable& t = *r.table;
    if (t.rows < 0 || t.columns < 0 || size_t(t.rows) * size_t(t.columns) != t.chars.size() ||
        t.chars.size() > size_t(vm::kMaxGlyphCells))
        __builtin_trap();
    // Every entry of the index is a cell of its character, and none of that
    // character's cells comes before it.
    for (const auto& [ch, k] : t.index)
        if (ch == 0 || k < 0 || size_t(k) >= t.chars.size() || t.chars[size_t(k)] != ch) __builtin_trap();
    for (size_t k = 0; k < t.chars.size(); ++k) {
        if (t.chars[k] == 0) continue;
        const auto it = t.index.find(t.chars[k]);
        if (it == t.index.end() || size_t(it->second) > k) __builtin_trap();
    }
    return 0;
}
