// What the window asks of an X11 window manager beyond what SDL says: a
// title bar with a close button only (no minimise, no maximise, no resize;
// fullscreen stays the game's own Alt+Enter), and a caption in a type that
// names its encoding, so that every window manager shows it right.
#pragma once
#include <SDL.h>

namespace vm {
// Does nothing when the window is not an X11 one.
void askForCloseOnlyFrame(SDL_Window* win, const char* captionUtf8);
}  // namespace vm
