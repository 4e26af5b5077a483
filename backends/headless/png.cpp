/*
 * Saves a frame as a PNG through a temporary SDL surface.
 */
#include "backends/headless/png.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace vm {

bool writePng(const Frame& f, const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, f.width, f.height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!s) return false;
    // Row by row, because the surface's pitch may be more than width * 4 bytes.
    for (int y = 0; y < f.height; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch),
                    &f.pixels[size_t(y) * size_t(f.width)], size_t(f.width) * 4);
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace vm
