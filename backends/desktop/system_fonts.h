// The system faces through fontconfig and FreeType: the same pixels in the
// window, in headless runs and in the browser's glyph atlas.
#pragma once
#include <memory>

#include "platform/services.h"

namespace vm {
std::unique_ptr<FontRasterizer> makeSystemFontRasterizer();
}  // namespace vm
