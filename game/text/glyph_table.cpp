// The glyph table "font\word_t.": which characters the bitmap font holds
// and in which cell. Read once at start-up; any fault in it ends the game.
#include "text/glyph_table.h"

#include <algorithm>
#include <cmath>

#include "formats/sjis.h"
#include "shell/game.h"

namespace vm {

namespace {
const std::string kGlyphFile = "font\\word_t.";

GlyphTableRead refused(std::string why) { return {std::nullopt, std::move(why)}; }
}  // namespace

GlyphTableRead readGlyphTableBytes(std::span<const uint8_t> bytes) {
    SjisTextReader in(std::string(bytes.begin(), bytes.end()));

    // Rows, then columns, separated by a comma or a line break.
    const auto rowsItem = in.item();
    if (!rowsItem) return refused(std::string("size: ") + in.error());
    const auto columnsItem = in.item();
    if (!columnsItem) return refused(std::string("size: ") + in.error());
    const double rows = std::floor(readDecimal(*rowsItem));
    const double columns = std::floor(readDecimal(*columnsItem));
    if (!(rows >= 0 && columns >= 0 && rows <= kMaxGlyphCells && columns <= kMaxGlyphCells))
        return refused("not a table size: " + std::to_string(rows) + " x " + std::to_string(columns));
    if (rows * columns > kMaxGlyphCells)
        return refused(std::to_string(int(rows)) + " x " + std::to_string(int(columns)) + " cells, more than " +
                       std::to_string(kMaxGlyphCells));
    GlyphTable t;
    t.rows = int(rows);
    t.columns = int(columns);

    // Character c of line r is entry r * columns + c; a short line leaves
    // empty entries (0), which match no character; a long line's excess is
    // not part of the table.
    t.chars.assign(size_t(t.rows) * size_t(t.columns), 0);
    for (int r = 0; r < t.rows; ++r) {
        const auto line = in.line();
        if (!line) return refused("row " + std::to_string(r) + ": " + in.error());
        const size_t n = std::min(line->size(), size_t(t.columns));
        for (size_t c = 0; c < n; ++c) t.chars[size_t(r) * size_t(t.columns) + c] = (*line)[c];
    }

    // A character listed twice is drawn from its first cell, as a search
    // from entry 0 upwards finds it.
    t.index.reserve(t.chars.size());
    for (size_t k = 0; k < t.chars.size(); ++k)
        if (t.chars[k] != 0) t.index.emplace(t.chars[k], int(k));
    return {std::move(t), {}};
}

void Game::readGlyphTable() {
    auto fatal = [&](const std::string& why) {
        return FatalError("Cannot read the glyph table \"" + kGlyphFile + "\" (" + svc.files.resolve(kGlyphFile) +
                          "): " + why);
    };
    FileError err = FileError::None;
    const auto bytes = svc.files.read(kGlyphFile, &err);
    if (!bytes) throw fatal(fileErrorText(err));
    GlyphTableRead read = readGlyphTableBytes(*bytes);
    if (!read.table) throw fatal(read.error);
    glyphRows = read.table->rows;
    glyphColumns = read.table->columns;
    glyphChars = std::move(read.table->chars);
    glyphIndex = std::move(read.table->index);
}

}  // namespace vm
