// The mouse and the touch screen as clicks at points of the picture: the
// left button or a one-finger tap is the primary button, the right button
// or a tap of two fingers together the secondary. The renderer has already
// turned the events' window coordinates into the picture's (its scale and,
// in fullscreen, its black borders: a touch there is put on the picture's
// edge), so the same mapping draws and points.
#pragma once
#include <SDL.h>

#include <functional>
#include <vector>

#include "shell/pointer.h"

namespace vm {

class PointerInput {
public:
    using Click = std::function<void(int x, int y, PointerButton button)>;
    // True when the event was the mouse's or a finger's (handled here,
    // maybe clicking).
    bool handle(const SDL_Event& ev, const Click& click);

private:
    // A touch: the fingers on the screen now, the most there were together,
    // where the first went down and whether it has moved away (a drag is no tap).
    std::vector<SDL_FingerID> fingers_;
    size_t most_ = 0;
    int x_ = 0, y_ = 0;
    bool dragged_ = false;
};

// A finger's normalized position (0..1 over the picture) as a pixel of it.
int pictureX(float normalized);
int pictureY(float normalized);

}  // namespace vm
