// What every picture decoder checks before it decodes.
#pragma once
#include <optional>
#include <string>

#include "platform/services.h"

namespace vm {

constexpr uint32_t kMaxPictureSide = 8192;  // far above any picture of the game

struct PictureSize {
    uint32_t width = 0, height = 0;
};
// The size a PNG, BMP or JPEG declares in its header, read before any
// decoder sees it; nullopt when the header is too short or damaged to say.
std::optional<PictureSize> declaredPictureSize(const Bytes& data);

bool isPng(const Bytes& d);
bool isJpeg(const Bytes& d);
bool isBmp(const Bytes& d);

// Why these bytes are no picture a decoder should be given (not a PNG,
// JPEG or BMP; no size; a PNG that ends inside a chunk; too large), or
// nullopt when they may be decoded.
std::optional<std::string> pictureRefusal(const Bytes& data);

}  // namespace vm
