// What a picture decoder and a font rasterizer hand the game.
#pragma once
#include <cstdint>
#include <vector>

namespace vm {

// The picture the window shows, in pixels (the window's client area).
constexpr int kClientWidth = 731;
constexpr int kClientHeight = 544;

// Which system face a surface prints characters in.
enum class FontFace { Gothic, Mincho };

// A decoded picture, ready to be put on a surface.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major
};

// A frame the window shows, as the game composed it.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

}  // namespace vm
