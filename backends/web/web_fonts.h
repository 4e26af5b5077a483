// The system faces in a browser: every character the game's texts use,
// rasterised when the site is built by the desktop's own FreeType code
// (tools/web_assets), so both editions draw the same pixels.
#pragma once
#include <optional>
#include <vector>

#include "formats/glyph_atlas.h"
#include "platform/services.h"

namespace vm {

// Draws from the glyph atlas (formats/glyph_atlas.h); a character it lacks
// is drawn as the desktop draws one no face has.
class AtlasFontRasterizer : public FontRasterizer {
public:
    bool load(Bytes file);  // false: not a glyph atlas
    void render(char32_t ch, FontFace face, uint32_t* cell) override;

private:
    Bytes file_;
    std::optional<GlyphAtlas> atlas_;
};

}  // namespace vm
