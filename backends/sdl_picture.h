// Pictures decoded by content through SDL_image (PNG, JPEG, BMP, ...).
#pragma once
#include "platform/services.h"

namespace vm {

struct PictureSize {
    uint32_t width = 0, height = 0;
};
// The size a PNG, BMP or JPEG declares in its header, read before any
// decoder sees it; nullopt when the header is too short or damaged to say.
std::optional<PictureSize> declaredPictureSize(const Bytes& data);

class SdlPictureDecoder : public PictureDecoder {
public:
    std::optional<Image> decode(const Bytes& data, std::string* why) override;
};
}  // namespace vm
