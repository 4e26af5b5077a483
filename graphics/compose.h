// The frame the player sees: the window's own picture, then every visible
// child panel with its sunken border. The real window and headless
// screenshots both come from here, so they show the same pixels.
#pragma once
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
}  // namespace vm
