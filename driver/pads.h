// Game controllers, mapped alike on every backend: the d-pad and the left
// stick are the arrow keys, the south button (A) is Enter, the east button
// (B) is Shift.
#pragma once
#include <functional>
#include <map>

namespace vm {

// What a pad holds at one moment. The stick from -1 (left, up) to 1.
struct PadReading {
    bool up = false, down = false, left = false, right = false;
    bool south = false, east = false;
    float stickX = 0, stickY = 0;
};

// The keys each pad holds, kept from one reading to the next.
class PadKeys {
public:
    // A key pressed (true) or let go, with the script name of its button.
    using Press = std::function<void(bool down, int vk, const char* name)>;
    // Lets go first, then presses: a button let go and another pressed
    // between two readings were let go and pressed in that order.
    void update(int id, const PadReading& reading, const Press& press);
    void gone(int id, const Press& press);

private:
    struct Pad {
        int stickX = 0, stickY = 0;  // -1, 0, 1 with hysteresis
        unsigned held = 0;           // one bit a key of kKeys
    };
    std::map<int, Pad> pads_;
};

}  // namespace vm
