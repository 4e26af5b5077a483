// Pictures decoded through SDL_image, each kind (PNG, JPEG, BMP) by its own reader only.
#pragma once
#include "platform/services.h"

namespace vm {

class SdlPictureDecoder : public PictureDecoder {
public:
    std::optional<Image> decode(const Bytes& data, std::string* why) override;
};
}  // namespace vm
