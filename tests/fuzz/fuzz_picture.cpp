// The picture loader on any bytes: a picture, or a clear refusal.
#include "backends/sdl_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;  // keep each run small: huge dimensions are the decoder's business
    vm::SdlPictureDecoder d;
    std::string why;
    auto img = d.decode(vm::Bytes(data, data + size), &why);
    if (img && img->pixels.size() != size_t(img->width) * size_t(img->height)) __builtin_trap();
    if (!img && why.empty()) __builtin_trap();
    return 0;
}
