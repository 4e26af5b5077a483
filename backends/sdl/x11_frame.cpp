#include "backends/sdl/x11_frame.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <initializer_list>

namespace vm {

void askForCloseOnlyFrame(SDL_Window* win, const char* caption) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* dpy = info.info.x11.display;
    const Window w = info.info.x11.window;

    // Motif hints, which window managers read for both the buttons they draw
    // and the actions they allow: move and close; a border, a title and its
    // menu.
    enum : unsigned long { kFunctions = 1, kDecorations = 2 };
    enum : unsigned long { kFuncMove = 4, kFuncClose = 32 };
    enum : unsigned long { kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16 };
    const long hints[5] = {long(kFunctions | kDecorations), long(kFuncMove | kFuncClose),
                           long(kDecorBorder | kDecorTitle | kDecorMenu), 0, 0};
    const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    XChangeProperty(dpy, w, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);

    // WM_NAME and WM_ICON_NAME as UTF8_STRING (SDL types them STRING, which
    // says Latin-1, while holding UTF-8).
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const int n = int(std::strlen(caption));
    for (Atom prop : {Atom(XA_WM_NAME), Atom(XA_WM_ICON_NAME)})
        XChangeProperty(dpy, w, prop, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(caption), n);
    XFlush(dpy);
}

}  // namespace vm
