// What each file reader must hold to on any bytes: the fuzzers trap when a
// check fails, and the test suite replays the seeds and every regression
// file through the same checks. Each gives "" or what went wrong.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backends/desktop/sdl_picture.h"
#include "formats/picture_header.h"
#include "data/settings_files.h"
#include "formats/glyph_atlas.h"
#include "formats/pack.h"
#include "formats/smf.h"
#include "formats/tune_pcm.h"
#include "formats/utf8.h"
#include "text/glyph_table.h"

namespace vmfuzz {

using Input = std::span<const uint8_t>;

// A table that keeps its shape and its first-match index, or a reason.
inline std::string checkGlyphTable(Input in) {
    const vm::GlyphTableRead r = vm::readGlyphTableBytes(in);
    if (!r.table) return r.error.empty() ? "refused without a reason" : "";
    const vm::GlyphTable& t = *r.table;
    if (t.rows < 0 || t.columns < 0 || size_t(t.rows) * size_t(t.columns) != t.chars.size() ||
        t.chars.size() > size_t(vm::kMaxGlyphCells))
        return "a table of the wrong shape";
    for (const auto& [ch, k] : t.index)
        if (ch == 0 || k < 0 || size_t(k) >= t.chars.size() || t.chars[size_t(k)] != ch)
            return "an index entry that is not its character's cell";
    for (size_t k = 0; k < t.chars.size(); ++k) {
        if (t.chars[k] == 0) continue;
        const auto it = t.index.find(t.chars[k]);
        if (it == t.index.end() || size_t(it->second) > k) return "an index entry that is not the first cell";
    }
    return "";
}

// An atlas whose every character is found in both faces where the format
// puts it, and which is what the writer makes of its characters and cells;
// or a reason.
inline std::string checkGlyphAtlas(Input in) {
    std::string why;
    const auto atlas = vm::GlyphAtlas::read(in, &why);
    if (!atlas) return why.empty() ? "refused without a reason" : "";
    const size_t n = atlas->size();
    std::vector<char32_t> chars;
    std::vector<vm::GlyphGreys> faces[2];
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = atlas->character(i);
        if (i > 0 && c <= chars.back()) return "characters out of order";
        chars.push_back(c);
        for (int f = 0; f < 2; ++f) {
            const auto cell = atlas->cell(c, f ? vm::AtlasFace::Mincho : vm::AtlasFace::Gothic);
            const size_t at = 8 + 4 * n + (size_t(f) * n + i) * vm::kGlyphCellBytes;
            if (cell.size() != vm::kGlyphCellBytes || cell.data() != in.data() + at) return "a cell not where the format puts it";
            std::copy(cell.begin(), cell.end(), faces[f].emplace_back().begin());
        }
        // The code point just below one of the atlas's is not drawn from its neighbour.
        if (c > 0 && (i == 0 || chars[i - 1] != c - 1) && !atlas->cell(c - 1, vm::AtlasFace::Gothic).empty())
            return "a cell for a character the atlas lacks";
    }
    const auto again = vm::writeGlyphAtlas(chars, faces[0], faces[1], &why);
    if (!again || again->size() != in.size() || !std::equal(in.begin(), in.end(), again->begin(),
                                                           [](uint8_t a, char b) { return a == uint8_t(b); }))
        return "written again, the atlas is another file";
    return "";
}

// A pack whose files lie within it and which the writer makes again byte
// for byte from its files (so nothing is skipped or left over), or a reason.
inline std::string checkPack(Input in) {
    const vm::PackRead r = vm::readPack(in);
    if (!r.ok()) return r.files.empty() ? "" : "files kept from a damaged pack";
    for (const vm::PackedFile& f : r.files)
        if (f.bytes.data() < in.data() || f.bytes.data() + f.bytes.size() > in.data() + in.size() || f.path.empty() ||
            !vm::isValidUtf8(f.path))
            return "a file that is not one of the pack's";
    std::string why;
    const auto again = vm::writePack(r.files, &why);
    if (!again) return "the writer refuses what the reader took: " + why;
    if (again->size() != in.size() ||
        !std::equal(in.begin(), in.end(), again->begin(), [](uint8_t a, char b) { return a == uint8_t(b); }))
        return "written again, the pack is another file";
    return "";
}

