// The real window's keys as the game reads them.
#include <gtest/gtest.h>

#include "backends/sdl/keymap.h"

TEST(KeyTable, SdlKeysBecomeTheVirtualKeysTheGameReads) {
    const std::pair<SDL_Keycode, int> table[] = {
        {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_LEFT, 37},
        {SDLK_UP, 38},     {SDLK_RIGHT, 39},    {SDLK_DOWN, 40},   {SDLK_a, 'A'},     {SDLK_z, 'Z'},
        {SDLK_0, '0'},     {SDLK_9, '9'},       {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32},  {SDLK_F1, 112},
    };
    for (auto [key, vk] : table) EXPECT_EQ(vm::virtualKeyFromSdl(key, SDL_GetScancodeFromKey(key)), vk) << key;
    // Any other key still has a code of its own, never 0 (0 would be no key at all).
    const int other = vm::virtualKeyFromSdl(SDLK_APPLICATION, SDL_SCANCODE_APPLICATION);
    EXPECT_NE(other, 0);
    EXPECT_NE(other, vm::virtualKeyFromSdl(SDLK_MENU, SDL_SCANCODE_MENU));
}
