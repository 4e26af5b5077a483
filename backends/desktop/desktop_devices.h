// What the desktop draws characters and decodes pictures with, in the
// window and in headless runs alike.
#pragma once
#include <memory>

#include "backends/desktop/sdl_picture.h"
#include "backends/desktop/system_fonts.h"

namespace vm {

struct DesktopDevices {
    SdlPictureDecoder decoder;
    KeptPictureDecoder pictures{decoder};
    std::unique_ptr<FontRasterizer> fonts = makeSystemFontRasterizer();
};

}  // namespace vm
