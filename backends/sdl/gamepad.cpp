/*
 * Turns SDL's controller events into complete snapshots of what a pad holds. A pad is opened and
 * stored when added; its button and left stick events then update the stored reading and pass the
 * whole of it on. Removal calls the gone callback before the pad is closed and erased. Button,
 * axis and removal events for an id not in the map are consumed without a callback.
 */
#include "backends/sdl/gamepad.h"

namespace vm {

Gamepads::~Gamepads() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
}

bool Gamepads::handle(const SDL_Event& ev, const Reading& reading, const Gone& gone, const Note& note) {
    switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which)) {
            // The added event carries a device index but the later events carry the instance id,
            // so the pad is stored under the latter.
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            // Opening a controller that is already open adds a reference, which the close here
            // gives back.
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
            gone(int(it->first));
            SDL_GameControllerClose(it->second.controller);
            pads_.erase(it);
            note("pad disconnected");
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (auto it = pads_.find(ev.cbutton.which); it != pads_.end()) {
            PadReading& r = it->second.now;
            const bool down = ev.type == SDL_CONTROLLERBUTTONDOWN;
            switch (ev.cbutton.button) {
            case SDL_CONTROLLER_BUTTON_DPAD_UP: r.up = down; break;
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN: r.down = down; break;
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT: r.left = down; break;
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: r.right = down; break;
            case SDL_CONTROLLER_BUTTON_A: r.south = down; break;
            case SDL_CONTROLLER_BUTTON_B: r.east = down; break;
            // Other buttons are consumed without a callback, as the reading has not changed.
            default: return true;
            }
            reading(int(it->first), r);
        }
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (auto it = pads_.find(ev.caxis.which); it != pads_.end()) {
            PadReading& r = it->second.now;
            // The raw range -32768..32767 becomes -1.0 to just under 1.0; 16384 gives 0.5.
            const float v = float(ev.caxis.value) / 32768.0f;
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) r.stickX = v;
            else if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) r.stickY = v;
            else return true;
            reading(int(it->first), r);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace vm
