// What the window asks of an X11 window manager beyond what SDL says: a
// title bar with a close button only (no minimise, no maximise, no resize;
// fullscreen stays the game's own Alt+Enter), and a caption in a type that
// names its encoding, so that every window manager shows it right.
// Openbox keeps the iconify button of every normal window, and its title
// layout draws the maximise button too whenever an iconify button lies
// between that button and the caption (Debian's layout "NLIMC" is such
// one), although it allows no maximising: no hint of a normal window takes
// that button away there, and a window type that would (toolbar, menu,
// splash) is not the game's.
#pragma once
#include <SDL.h>

namespace vm {
// Does nothing when the window is not an X11 one.
void askForCloseOnlyFrame(SDL_Window* win, const char* captionUtf8);
}  // namespace vm
