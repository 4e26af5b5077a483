// What every picture decoder checks before it decodes: the kind of picture
// by its first bytes and the size its header declares.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vm {

// The bytes of a picture file, as whoever holds them keeps them.
using PictureBytes = std::span<const uint8_t>;

constexpr uint32_t kMaxPictureSide = 8192;  // far above any picture of the game

struct PictureSize {
    uint32_t width = 0, height = 0;
};
// The size a PNG, BMP or JPEG declares in its header, read before any
// decoder sees it; nullopt when the header is too short or damaged to say.
std::optional<PictureSize> declaredPictureSize(PictureBytes data);

bool isPng(PictureBytes d);
bool isJpeg(PictureBytes d);
bool isBmp(PictureBytes d);

// Why these bytes are no picture a decoder should be given (not a PNG,
// JPEG or BMP; no size; a PNG that ends inside a chunk; too large), or
// nullopt when they may be decoded.
std::optional<std::string> pictureRefusal(PictureBytes data);

}  // namespace vm
