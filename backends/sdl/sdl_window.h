// The game's one window: created hidden at the screen's top-left, shown
// once the game has started, drawn through an SDL renderer with sharp
// integer scaling (black borders in fullscreen), a close button only.
#pragma once
#include <SDL.h>

#include <string>

#include "graphics/compose.h"

namespace vm {
class Game;

class SdlWindow {
public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // false, with `why`, when there is no window to draw into.
    bool open(int scale, std::string& why);
    void show();
    // Composes the game's frame straight into the window's texture and shows it.
    void present(Game& game);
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
    bool fullscreen_ = false;
    std::string renderer_;
};

}  // namespace vm
