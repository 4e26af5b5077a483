#include "backends/sdl_picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace vm {

namespace {
constexpr uint32_t kMaxSide = 8192;  // far above any picture of the game

uint32_t be16(const Bytes& d, size_t i) { return uint32_t(d[i]) << 8 | d[i + 1]; }
uint32_t be32(const Bytes& d, size_t i) { return be16(d, i) << 16 | be16(d, i + 2); }
uint32_t le32(const Bytes& d, size_t i) { return uint32_t(d[i]) | uint32_t(d[i + 1]) << 8 | uint32_t(d[i + 2]) << 16 | uint32_t(d[i + 3]) << 24; }

// The size a picture declares in its header, read before decoding so that a
// damaged header cannot make the decoder ask for gigabytes. 0 x 0 if unknown.
std::pair<uint32_t, uint32_t> declaredSize(const Bytes& d, const char* type) {
    const std::string t = type;
    if (t == "PNG" && d.size() >= 24) return {be32(d, 16), be32(d, 20)};
    if (t == "BMP" && d.size() >= 26) {
        const int32_t w = int32_t(le32(d, 18)), h = int32_t(le32(d, 22));
        return {uint32_t(w < 0 ? -int64_t(w) : w), uint32_t(h < 0 ? -int64_t(h) : h)};
    }
    if (t == "JPG") {
        for (size_t i = 2; i + 9 < d.size();) {
            if (d[i] != 0xFF) { ++i; continue; }
            const uint8_t m = d[i + 1];
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return {be16(d, i + 7), be16(d, i + 5)};
            if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7) || m == 0xFF) { i += m == 0xFF ? 1 : 2; continue; }
            i += 2 + be16(d, i + 2);
        }
    }
    return {0, 0};
}
}  // namespace

std::optional<Image> SdlPictureDecoder::decode(const Bytes& data, std::string* why) {
    if (data.empty()) {
        if (why) *why = "empty file";
        return std::nullopt;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    if (!rw) {
        if (why) *why = SDL_GetError();
        return std::nullopt;
    }
    // The formats the game's pictures come in, told apart by their content;
    // anything else is refused before a decoder sees it.
    const char* type = IMG_isPNG(rw) ? "PNG" : IMG_isJPG(rw) ? "JPG" : IMG_isBMP(rw) ? "BMP" : nullptr;
    if (!type) {
        SDL_RWclose(rw);
        if (why) *why = "not a PNG, JPEG or BMP picture";
        return std::nullopt;
    }
    const auto [dw, dh] = declaredSize(data, type);
    if (dw > kMaxSide || dh > kMaxSide) {
        SDL_RWclose(rw);
        if (why) *why = "picture too large (" + std::to_string(dw) + " x " + std::to_string(dh) + ")";
        return std::nullopt;
    }
    SDL_Surface* raw = IMG_LoadTyped_RW(rw, 1, type);
    if (!raw) {
        if (why) *why = std::string("not a picture this game can read (") + IMG_GetError() + ")";
        return std::nullopt;
    }
    // Converted once, straight into the picture's own pixels.
    Image img;
    img.width = raw->w;
    img.height = raw->h;
    img.pixels.resize(size_t(raw->w) * size_t(raw->h));
    SDL_Surface* into = SDL_CreateRGBSurfaceWithFormatFrom(img.pixels.data(), raw->w, raw->h, 32, raw->w * 4,
                                                           SDL_PIXELFORMAT_XRGB8888);
    const bool ok = into && SDL_SetSurfaceBlendMode(raw, SDL_BLENDMODE_NONE) == 0 && SDL_BlitSurface(raw, nullptr, into, nullptr) == 0;
    if (into) SDL_FreeSurface(into);
    SDL_FreeSurface(raw);
    if (!ok) {
        if (why) *why = SDL_GetError();
        return std::nullopt;
    }
    // The unused byte may come out set; the game's pixels are 0x00RRGGBB.
    for (uint32_t& p : img.pixels) p &= 0x00FFFFFFu;
    return img;
}

}  // namespace vm
