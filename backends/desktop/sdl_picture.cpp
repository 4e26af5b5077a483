#include "backends/desktop/sdl_picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "formats/picture_header.h"

namespace vm {

std::optional<Image> SdlPictureDecoder::decode(const Bytes& data, std::string* why) {
    // The formats the game's pictures come in, told apart by their content;
    // anything else, or a header too damaged to trust, is refused before a
    // decoder sees it.
    if (auto refusal = pictureRefusal(data)) {
        if (why) *why = *refusal;
        return std::nullopt;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    if (!rw) {
        if (why) *why = SDL_GetError();
        return std::nullopt;
    }
    // Straight to the reader of that kind: the library's own detection
    // would try every format it knows (a document behind a JPEG signature
    // went to its vector reader), and these readers detect nothing
    // themselves: libpng, libjpeg, and SDL's own BMP reader.
    SDL_Surface* raw = isPng(data) ? IMG_LoadPNG_RW(rw) : isJpeg(data) ? IMG_LoadJPG_RW(rw) : IMG_LoadBMP_RW(rw);
    SDL_RWclose(rw);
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
