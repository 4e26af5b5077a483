/*
 * Translates an SDL key into the game's virtual-key code: contiguous runs by offset, single keys
 * by a switch, and the rest by scancode.
 */
#include "backends/sdl/keymap.h"

#include "platform/keys.h"

namespace vm {

int virtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scan) {
    if (key >= SDLK_a && key <= SDLK_z) return vk::LetterA + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return vk::Digit0 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return vk::F1 + (key - SDLK_F1);
    // SDL numbers keypad 1 to 9 in a row with 0 after 9, so 0 has its own case below. SDLK_KP_3
    // gives Numpad0 + 1 + 2.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return vk::Numpad0 + 1 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return vk::Enter;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vk::Shift;
    case SDLK_LEFT: return vk::Left;
    case SDLK_UP: return vk::Up;
    case SDLK_RIGHT: return vk::Right;
    case SDLK_DOWN: return vk::Down;
    case SDLK_BACKSPACE: return vk::Backspace;
    case SDLK_TAB: return vk::Tab;
    case SDLK_LCTRL: case SDLK_RCTRL: return vk::Control;
    case SDLK_LALT: case SDLK_RALT: return vk::Alt;
    case SDLK_PAUSE: return vk::Pause;
    case SDLK_CAPSLOCK: return vk::CapsLock;
    case SDLK_ESCAPE: return vk::Escape;
    case SDLK_SPACE: return vk::Space;
    case SDLK_PAGEUP: return vk::PageUp;
    case SDLK_PAGEDOWN: return vk::PageDown;
    case SDLK_END: return vk::End;
    case SDLK_HOME: return vk::Home;
    case SDLK_INSERT: return vk::Insert;
    case SDLK_DELETE: return vk::Delete;
    case SDLK_KP_0: return vk::Numpad0;
    // The fallback adds the scancode because it is small, while SDL's keycodes for non-character
    // keys have a high bit set.
    default: break;
    }
    // Any other key still counts as a key: give it a code of its own.
    return vk::OtherKeys + int(scan);
}

}  // namespace vm
