// The glyph table "font\word_t." read from its bytes, without a game: the
// start-up read and the fuzzer call the same function.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vm {

constexpr int kMaxGlyphCells = 5001;

struct GlyphTable {
    int rows = 0, columns = 0;
    std::vector<char32_t> chars;              // rows * columns entries, 0 = empty
    std::unordered_map<char32_t, int> index;  // first entry of each character
};

// A table, or why the bytes are none (the start-up failure names the file).
struct GlyphTableRead {
    std::optional<GlyphTable> table;
    std::string error;
};

GlyphTableRead readGlyphTableBytes(std::span<const uint8_t> bytes);

}  // namespace vm
