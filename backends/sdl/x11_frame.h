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

#include <functional>

namespace vm {
// Does nothing when the window is not an X11 one.
void askForCloseOnlyFrame(SDL_Window* win, const char* captionUtf8);

// Fullscreen as the window manager keeps it: the window manager is asked to
// put the window in fullscreen or take it out, whichever it is not in now by
// its own word (_NET_WM_STATE), so that no state of the game's or SDL's can
// be out of step with it (a toggle taken while the window manager had the
// window hidden, on another desktop or behind "show the desktop", would
// otherwise leave SDL believing it windowed at the fullscreen size, or the
// other way round). While fullscreen, the window's pinned size (min = max,
// as a window that may not be resized has it) is lifted; coming back it is
// pinned to `windowedW` x `windowedH` again, and asked for at its old place
// (IceWM, asked while it hides the window on another desktop, may leave
// fullscreen at the screen's size, or in the screen's corner). `entering`
// says which way it went. false when the window is not an X11 one.
// `place` is where the window's frame was when it went fullscreen, asked
// for again when it comes back.
struct WindowPlace {
    bool known = false;
    int x = 0, y = 0;
};
bool toggleFullscreenByWindowManager(SDL_Window* win, int windowedW, int windowedH, WindowPlace& place, bool& entering);
// The window's size as the X server has it now; false when the window is
// not an X11 one or the server cannot tell.
bool realWindowSize(SDL_Window* win, int& w, int& h);

// A display that goes away while the game runs. Without this, Xlib ends the
// process on the spot (exit 1) when the connection closes (the X server
// ended, the client killed) or when a request meets the game's window
// destroyed by another client, and nothing the game writes at its end is
// written.
// - The connection closed: `connectionLost` runs inside Xlib's handler, on
//   the thread that made the request, and must end the process itself
//   (nothing may talk to the display again).
// - The window destroyed: windowDestroyed() says so from then on; its
//   errors are not fatal any more, and the session ends as a close would.
//   SDL cannot take such a window down (it waits for its unmapping for
//   ever): the process ends once the game has.
// Does nothing when the window is not an X11 one.
void watchTheDisplay(SDL_Window* win, std::function<void()> connectionLost);
bool windowDestroyed();
// The raw X event a system event carries tells that the window is gone
// (SDL_SYSWMEVENT must be enabled for it to come).
void noteSystemEvent(const SDL_SysWMmsg* msg);
}  // namespace vm
