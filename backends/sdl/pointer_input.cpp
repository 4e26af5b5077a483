#include "backends/sdl/pointer_input.h"

#include <algorithm>
#include <cstdlib>

#include "shell/game.h"

namespace vm {

namespace {
// How far a finger may wander, in picture pixels, and still tap.
constexpr int kTapSlop = 24;

int pixelOf(float normalized, int size) { return std::clamp(int(normalized * float(size)), 0, size - 1); }
}  // namespace

int pictureX(float normalized) { return pixelOf(normalized, kClientWidth); }
int pictureY(float normalized) { return pixelOf(normalized, kClientHeight); }

bool PointerInput::handle(const SDL_Event& ev, const Click& click) {
    switch (ev.type) {
    case SDL_MOUSEBUTTONDOWN:
        // The touch screen's own events come below; SDL's mouse copies of them are dropped.
        if (ev.button.which == SDL_TOUCH_MOUSEID) return true;
        if (ev.button.button == SDL_BUTTON_LEFT) click(ev.button.x, ev.button.y, PointerButton::Primary);
        else if (ev.button.button == SDL_BUTTON_RIGHT) click(ev.button.x, ev.button.y, PointerButton::Secondary);
        return true;
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
        return true;
    case SDL_FINGERDOWN:
        // A tap acts when its last finger lifts: only then is it known how
        // many fingers it had.
        if (fingers_.empty()) {
            most_ = 0;
            x_ = pictureX(ev.tfinger.x);
            y_ = pictureY(ev.tfinger.y);
            dragged_ = false;
        }
        if (std::find(fingers_.begin(), fingers_.end(), ev.tfinger.fingerId) == fingers_.end())
            fingers_.push_back(ev.tfinger.fingerId);
        most_ = std::max(most_, fingers_.size());
        return true;
    case SDL_FINGERMOTION:
        if (most_ == 1 && (std::abs(pictureX(ev.tfinger.x) - x_) > kTapSlop || std::abs(pictureY(ev.tfinger.y) - y_) > kTapSlop))
            dragged_ = true;
        return true;
    case SDL_FINGERUP: {
        const auto it = std::find(fingers_.begin(), fingers_.end(), ev.tfinger.fingerId);
        if (it == fingers_.end()) return true;  // went down before the window saw it
        fingers_.erase(it);
        if (!fingers_.empty()) return true;
        if (most_ >= 2) click(x_, y_, PointerButton::Secondary);
        else if (!dragged_) click(x_, y_, PointerButton::Primary);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace vm
