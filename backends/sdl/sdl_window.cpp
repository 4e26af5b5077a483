#include "backends/sdl/sdl_window.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "backends/sdl/x11_frame.h"

#include "driver/driver.h"

namespace vm {

namespace {

constexpr const char* kCaption = "ヴァルメリオ";

// A GPU the kernel drives shows up as a render node.
bool haveGpu() {
    DIR* d = ::opendir("/dev/dri");
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) found |= std::strncmp(e->d_name, "renderD", 7) == 0;
    ::closedir(d);
    return found;
}

// The OpenGL implementation behind an OpenGL renderer, when there is one.
std::string openGlRenderer(SDL_Renderer* ren) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(ren, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* s = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool softwareGl(const std::string& gl) {
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (gl.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace

int defaultWindowScale(int usableWidth, int usableHeight) {
    // s * client <= 0.8 * usable, in whole numbers.
    const int byWidth = 4 * usableWidth / (5 * kClientWidth);
    const int byHeight = 4 * usableHeight / (5 * kClientHeight);
    return std::max(1, std::min(byWidth, byHeight));
}

SdlWindow::~SdlWindow() {
    if (tex_) SDL_DestroyTexture(tex_);
    if (ren_) SDL_DestroyRenderer(ren_);
    if (win_) SDL_DestroyWindow(win_);
}

int SdlWindow::fittingScale(int scale) {
    SDL_Rect usable;
    if (scale <= 1 || SDL_GetDisplayUsableBounds(0, &usable) != 0) return scale;
    const int fits = std::max(1, std::min(usable.w / kClientWidth, usable.h / kClientHeight));
    if (scale <= fits) return scale;
    std::fprintf(stderr, "valmerio: --scale %d makes a %d x %d window, larger than the screen's %d x %d; using --scale %d\n",
                 scale, kClientWidth * scale, kClientHeight * scale, usable.w, usable.h, fits);
    return fits;
}

bool SdlWindow::open(int scale, std::string& why) {
    // The usable area leaves out panels and docks; a desktop that scales its
    // windows itself reports it in its own larger pixels, so the game's
    // window is not scaled twice.
    SDL_Rect usable;
    if (scale <= 0) scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? defaultWindowScale(usable.w, usable.h) : 1;
    else scale = fittingScale(scale);
    windowedW_ = kClientWidth * scale;
    windowedH_ = kClientHeight * scale;
    win_ = SDL_CreateWindow(kCaption, 0, 0, windowedW_, windowedH_, SDL_WINDOW_HIDDEN);
    if (!win_) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    askForCloseOnlyFrame(win_, kCaption);
    return makeRenderer(why);
}

// The accelerated renderer when a GPU draws it. An OpenGL that the CPU
// emulates (llvmpipe under Xvfb or in a VM without a GPU) costs several
// times the CPU and memory of SDL's own software renderer for the same
// pixels, so that one is used instead; SDL_RENDER_DRIVER still decides
// when the player sets it.
bool SdlWindow::makeRenderer(std::string& why) {
    const bool chosenByPlayer = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    // The software renderer shows its pixels through the window's frame
    // buffer, which SDL would otherwise put on screen through OpenGL again.
    if (!SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION)) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!chosenByPlayer && !haveGpu()) {
        ren_ = SDL_CreateRenderer(win_, -1, SDL_RENDERER_SOFTWARE);
        renderer_ = "software (no GPU)";
    } else {
        ren_ = SDL_CreateRenderer(win_, -1, 0);
        const std::string gl = ren_ ? openGlRenderer(ren_) : "";
        if (ren_ && !chosenByPlayer && softwareGl(gl)) {
            SDL_DestroyRenderer(ren_);
            ren_ = SDL_CreateRenderer(win_, -1, SDL_RENDERER_SOFTWARE);
            renderer_ = "software (OpenGL is " + gl + ")";
        } else if (ren_) {
            SDL_RendererInfo info;
            SDL_GetRendererInfo(ren_, &info);
            renderer_ = info.name + (gl.empty() ? "" : " (" + gl + ")");
        } else {
            ren_ = SDL_CreateRenderer(win_, -1, SDL_RENDERER_SOFTWARE);
            renderer_ = "software";
        }
    }
    if (ren_) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        SDL_RenderSetLogicalSize(ren_, kClientWidth, kClientHeight);
        SDL_RenderSetIntegerScale(ren_, SDL_TRUE);
        tex_ = SDL_CreateTexture(ren_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, kClientWidth, kClientHeight);
    }
    if (!tex_) {
        // Without these the window would stay black: say so and end.
        why = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void SdlWindow::show() {
    SDL_ShowWindow(win_);
    SDL_SetWindowPosition(win_, 0, 0);
}

void SdlWindow::present(Driver& driver) {
    // The picture's scale and place come from the window's size as the X
    // server has it at this present: a size SDL did not follow is made its
    // own first, and the logical size then sets the offset and the scale
    // from it (every time, so nothing earlier can leave them stale).
    int realW = 0, realH = 0, sdlW = 0, sdlH = 0;
    SDL_GetWindowSize(win_, &sdlW, &sdlH);
    if (realWindowSize(win_, realW, realH) && (realW != sdlW || realH != sdlH)) SDL_SetWindowSize(win_, realW, realH);
    SDL_RenderSetLogicalSize(ren_, kClientWidth, kClientHeight);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(tex_, nullptr, &pixels, &pitch) != 0) return;
    driver.composeInto(static_cast<uint32_t*>(pixels), size_t(pitch) / 4);
    SDL_UnlockTexture(tex_);
    // The picture covers the whole window unless it is letterboxed (a
    // fullscreen window of another shape): only then are there bars to black.
    int ow = 0, oh = 0;
    float sx = 1, sy = 1;
    SDL_GetRendererOutputSize(ren_, &ow, &oh);
    SDL_RenderGetScale(ren_, &sx, &sy);
    if (ow != int(float(kClientWidth) * sx + 0.5f) || oh != int(float(kClientHeight) * sy + 0.5f)) {
        SDL_SetRenderDrawColor(ren_, 0, 0, 0, 255);
        SDL_RenderClear(ren_);
    }
    SDL_RenderCopy(ren_, tex_, nullptr, nullptr);
    SDL_RenderPresent(ren_);
}

void SdlWindow::toggleFullscreen() {
    // Under X11 the window manager keeps the state, and SDL sees a window
    // it resizes; elsewhere SDL's own fullscreen.
    bool entering = false;
    if (!toggleFullscreenByWindowManager(win_, windowedW_, windowedH_, place_, entering)) {
        entering = !(SDL_GetWindowFlags(win_) & SDL_WINDOW_FULLSCREEN);
        SDL_SetWindowFullscreen(win_, entering ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    if (!entering) askForCloseOnlyFrame(win_, kCaption);  // in case leaving fullscreen gave the frame back
}

void SdlWindow::raise() {
    SDL_RestoreWindow(win_);
    SDL_RaiseWindow(win_);
}

}  // namespace vm
