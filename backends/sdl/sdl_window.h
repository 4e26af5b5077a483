// The game's one window: created hidden at the screen's top-left, shown
// once the game has started, drawn through an SDL renderer with sharp
// integer scaling (black borders in fullscreen), a close button only.
#pragma once
#include <SDL.h>

#include <string>

#include "backends/sdl/x11_frame.h"

namespace vm {
class Driver;

// The scale a window opens at without --scale: the largest whole one whose
// window fits within 80 % of the screen's usable area both ways (1 on a
// 1920 x 1080 screen, 2 on 2560 x 1440, 3 on 3840 x 2160), and at least 1.
int defaultWindowScale(int usableWidth, int usableHeight);

class SdlWindow {
public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // false, with `why`, when there is no window to draw into. A scale of 0
    // is the default one for this screen.
    bool open(int scale, std::string& why);
    void show();
    // Composes the game's frame straight into the window's texture and shows
    // it, scaled and placed for the window's real size at that moment.
    void present(Driver& driver);
    // In or out of fullscreen, whichever the window is not in now (under
    // X11 as the window manager has it).
    void toggleFullscreen();
    void raise();  // to the front, as a second start asks
    SDL_Window* sdl() const { return win_; }
    // Which renderer draws the window, and why that one ("software (no GPU)").
    const std::string& renderer() const { return renderer_; }

private:
    // The largest scale up to `scale` whose window fits the screen's usable
    // area; a line on stderr when that is less.
    static int fittingScale(int scale);
    bool makeRenderer(std::string& why);

    SDL_Window* win_ = nullptr;
    SDL_Renderer* ren_ = nullptr;
    SDL_Texture* tex_ = nullptr;
    int windowedW_ = 0, windowedH_ = 0;  // the size it opened at
    WindowPlace place_;                   // where it was before fullscreen
    std::string renderer_;
};

}  // namespace vm
