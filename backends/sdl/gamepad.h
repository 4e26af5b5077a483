// Game controllers, hot-plugged: each pad's buttons and left stick as SDL
// reports them, handed to the driver as what the pad holds now (the driver
// maps them to keys alike on every backend).
#pragma once
#include <SDL.h>

#include <functional>
#include <map>
#include <string>

#include "driver/pads.h"

namespace vm {

class Gamepads {
public:
    using Reading = std::function<void(int pad, const PadReading& reading)>;
    using Gone = std::function<void(int pad)>;
    using Note = std::function<void(const std::string&)>;  // a pad came or went

    Gamepads() = default;
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // True when the event was a pad's (handled here, maybe with a new reading).
    bool handle(const SDL_Event& ev, const Reading& reading, const Gone& gone, const Note& note);

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        PadReading now;
    };
    std::map<SDL_JoystickID, Pad> pads_;
};

}  // namespace vm
