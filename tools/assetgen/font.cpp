// The bitmap font picture "font/font" (white glyphs on black, 32 x 32 cells)
// and its glyph table "font/word_t" (code page 932, CR LF).
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/canvas.h"
#include "tools/assetgen/drawn_chars.h"

namespace ag {

namespace {

std::string iconvConvert(const char* to, const char* from, const std::string& in, bool* ok) {
    iconv_t cd = iconv_open(to, from);
    *ok = false;
    if (cd == iconv_t(-1)) return {};
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1) || srcLeft != 0) return {};
    out.resize(out.size() - dstLeft);
    *ok = true;
    return out;
}

std::string toUtf32le(const std::u32string& s) {
    std::string b;
    for (char32_t c : s)
        for (int k = 0; k < 4; ++k) b += char((c >> (8 * k)) & 0xFF);
    return b;
}

}  // namespace

// The code page 932 bytes of a text; nullopt-like empty + false when a
// character has no code or does not come back as itself.
bool toCp932(const std::u32string& text, std::string& out) {
    bool ok = false;
    out = iconvConvert("CP932", "UTF-32LE", toUtf32le(text), &ok);
    if (!ok) return false;
    std::string back = iconvConvert("UTF-32LE", "CP932", out, &ok);
    return ok && back == toUtf32le(text);
}

void makeFont(const Paths& paths) {
    std::vector<std::u32string> texts;
    std::set<char32_t> drawnSet =
        drawn::drawnCharacters({paths.scenario, paths.credits, paths.uiStrings}, &texts);

    // every drawn character must have a Shift-JIS code
    for (char32_t c : drawnSet) {
        std::string b;
        if (!toCp932(std::u32string(1, c), b)) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "character U+%04X \"%s\" cannot be encoded in Shift-JIS (CP932)",
                          unsigned(c), utf8(std::u32string(1, c)).c_str());
            throw std::runtime_error(buf);
        }
    }

    // the table: a fixed repertoire first, then what the texts add
    std::vector<char32_t> table;
    std::set<char32_t> seen;
    auto add = [&](char32_t c, bool required) {
        if (seen.count(c)) return;
        std::string b;
        if (!toCp932(std::u32string(1, c), b)) {
            if (required) throw std::runtime_error("character cannot be encoded in Shift-JIS");
            return;
        }
        seen.insert(c);
        table.push_back(c);
    };
    for (char32_t c = 0x21; c < 0x7F; ++c)
        if (c != U'#' && c != U'*') add(c, false);
    for (char32_t c = 0xFF01; c <= 0xFF5E; ++c)
        if (c != U'Ｃ' && c != U'ｃ' && c != U'Ｓ' && c != U'ｓ' && c != U'Ｖ' && c != U'ｖ' && c != U'Ｑ' &&
            c != U'ｑ')
            add(c, false);
    for (char32_t c : std::u32string(U"、。，．・：；？！゛゜´｀¨＾￣＿ヽヾゝゞ〃仝々〆〇ー―‐／＼～∥｜…‥‘’“”（）〔〕［］｛｝〈〉《》「」『』【】＋－±×÷＝≠＜＞≦≧∞∴♂♀°′″℃￥＄￠￡％＃＆＊＠§☆★○●◎◇◆□■△▲▽▼※〒→←↑↓〓♪"))
        add(c, false);
    for (char32_t c = 0x3041; c <= 0x3093; ++c) add(c, false);
    for (char32_t c = 0x30A1; c <= 0x30F6; ++c) add(c, false);
    for (char32_t c : drawnSet) add(c, true);

    const int columns = 32;
    const int rows = int((table.size() + columns - 1) / columns);
    if (rows * columns > 5001) throw std::runtime_error("glyph table larger than 5001 cells");

    Font face(paths.fontFile);
    Font fallback(paths.fallbackFontFile);
    if (!face.ok()) throw std::runtime_error("cannot open the font " + paths.fontFile);

    Mask m(columns * 32, rows * 32);
    for (size_t k = 0; k < table.size(); ++k) {
        char32_t c = table[k];
        char32_t shown = c == U'＠' ? U'”' : c;  // the closing quote mark of the texts
        // full-width forms the face lacks are its own ASCII letters, centred
        if (!face.has(shown) && shown >= 0xFF01 && shown <= 0xFF5E && face.has(shown - 0xFEE0)) shown -= 0xFEE0;
        const Font* f = face.has(shown) ? &face : (fallback.ok() && fallback.has(shown) ? &fallback : nullptr);
        if (!f) {
            if (!drawnSet.count(c)) continue;  // repertoire extra: left blank
            char buf[200];
            std::snprintf(buf, sizeof buf, "character U+%04X \"%s\" is missing from the font %s",
                          unsigned(c), utf8(std::u32string(1, c)).c_str(), paths.fontFile.c_str());
            throw std::runtime_error(buf);
        }
        int cx = int(k % columns) * 32, cy = int(k / columns) * 32;
        float adv = f->width(std::u32string(1, shown), 32);
        int x = cx + std::max(0, int(std::lround((32 - adv) / 2)));
        Mask cell(32, 32);
        f->glyph(cell, shown, x - cx, 28, 32);
        for (int y = 0; y < 32; ++y)
            for (int xx = 0; xx < 32; ++xx) m.v[size_t(cy + y) * m.w + cx + xx] = cell.v[size_t(y) * 32 + xx];
    }
    // White glyphs on black: grey levels only, and the game decodes the
    // picture at every start, so it is stored as greys.
    std::vector<uint8_t> px(size_t(m.w) * m.h);
    for (size_t i = 0; i < m.v.size(); ++i) px[i] = uint8_t(std::clamp(m.v[i] * 255.f + 0.5f, 0.f, 255.f));
    if (!saveGreyPng(px, m.w, m.h, paths.game + "/font/font"))
        throw std::runtime_error("cannot write font/font");

    std::string out = std::to_string(rows) + "," + std::to_string(columns) + "\r\n";
    for (int r = 0; r < rows; ++r) {
        std::u32string line;
        for (int c = 0; c < columns && size_t(r * columns + c) < table.size(); ++c) line += table[r * columns + c];
        std::string b;
        if (!toCp932(line, b)) throw std::runtime_error("glyph table row cannot be encoded");
        out += b + "\r\n";
    }
    std::ofstream f(paths.game + "/font/word_t", std::ios::binary);
    f << out;
    if (!f) throw std::runtime_error("cannot write font/word_t");
    std::printf("assetgen: font: %zu glyphs (%zu drawn by the texts) in %d x %d cells\n", table.size(),
                drawnSet.size(), rows, columns);
}

}  // namespace ag
