// The two system faces of the game through fontconfig and FreeType.
//
// "ＭＳ Ｐゴシック" and "ＭＳ Ｐ明朝" are stood in for by the proportional IPA
// faces, which cover the whole Japanese character set. A character is
// printed into a 32 x 32 cell as the window system prints text at 24 points
// (32 pixels to the em): the top of the character cell at y = 0, the
// baseline at the face's Windows ascent, the pen starting at x = 0. Grey
// levels come out as 0x00GGGGGG, so the tint that follows turns them into
// shades of the text colour.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "backends/desktop/system_fonts.h"
#include "formats/glyph_atlas.h"

namespace vm {

namespace {

constexpr int kCell = kGlyphCell;

struct FaceWanted {
    const char* family;   // the family fontconfig must answer with
    const char* package;  // where a Debian system gets it
};
constexpr FaceWanted kWanted[2] = {
    {"IPAPGothic", "fonts-ipafont-gothic"},  // FontFace::Gothic
    {"IPAPMincho", "fonts-ipafont-mincho"},  // FontFace::Mincho
};

// The font file fontconfig holds for exactly this family, or "" when it would
// only answer with some other face (which may well lack the kanji).
std::string findFamilyFile(const char* family, int* index) {
    std::string file;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    if (match) {
        bool sameFamily = false;
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n)
            if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) sameFamily = true;
        FcChar8* path = nullptr;
        int idx = 0;
        if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) == FcResultMatch) *index = idx;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}

// One row of a cached character into the cell: a select without branches
// over a fixed count, which the compiler vectorises (it runs for every
// glyph drawn in a system font).
void inkRow(uint32_t* __restrict dst, const uint8_t* __restrict grey) {
    for (int x = 0; x < kCell; ++x) {
        const uint32_t v = uint32_t(grey[x]) * 0x010101u;
        const uint32_t keep = v ? 0u : ~0u;
        dst[x] = (dst[x] & keep) | v;
    }
}

class FreeTypeFontRasterizer : public FontRasterizer {
public:
    // Nothing is opened until a character is asked for: a game in the
    // bitmap font never pays for fontconfig or the faces.
    FreeTypeFontRasterizer() = default;

    ~FreeTypeFontRasterizer() override {
        for (auto& f : faces_)
            if (f.face) FT_Done_Face(f.face);
        if (lib_) FT_Done_FreeType(lib_);
    }

    void render(char32_t ch, FontFace which, uint32_t* cell) override {
        if (!started_) start();
        const int want = which == FontFace::Gothic ? 0 : 1;
        const uint64_t key = (uint64_t(want) << 32) | uint64_t(ch);
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(key, rasterize(ch, want)).first;
        const Glyph& g = it->second;
        // Only the character's own pixels change; the rest of the cell stays as given.
        const int top = g.top, bottom = g.bottom;
        for (int y = top; y < bottom; ++y) inkRow(cell + y * kCell, g.grey.data() + y * kCell);
    }

private:
    void start() {
        started_ = true;
        if (FT_Init_FreeType(&lib_) != 0) {
            lib_ = nullptr;
            std::fprintf(stderr, "valmerio: FreeType could not start; characters of the system fonts show as boxes\n");
            return;
        }
        if (!FcInit()) {
            std::fprintf(stderr, "valmerio: fontconfig could not start; looking for the fonts anyway\n");
        } else {
            // Hand fontconfig's tables back at exit (its configuration reader
            // otherwise leaves some behind, which leak checkers report).
            static const bool finiAtExit = std::atexit(FcFini) == 0;
            (void)finiAtExit;
        }
        for (int f = 0; f < 2; ++f) open(f);
        if (!faces_[0].face && !faces_[1].face)
            std::fprintf(stderr, "valmerio: no Japanese system font; characters of the system fonts show as boxes\n");
    }

    struct Face {
        FT_Face face = nullptr;
        int ascent = 0;  // baseline, pixels below the top of the cell
    };
    // A cached character: 32 x 32 grey levels and the rows that hold its ink.
    struct Glyph {
        std::array<uint8_t, kCell * kCell> grey{};
        int top = kCell, bottom = 0;
    };

    void open(int f) {
        int index = 0;
        const std::string file = findFamilyFile(kWanted[f].family, &index);
        FT_Face face = nullptr;
        if (file.empty() || FT_New_Face(lib_, file.c_str(), index, &face) != 0) {
            std::fprintf(stderr, "valmerio: font %s not found; install the Debian package %s\n", kWanted[f].family,
                         kWanted[f].package);
            return;
        }
        FT_Set_Pixel_Sizes(face, 0, kCell);
        int ascent = 0;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && face->units_per_EM)
            ascent = int(std::lround(double(os2->usWinAscent) * kCell / face->units_per_EM));
        else
            ascent = int((face->size->metrics.ascender + 32) >> 6);
        faces_[f] = {face, ascent};
    }

    const Face* faceFor(int want) const {
        if (faces_[want].face) return &faces_[want];
        if (faces_[1 - want].face) return &faces_[1 - want];
        return nullptr;
    }

    Glyph rasterize(char32_t ch, int want) {
        Glyph g;
        const Face* f = faceFor(want);
        if (!f) return placeholder();
        FT_Face face = f->face;
        if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return placeholder();
        const FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return placeholder();
        const int ox = face->glyph->bitmap_left;             // pen at x = 0
        const int oy = f->ascent - face->glyph->bitmap_top;  // baseline at the ascent
        const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
        for (int r = 0; r < int(bm.rows); ++r) {
            const int y = oy + r;
            if (y < 0 || y >= kCell) continue;
            const uint8_t* src = bm.buffer + std::ptrdiff_t(r) * bm.pitch;
            for (int c = 0; c < int(bm.width); ++c) {
                const int x = ox + c;
                if (x < 0 || x >= kCell || !src[c]) continue;
                g.grey[size_t(y * kCell + x)] = uint8_t(src[c] * 255 / levels);
                g.top = std::min(g.top, y);
                g.bottom = std::max(g.bottom, y + 1);
            }
        }
        return g;
    }

    // What is drawn when no face can print the character (the browser draws
    // the same for one its atlas lacks).
    static Glyph placeholder() {
        Glyph g;
        g.grey = missingGlyphBox();
        g.top = kMissingGlyphTop;
        g.bottom = kMissingGlyphBottom;
        return g;
    }

    FT_Library lib_ = nullptr;
    bool started_ = false;
    std::array<Face, 2> faces_{};
    std::unordered_map<uint64_t, Glyph> cache_;
};

}  // namespace

std::unique_ptr<FontRasterizer> makeSystemFontRasterizer() { return std::make_unique<FreeTypeFontRasterizer>(); }

}  // namespace vm
