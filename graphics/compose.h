// The frame the player sees: the window's own picture, then every visible
// child panel with its sunken border. The real window and headless
// screenshots both come from here, so they show the same pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace vm {
class Game;

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

void composeFrame(Game& game, Frame& out);
// The same picture straight into someone's pixels (a texture's), rows
// `pitchPixels` apart, kClientWidth x kClientHeight of them.
void composeFrame(Game& game, uint32_t* pixels, size_t pitchPixels);
}  // namespace vm
