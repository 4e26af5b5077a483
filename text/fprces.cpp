// The markup text renderer: a whole text drawn at once in 32 x 32 cells,
// with its colour, line-break and sound codes acting where they stand.
#include <algorithm>

#include "shell/game.h"

namespace vm {

namespace {

constexpr int kCell = 32;
constexpr int kLastColumnX = 672;  // a glyph that would start further right goes to the next line

// The number written in `count` characters from `from` (fewer when the text
// ends first), read the way the game always read them: blanks first are
// skipped, a sign may lead, then digits up to the first character that is
// not one; a leading part that is no number at all reads as 0.
int numberAt(const std::u32string& text, size_t from, size_t count) {
    size_t i = from;
    const size_t end = from < text.size() ? std::min(text.size(), from + count) : from;
    while (i < end && (text[i] == U' ' || text[i] == U'\t')) ++i;
    bool negative = false;
    if (i < end && (text[i] == U'+' || text[i] == U'-')) negative = text[i++] == U'-';
    int n = 0;
    for (; i < end && text[i] >= U'0' && text[i] <= U'9'; ++i) n = n * 10 + int(text[i] - U'0');
    return negative ? -n : n;
}

}  // namespace

void Game::Fprces(int x, int y, const std::u32string& text, int slot) {
    if (slot < 0 || slot >= int(surfaces.size()) || !surfaces[size_t(slot)]) return;
    Surface& target = *surfaces[size_t(slot)];
    const int x0 = x;
    int colour = 7;
    const size_t length = text.size();

    auto drawGlyph = [&](char32_t ch) {
        const auto found = ch != 0 && glyphColumns > 0 ? glyphIndex.find(ch) : glyphIndex.end();
        if (x > kLastColumnX) {
            x = x0;
            y += kCell;
        }
        if (found == glyphIndex.end()) {
            // Never skipped silently: a solid red square takes the cell.
            target.penMix = PenMix::CopyPen;
            target.pen = palette[2];
            target.fillBox(x, y, x + kCell - 1, y + kCell - 1);
            target.penMix = PenMix::MaskPen;
            return;
        }
        const int k = found->second;
        if (fontChoice == 0) {
            const int sx = kCell * (k % glyphColumns) + fontOffsetX;
            const int sy = kCell * (k / glyphColumns) + fontOffsetY;
            blt(target, x, y, kCell, kCell, FTS, sx, sy, Rop::SrcCopy);
        } else {
            fontst.clear();
            if (fontst.width() == kCell && fontst.height() == kCell)  // the rasterizer fills exactly one cell
                svc.fonts.render(ch == U'＠' ? quoteMark : ch, fontst.font, fontst.row(0));
            blt(target, x, y, kCell, kCell, fontst, 0, 0, Rop::SrcCopy);
        }
        // The tint: white turns into the colour, black stays black.
        target.penMix = PenMix::MaskPen;
        target.pen = palette[size_t(colour)];
        target.fillBox(x, y, x + kCell - 1, y + kCell - 1);
        target.penMix = PenMix::CopyPen;
    };

    for (size_t i = 0; i < length; ++i) {
        const char32_t ch = text[i];
        switch (ch) {
        case U'　':
        case U' ':
            x += kCell;
            break;
        case U'Ｃ':
        case U'ｃ': {
            const int d = numberAt(text, i + 1, 1);
            // The palette has entries 0 to 7 only; a digit 8 or 9 (which no
            // text of the game holds) leaves the colour as it was.
            if (d >= 0 && d < int(palette.size())) colour = d;
            i += 1;
            break;
        }
        case U'#':
            y += kCell;
            x = x0;
            break;
        case U'Ｓ':
        case U'ｓ': {
            const int n = numberAt(text, i + 1, 4);
            i += 4;
            // The sound routines trust their callers with the number; a text
            // is data, so a number beyond the table plays nothing.
            if (n >= 0 && n < int(soundFiles.size())) Soundpl(n);
            break;
        }
        case U'Ｑ':
        case U'ｑ':
            Soundst();
            break;
        case U'Ｖ':
        case U'ｖ': {
            const int n = numberAt(text, i + 1, 4);
            i += 4;
            if (n >= 0 && n < int(voiceFiles.size())) voicepl(n);
            break;
        }
        default:
            drawGlyph(ch);
            x += kCell;
            break;
        }
    }
}

}  // namespace vm
