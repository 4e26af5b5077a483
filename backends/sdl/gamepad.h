// Game controllers, hot-plugged: the d-pad and the left stick press the
// arrow keys, the south button (A) Enter, the east button (B) Shift. They
// reach the game as those keys' virtual-key codes, down and up.
#pragma once
#include <SDL.h>

#include <functional>
#include <map>
#include <string>

namespace vm {

class Gamepads {
public:
    // What a pad does, as a key: down or up, the virtual-key code, and the
    // name a headless script gives it ("pad_a").
    using Press = std::function<void(bool down, int vk, const char* name)>;
    using Note = std::function<void(const std::string&)>;  // a pad came or went

    Gamepads() = default;
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // True when the event was a pad's (handled here, maybe pressing a key).
    bool handle(const SDL_Event& ev, const Press& press, const Note& note);

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        int stickX = 0, stickY = 0;  // the left stick as keys: -1, 0 or 1
    };
    void stickAxis(Pad& pad, int& state, Sint16 value, int negativeVk, int positiveVk, const char* negativeName,
                   const char* positiveName, const Press& press);
    std::map<SDL_JoystickID, Pad> pads_;
};

}  // namespace vm
