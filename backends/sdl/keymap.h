// SDL key codes -> the virtual-key codes the game was written against.
#pragma once
#include <SDL.h>

namespace vm {
int virtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scan);
}
