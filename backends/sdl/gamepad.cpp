#include "backends/sdl/gamepad.h"

namespace vm {

namespace {
struct ButtonKey {
    SDL_GameControllerButton button;
    int vk;
    const char* name;
};
constexpr ButtonKey kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 38, "pad_up"},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 40, "pad_down"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 37, "pad_left"}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 39, "pad_right"},
    {SDL_CONTROLLER_BUTTON_A, 13, "pad_a"},            {SDL_CONTROLLER_BUTTON_B, 16, "pad_b"},
};
// The stick counts as pressed past half way, and as released once back
// under a quarter, so that a stick held near the line does not chatter.
constexpr int kPressAt = 16384, kReleaseAt = 8192;
}  // namespace

Gamepads::~Gamepads() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
}

void Gamepads::stickAxis(Pad&, int& state, Sint16 value, int negativeVk, int positiveVk, const char* negativeName,
                         const char* positiveName, const Press& press) {
    int now = state;
    if (value <= -kPressAt) now = -1;
    else if (value >= kPressAt) now = 1;
    else if (value > -kReleaseAt && value < kReleaseAt) now = 0;
    if (now == state) return;
    if (state == -1) press(false, negativeVk, negativeName);
    if (state == 1) press(false, positiveVk, positiveName);
    if (now == -1) press(true, negativeVk, negativeName);
    if (now == 1) press(true, positiveVk, positiveName);
    state = now;
}

bool Gamepads::handle(const SDL_Event& ev, const Press& press, const Note& note) {
    switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which)) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            if (pads_.count(id)) {
                SDL_GameControllerClose(c);  // already ours
            } else {
                pads_[id].controller = c;
                const char* name = SDL_GameControllerName(c);
                note(std::string("pad connected: ") + (name ? name : "a game controller"));
            }
        }
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = pads_.find(ev.cdevice.which); it != pads_.end()) {
            // What the pad held is let go with it.
            Pad& pad = it->second;
            stickAxis(pad, pad.stickX, 0, 37, 39, "pad_left", "pad_right", press);
            stickAxis(pad, pad.stickY, 0, 38, 40, "pad_up", "pad_down", press);
            SDL_GameControllerClose(pad.controller);
            pads_.erase(it);
            note("pad disconnected");
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (pads_.count(ev.cbutton.which))
            for (const ButtonKey& b : kButtons)
                if (ev.cbutton.button == b.button) press(ev.type == SDL_CONTROLLERBUTTONDOWN, b.vk, b.name);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (auto it = pads_.find(ev.caxis.which); it != pads_.end()) {
            Pad& pad = it->second;
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                stickAxis(pad, pad.stickX, ev.caxis.value, 37, 39, "pad_left", "pad_right", press);
            else if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                stickAxis(pad, pad.stickY, ev.caxis.value, 38, 40, "pad_up", "pad_down", press);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace vm
