// Where the markup text renderer puts things: one pass over a text that
// places every glyph in its 32 x 32 cell and lists the codes at the point
// where the renderer meets them. Fprces draws and plays exactly what this
// pass returns, in its order; the text checks of the tests read it too.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vm {

struct TextStep {
    enum class Kind {
        Glyph,      // draw `ch` in the cell whose top-left corner is (x, y)
        Colour,     // "Ｃ"/"ｃ" + 1 digit: the colour becomes palette entry `number`
        Sound,      // "Ｓ"/"ｓ" + 4 digits: play sound effect `number`
        StopSound,  // "Ｑ"/"ｑ": stop the wave sound
        Voice,      // "Ｖ"/"ｖ" + 4 digits: play voice `number`
    };
    Kind kind = Kind::Glyph;
    char32_t ch = 0;    // Glyph: the character as written in the text
    int x = 0, y = 0;   // Glyph: the pen when the glyph is drawn
    int line = 0;       // Glyph: the line it stands on, 0 the first (every "#" and every wrap opens one)
    int number = 0;     // Colour, Sound, Voice: the number the code gives, unchecked
    size_t at = 0;      // index in the text of the character or the code letter
};

// Text cells are 32 pixels; a glyph whose pen would start right of 672 goes
// to the next line (22 glyphs a line from x = 0).
constexpr int kTextCell = 32;
constexpr int kTextLastColumnX = 672;

// The steps of drawing `text` with its first cell at (x, y). Blanks (" " and
// "　") move the pen by one cell without the line-end test and give no step;
// "#" moves to the start of the next line and gives no step either.
std::vector<TextStep> layOutText(int x, int y, const std::u32string& text);

// The words of `text` as a reader says them: its characters without the
// codes, each "#" a line break, a run of blanks one space, "＠" the quote
// mark `quote` it stands for.
std::u32string plainText(const std::u32string& text, char32_t quote);

}  // namespace vm
