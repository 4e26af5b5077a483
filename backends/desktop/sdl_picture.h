// Pictures decoded by content through SDL_image (PNG, JPEG, BMP, ...).
#pragma once
#include "platform/services.h"

namespace vm {

class SdlPictureDecoder : public PictureDecoder {
public:
    std::optional<Image> decode(const Bytes& data, std::string* why) override;
};
}  // namespace vm
