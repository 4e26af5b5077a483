// The glyph table "font\word_t.": which characters the bitmap font holds
// and in which cell. Read once at start-up; any fault in it ends the game.
#include <algorithm>
#include <cmath>

#include "formats/sjis.h"
#include "shell/game.h"

namespace vm {

namespace {
const std::string kGlyphFile = "font\\word_t.";
constexpr int kMaxGlyphCells = 5001;
}  // namespace

void Game::readGlyphTable() {
    auto fatal = [&](const std::string& why) {
        return FatalError("Cannot read the glyph table \"" + kGlyphFile + "\" (" + svc.files.resolve(kGlyphFile) +
                          "): " + why);
    };
    FileError err = FileError::None;
    const auto bytes = svc.files.read(kGlyphFile, &err);
    if (!bytes) throw fatal(fileErrorText(err));
    SjisTextReader in(std::string(bytes->begin(), bytes->end()));

    // Rows, then columns, separated by a comma or a line break.
    const auto rowsItem = in.item();
    if (!rowsItem) throw fatal(std::string("size: ") + in.error());
    const auto columnsItem = in.item();
    if (!columnsItem) throw fatal(std::string("size: ") + in.error());
    const double rows = std::floor(readDecimal(*rowsItem));
    const double columns = std::floor(readDecimal(*columnsItem));
    if (!(rows >= 0 && columns >= 0 && rows <= kMaxGlyphCells && columns <= kMaxGlyphCells))
        throw fatal("not a table size: " + std::to_string(rows) + " x " + std::to_string(columns));
    if (rows * columns > kMaxGlyphCells)
        throw fatal(std::to_string(int(rows)) + " x " + std::to_string(int(columns)) + " cells, more than " +
                    std::to_string(kMaxGlyphCells));
    glyphRows = int(rows);
    glyphColumns = int(columns);

    // Character c of line r is entry r * columns + c; a short line leaves
    // empty entries (0), which match no character; a long line's excess is
    // not part of the table.
    glyphChars.assign(size_t(glyphRows) * size_t(glyphColumns), 0);
    for (int r = 0; r < glyphRows; ++r) {
        const auto line = in.line();
        if (!line) throw fatal("row " + std::to_string(r) + ": " + in.error());
        const size_t n = std::min(line->size(), size_t(glyphColumns));
        for (size_t c = 0; c < n; ++c) glyphChars[size_t(r) * size_t(glyphColumns) + c] = (*line)[c];
    }

    // A character listed twice is drawn from its first cell, as a search
    // from entry 0 upwards finds it.
    glyphIndex.clear();
    glyphIndex.reserve(glyphChars.size());
    for (size_t k = 0; k < glyphChars.size(); ++k)
        if (glyphChars[k] != 0) glyphIndex.emplace(glyphChars[k], int(k));
}

}  // namespace vm
