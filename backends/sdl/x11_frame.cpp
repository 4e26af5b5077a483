#include "backends/sdl/x11_frame.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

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

namespace vm {

namespace {
bool x11Of(SDL_Window* win, Display*& dpy, Window& w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    dpy = info.info.x11.display;
    w = info.info.x11.window;
    return true;
}

// The window manager's own word: _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
bool fullscreenByWindowManager(Display* dpy, Window w, Atom state, Atom fullscreen) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool on = false;
    if (XGetWindowProperty(dpy, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32 && data) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) on |= Atom(atoms[i]) == fullscreen;
    }
    if (data) XFree(data);
    return on;
}

// Where the window manager's frame of the window is: the window's own
// place on the screen less the frame's left and top (_NET_FRAME_EXTENTS).
bool framePlace(Display* dpy, Window w, int& x, int& y) {
    Window child = 0;
    if (!XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4 && data) {
        const auto* extents = reinterpret_cast<const unsigned long*>(data);  // left, right, top, bottom
        x -= int(extents[0]);
        y -= int(extents[2]);
    }
    if (data) XFree(data);
    return true;
}
}  // namespace

bool toggleFullscreenByWindowManager(SDL_Window* win, int windowedW, int windowedH, WindowPlace& place, bool& entering) {
    Display* dpy = nullptr;
    Window w = 0;
    if (!x11Of(win, dpy, w)) return false;
    const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    entering = !fullscreenByWindowManager(dpy, w, state, fullscreen);
    if (entering) place.known = framePlace(dpy, w, place.x, place.y);
    if (XSizeHints* hints = XAllocSizeHints()) {
        long supplied = 0;
        XGetWMNormalHints(dpy, w, hints, &supplied);
        if (entering) {
            hints->flags &= ~(PMinSize | PMaxSize);
        } else {
            hints->flags |= PMinSize | PMaxSize;
            hints->min_width = hints->max_width = windowedW;
            hints->min_height = hints->max_height = windowedH;
        }
        XSetWMNormalHints(dpy, w, hints);
        XFree(hints);
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = entering ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    e.xclient.data.l[1] = long(fullscreen);
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // And its own place and size again: a window manager that was asked
    // while it had the window hidden may leave fullscreen and keep the
    // screen's size, or the screen's corner.
    if (!entering && place.known) XMoveResizeWindow(dpy, w, place.x, place.y, unsigned(windowedW), unsigned(windowedH));
    else if (!entering) XResizeWindow(dpy, w, unsigned(windowedW), unsigned(windowedH));
    XFlush(dpy);
    return true;
}

bool realWindowSize(SDL_Window* win, int& width, int& height) {
    Display* dpy = nullptr;
    Window w = 0;
    XWindowAttributes a;
    if (!x11Of(win, dpy, w) || !XGetWindowAttributes(dpy, w, &a) || a.width <= 0 || a.height <= 0) return false;
    width = a.width;
    height = a.height;
    return true;
}

namespace {
struct Watch {
    Window window = 0;
    std::function<void()> connectionLost;
    XErrorHandler previous = nullptr;
    bool destroyed = false;
};
Watch& watch() {
    static Watch w;
    return w;
}

int onError(Display* dpy, XErrorEvent* e) {
    Watch& w = watch();
    if (w.window && e->resourceid == w.window) {
        w.destroyed = true;  // a request on the window that is gone: the session ends at its next turn
        return 0;
    }
    return w.previous ? w.previous(dpy, e) : 0;
}

// Xlib's own line on stderr is left out: the session says what happened.
int onConnectionError(Display*) { return 0; }

void onConnectionLost(Display*, void*) {
    Watch& w = watch();
    if (w.connectionLost) {
        auto lost = std::move(w.connectionLost);
        w.connectionLost = nullptr;
        lost();
    }
    std::_Exit(1);  // the handler ends the process; it never returns to Xlib
}
}  // namespace

void watchTheDisplay(SDL_Window* win, std::function<void()> connectionLost) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Watch& w = watch();
    w.window = info.info.x11.window;
    w.destroyed = false;
    w.connectionLost = std::move(connectionLost);
    w.previous = XSetErrorHandler(onError);
    if (w.previous == onError) w.previous = nullptr;
    XSetIOErrorHandler(onConnectionError);
    XSetIOErrorExitHandler(info.info.x11.display, onConnectionLost, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool windowDestroyed() { return watch().destroyed; }

void noteSystemEvent(const SDL_SysWMmsg* msg) {
    Watch& w = watch();
    if (msg && msg->subsystem == SDL_SYSWM_X11 && w.window && msg->msg.x11.event.type == DestroyNotify &&
        msg->msg.x11.event.xdestroywindow.window == w.window)
        w.destroyed = true;
}

}  // namespace vm
