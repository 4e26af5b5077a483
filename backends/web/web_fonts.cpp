#include "backends/web/web_fonts.h"

namespace vm {

bool AtlasFontRasterizer::load(Bytes file) {
    if (!GlyphAtlas::read(file)) return false;
    file_ = std::move(file);  // the atlas views these bytes: read it from where they now live
    atlas_ = GlyphAtlas::read(file_);
    return true;
}

void AtlasFontRasterizer::render(char32_t ch, FontFace face, uint32_t* cell) {
    std::span<const uint8_t> grey;
    if (atlas_) grey = atlas_->cell(ch, face == FontFace::Gothic ? AtlasFace::Gothic : AtlasFace::Mincho);
    if (grey.empty()) grey = missingGlyphBox();
    // Only the character's own pixels change; the rest of the cell stays as given.
    for (size_t i = 0; i < kGlyphCellBytes; ++i)
        if (grey[i]) cell[i] = uint32_t(grey[i]) * 0x010101u;
}

}  // namespace vm
