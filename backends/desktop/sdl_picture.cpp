#include "backends/desktop/sdl_picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "formats/fnv1a.h"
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
    const char* type = isPng(data) ? "PNG" : isJpeg(data) ? "JPG" : "BMP";
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    if (!rw) {
        if (why) *why = SDL_GetError();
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

namespace vm {

std::optional<Image> KeptPictureDecoder::decode(const Bytes& data, std::string* why) {
    ++uses_;
    for (Kept& k : kept_)
        if (k.file.size() == data.size() && std::memcmp(k.file.data(), data.data(), data.size()) == 0) {
            k.lastUse = uses_;
            return k.image;
        }
    auto img = decoder_.decode(data, why);
    if (!img) return img;
    const size_t bytes = img->pixels.size() * sizeof(uint32_t);
    if (bytes > budget_) return img;
    const std::pair<uint64_t, size_t> mark{fnv1a(data), data.size()};
    if (std::find(seen_.begin(), seen_.end(), mark) == seen_.end()) {
        if (seen_.size() >= 256) seen_.erase(seen_.begin());
        seen_.push_back(mark);
        return img;
    }
    // The one used longest ago makes room.
    while (keptBytes_ + bytes > budget_ && !kept_.empty()) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                       [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
        keptBytes_ -= oldest->image.pixels.size() * sizeof(uint32_t);
        kept_.erase(oldest);
    }
    kept_.push_back({data, *img, uses_});
    keptBytes_ += bytes;
    return img;
}

}  // namespace vm
