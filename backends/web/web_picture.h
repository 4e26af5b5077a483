// Pictures decoded in the browser build: JPEG through the same libjpeg the
// desktop's picture library uses (same settings, so the same pixels), PNG
// and BMP through stb_image (lossless, so the same pixels by definition).
#pragma once
#include "platform/services.h"

namespace vm {

class WebPictureDecoder : public PictureDecoder {
public:
    std::optional<Image> decode(const Bytes& data, std::string* why) override;
};

}  // namespace vm
