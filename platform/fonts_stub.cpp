// Placeholder until the FreeType rasterizer lands.
#include "platform/devices.h"
#include "platform/null_devices.h"

namespace vm {
std::unique_ptr<FontRasterizer> makeSystemFontRasterizer() { return std::make_unique<NullFontRasterizer>(); }
}  // namespace vm
