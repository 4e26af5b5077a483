// The system faces in a browser: every character the game's texts use,
// rasterised when the site is built by the desktop's own FreeType code
// (tools/web_glyphs), so both editions draw the same pixels.
#pragma once
#include <vector>

#include "platform/services.h"

namespace vm {

// The glyph file: "VMGL", a little-endian count N, N sorted code points,
// then N cells of 32 x 32 grey bytes for the gothic face and N for the
// mincho face.
class AtlasFontRasterizer : public FontRasterizer {
public:
    bool load(Bytes file);  // false: not a glyph file
    void render(char32_t ch, FontFace face, uint32_t* cell) override;

private:
    Bytes file_;
    uint32_t count_ = 0;
};

}  // namespace vm