// The first byte splits the input between "D_System." and "fontcfg.txt".
inline std::string checkSettings(Input in) {
    if (in.empty()) return "";
    const size_t cut = std::min<size_t>(in[0], in.size() - 1);
    const Input progress = in.subspan(1, cut), fonts = in.subspan(1 + cut);

    const vm::ProgressRead p = vm::readProgressBytes(progress);
    if (p.count < 0 || p.count > 3) return "D_System.: a count out of range";
    if (!p.ok() && (p.why.empty() || p.line != p.count + 1)) return "D_System.: a failure without its line or reason";

    const vm::FontSettingsRead f = vm::readFontSettingsBytes(fonts);
    if (f.items < 0 || f.items > 9) return "fontcfg.txt: an item count out of range";
    if (!f.ok() && (f.why.empty() || f.line < 1)) return "fontcfg.txt: a failure without its line or reason";
    if (f.items >= 3 && (f.fontChoice < 0 || f.fontChoice > 2)) return "fontcfg.txt: a font out of 0..2";
    if ((f.items >= 5 && (f.fontOffsetX < -10 || f.fontOffsetX > 10)) ||
        (f.items >= 7 && (f.fontOffsetY < -10 || f.fontOffsetY > 10)))
        return "fontcfg.txt: an offset out of -10..10";
    if (f.ok() && !vm::sjisEncode(f.bonusDrive)) return "fontcfg.txt: a drive the settings screen cannot write back";

    // Saved again as UTF-8, with and without the byte-order mark, a
    // Shift-JIS file reads exactly as it did.
    if (f.coding == vm::TextCoding::ShiftJis) {
        const auto text = vm::sjisDecode(std::string_view(reinterpret_cast<const char*>(fonts.data()), fonts.size()));
        if (!text) return "";
        for (const char* bom : {"", "\xEF\xBB\xBF"}) {
            const std::string u = bom + vm::utf8(*text);
            const auto again = vm::readFontSettingsBytes(Input(reinterpret_cast<const uint8_t*>(u.data()), u.size()));
            if (again.items != f.items || again.fontChoice != f.fontChoice || again.fontOffsetX != f.fontOffsetX ||
                again.fontOffsetY != f.fontOffsetY || again.bonusDrive != f.bonusDrive)
                return std::string("fontcfg.txt: the UTF-8 form") + (*bom ? " with the mark" : "") + " reads otherwise";
        }
    }
    return "";
}

// A picture whose pixels fill the size its header declares (the size the
// decoder is held to before it allocates), or a reason.
inline std::string checkPicture(Input in) {
    const vm::Bytes bytes(in.begin(), in.end());
    vm::SdlPictureDecoder d;
    std::string why;
    const auto img = d.decode(bytes, &why);
    if (!img) return why.empty() ? "refused without a reason" : "";
    if (img->width <= 0 || img->height <= 0 || img->pixels.size() != size_t(img->width) * size_t(img->height))
        return "pixels that do not fill the picture";
    const auto declared = vm::declaredPictureSize(bytes);
    if (!declared || declared->width != uint32_t(img->width) || declared->height != uint32_t(img->height))
        return "decoded at another size than its header declares";
    return "";
}

// A length that is a time, or "not a tune".
inline std::string checkSmfLength(Input in) {
    const auto s = vm::smfLengthSeconds(in);
    if (s && (!std::isfinite(*s) || *s < 0)) return "a length that is no time";
    return "";
}

// A rendered tune whose every block decodes to samples or, damaged, to
// silence; what decodes, encoded again, decodes the same.
inline std::string checkTunePcm(Input in) {
    std::string why;
    const auto t = vm::TunePcm::open(in, &why);
    if (!t) return why.empty() ? "refused without a reason" : "";
    if (t->info().tuneFrames > t->info().frames) return "more frames to the last tick than in all";
    std::vector<int16_t> all;
    for (size_t b = 0; b < t->blocks(); ++b) {
        const int n = t->blockFrames(b);
        if (n <= 0 || n > vm::kTunePcmBlockFrames) return "a block of no frames or too many";
        std::vector<int16_t> out(size_t(n) * 2, 1);
        if (!t->decodeBlock(b, out.data())) {
            for (int16_t v : out)
                if (v != 0) return "a damaged block that is not silence";
        }
        all.insert(all.end(), out.begin(), out.end());
    }
    const auto again = vm::encodeTunePcm(all, t->info());
    const auto u = vm::TunePcm::open(again);
    if (!u) return "its samples encoded again are refused";
    for (size_t b = 0, at = 0; b < u->blocks(); ++b) {
        std::vector<int16_t> out(size_t(u->blockFrames(b)) * 2);
        if (!u->decodeBlock(b, out.data()) || !std::equal(out.begin(), out.end(), all.begin() + std::ptrdiff_t(at)))
            return "its samples encoded again decode otherwise";
        at += out.size();
    }
    return "";
}

}  // namespace vmfuzz
