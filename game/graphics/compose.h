// The frame the player sees: the window's own picture, then every visible
// child panel with its sunken border. The real window and headless
// screenshots both come from here, so they show the same pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/surface.h"

namespace vm {
class Game;

void composeFrame(Game& game, Frame& out);
// The same picture straight into someone's pixels (a texture's), rows
// `pitchPixels` apart, kClientWidth x kClientHeight of them.
void composeFrame(Game& game, uint32_t* pixels, size_t pitchPixels);
}  // namespace vm
