#include "backends/desktop/sdl_picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "formats/fnv1a.h"
#include "formats/picture_header.h"

namespace vm {

namespace {

// The kinds the readers hand over (bytes of red, green and blue: PNG and
// JPEG; palette indexes: a PNG of 256 colours or greys) in one pass into
// 0x00RRGGBB, as SDL's own conversion gives them (an index past the
// palette's colours is black); false for any other kind, and for a
// picture with a transparent colour (SDL's conversion leaves it black).
bool convertDirectly(SDL_Surface* raw, uint32_t* out) {
    const uint32_t format = raw->format->format;
    const bool rgb = format == SDL_PIXELFORMAT_RGB24, bgr = format == SDL_PIXELFORMAT_BGR24;
    const SDL_Palette* palette = raw->format->palette;
    const bool indexed = format == SDL_PIXELFORMAT_INDEX8 && palette;
    // A colour key (a PNG's transparent colour) leaves its pixels black.
    if ((!rgb && !bgr && !indexed) || SDL_HasColorKey(raw)) return false;
    if (SDL_MUSTLOCK(raw) && SDL_LockSurface(raw) != 0) return false;
    uint32_t lut[256] = {};
    if (indexed)
        for (int i = 0; i < std::min(palette->ncolors, 256); ++i)
            lut[i] = uint32_t(palette->colors[i].r) << 16 | uint32_t(palette->colors[i].g) << 8 | palette->colors[i].b;
    const int w = raw->w, h = raw->h;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(raw->pixels) + size_t(y) * size_t(raw->pitch);
        uint32_t* d = out + size_t(y) * size_t(w);
        if (indexed)
            for (int x = 0; x < w; ++x) d[x] = lut[s[x]];
        else if (rgb)
            for (int x = 0; x < w; ++x) d[x] = uint32_t(s[3 * x]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x + 2];
        else
            for (int x = 0; x < w; ++x) d[x] = uint32_t(s[3 * x + 2]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x];
    }
    if (SDL_MUSTLOCK(raw)) SDL_UnlockSurface(raw);
    return true;
}

}  // namespace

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
    if (convertDirectly(raw, img.pixels.data())) {
        SDL_FreeSurface(raw);
        return img;
    }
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
