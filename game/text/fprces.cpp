// The markup text renderer: a whole text drawn at once in 32 x 32 cells,
// with its colour, line-break and sound codes acting where they stand.
#include <algorithm>

#include "shell/game.h"
#include "text/text_layout.h"

namespace vm {

namespace {

constexpr int kCell = kTextCell;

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

std::vector<TextStep> layOutText(int x, int y, const std::u32string& text) {
    const int x0 = x;
    int line = 0;
    const size_t length = text.size();
    std::vector<TextStep> steps;
    steps.reserve(length);
    auto code = [&](TextStep::Kind kind, size_t at, int number) {
        TextStep s;
        s.kind = kind;
        s.number = number;
        s.at = at;
        steps.push_back(s);
    };
    for (size_t i = 0; i < length; ++i) {
        const char32_t ch = text[i];
        switch (ch) {
        case U'　':
        case U' ':
            x += kCell;
            break;
        case U'Ｃ':
        case U'ｃ':
            code(TextStep::Kind::Colour, i, numberAt(text, i + 1, 1));
            i += 1;
            break;
        case U'#':
            y += kCell;
            x = x0;
            ++line;
            break;
        case U'Ｓ':
        case U'ｓ':
            code(TextStep::Kind::Sound, i, numberAt(text, i + 1, 4));
            i += 4;
            break;
        case U'Ｑ':
        case U'ｑ':
            code(TextStep::Kind::StopSound, i, 0);
            break;
        case U'Ｖ':
        case U'ｖ':
            code(TextStep::Kind::Voice, i, numberAt(text, i + 1, 4));
            i += 4;
            break;
        default: {
            // The line-end test comes before every glyph, and only then.
            if (x > kTextLastColumnX) {
                x = x0;
                y += kCell;
                ++line;
            }
            TextStep s;
            s.ch = ch;
            s.x = x;
            s.y = y;
            s.line = line;
            s.at = i;
            steps.push_back(s);
            x += kCell;
            break;
        }
        }
    }
    return steps;
}

std::u32string plainText(const std::u32string& text, char32_t quote) {
    std::u32string out;
    size_t after = 0;  // the index after the last glyph
    for (const TextStep& step : layOutText(0, 0, text)) {
        if (step.kind != TextStep::Kind::Glyph) continue;
        // What lies between two glyphs: codes, blanks and line breaks.
        if (!out.empty()) {
            const std::u32string_view between(text.data() + after, step.at - after);
            if (between.find(U'#') != between.npos) out += U'\n';
            else if (between.find_first_of(U" 　") != between.npos) out += U' ';
        }
        out += step.ch == U'＠' ? quote : step.ch;
        after = step.at + 1;
    }
    return out;
}

void Game::Fprces(int x, int y, const std::u32string& text, int slot) {
    if (slot < 0 || slot >= int(surfaces.size()) || !surfaces[size_t(slot)]) return;
    Surface& target = *surfaces[size_t(slot)];
    if (target.kind == SurfaceKind::Panel) {
        if (!target.words.empty()) target.words += U'\n';
        target.words += plainText(text, quoteMark);
    }
    int colour = 7;

    auto drawGlyph = [&](char32_t ch, int gx, int gy) {
        const auto found = ch != 0 && glyphColumns > 0 ? glyphIndex.find(ch) : glyphIndex.end();
        if (found == glyphIndex.end()) {
            // Never skipped silently: a solid red square takes the cell.
            target.penMix = PenMix::CopyPen;
            target.pen = palette[2];
            target.fillBox(gx, gy, gx + kCell - 1, gy + kCell - 1);
            target.penMix = PenMix::MaskPen;
            return;
        }
        const int k = found->second;
        if (fontChoice == 0) {
            const int sx = kCell * (k % glyphColumns) + fontOffsetX;
            const int sy = kCell * (k / glyphColumns) + fontOffsetY;
            blt(target, gx, gy, kCell, kCell, FTS, sx, sy, Rop::SrcCopy);
        } else {
            fontst.clear();
            if (fontst.width() == kCell && fontst.height() == kCell)  // the rasterizer fills exactly one cell
                svc.fonts.render(ch == U'＠' ? quoteMark : ch, fontst.font, fontst.row(0));
            blt(target, gx, gy, kCell, kCell, fontst, 0, 0, Rop::SrcCopy);
        }
        // The tint: white turns into the colour, black stays black.
        target.penMix = PenMix::MaskPen;
        target.pen = palette[size_t(colour)];
        target.fillBox(gx, gy, gx + kCell - 1, gy + kCell - 1);
        target.penMix = PenMix::CopyPen;
    };

    // Glyphs are drawn and sounds started in the order the text gives them.
    for (const TextStep& step : layOutText(x, y, text)) {
        switch (step.kind) {
        case TextStep::Kind::Glyph:
            drawGlyph(step.ch, step.x, step.y);
            break;
        case TextStep::Kind::Colour:
            // The palette has entries 0 to 7 only; a digit 8 or 9 (which no
            // text of the game holds) leaves the colour as it was.
            if (step.number >= 0 && step.number < int(palette.size())) colour = step.number;
            break;
        case TextStep::Kind::Sound:
            // The sound routines trust their callers with the number; a text
            // is data, so a number beyond the table plays nothing.
            if (step.number >= 0 && step.number < int(soundFiles.size())) Soundpl(step.number);
            break;
        case TextStep::Kind::StopSound:
            Soundst();
            break;
        case TextStep::Kind::Voice:
            if (step.number >= 0 && step.number < int(voiceFiles.size())) voicepl(step.number);
            break;
        }
    }
}

}  // namespace vm
