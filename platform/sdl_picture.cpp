/*
 * Turns the bytes of a picture file into gapless rows of 0x00RRGGBB pixels: SDL_image loads them,
 * SDL converts the result to one 32-bit format, and the rows are copied out. A failing step
 * returns nullopt and puts the reason in `why` if the caller passed one.
 */
#include "platform/sdl_picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace vm {

std::optional<Image> SdlPictureDecoder::decode(const Bytes& data, std::string* why) {
    if (data.empty()) {
        if (why) *why = "empty file";
        return std::nullopt;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    // The 1 makes IMG_Load_RW close rw, on failure too.
    SDL_Surface* raw = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!raw) {
        if (why) *why = std::string("not a picture this game can read (") + IMG_GetError() + ")";
        return std::nullopt;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_XRGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) {
        if (why) *why = SDL_GetError();
        return std::nullopt;
    }
    Image img;
    img.width = s->w;
    img.height = s->h;
    img.pixels.resize(size_t(s->w) * size_t(s->h));
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // SDL may pad its rows, so the source advances by pitch, which counts bytes.
        const uint32_t* src =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
        uint32_t* dst = &img.pixels[size_t(y) * size_t(s->w)];
        for (int x = 0; x < s->w; ++x) dst[x] = src[x] & 0x00FFFFFFu;
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return img;
}

}  // namespace vm
