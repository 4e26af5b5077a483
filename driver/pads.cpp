#include "driver/pads.h"

#include <cstddef>

#include "platform/keys.h"

namespace vm {

namespace {
struct PadKey {
    int vk;
    const char* name;
};
constexpr PadKey kKeys[] = {{vk::Up, "pad_up"}, {vk::Down, "pad_down"}, {vk::Left, "pad_left"},
                            {vk::Right, "pad_right"}, {vk::Enter, "pad_a"}, {vk::Shift, "pad_b"}};
// The stick counts as pressed from half way, and as let go only once back
// under a quarter, so that a stick held near the line does not chatter.
constexpr float kPressAt = 0.5f, kReleaseAt = 0.25f;

int stickState(int was, float v) {
    if (v <= -kPressAt) return -1;
    if (v >= kPressAt) return 1;
    if (v > -kReleaseAt && v < kReleaseAt) return 0;
    return was;
}
}  // namespace

void PadKeys::update(int id, const PadReading& r, const Press& press) {
    Pad& pad = pads_[id];
    pad.stickX = stickState(pad.stickX, r.stickX);
    pad.stickY = stickState(pad.stickY, r.stickY);
    const bool want[] = {r.up || pad.stickY < 0, r.down || pad.stickY > 0, r.left || pad.stickX < 0,
                         r.right || pad.stickX > 0, r.south, r.east};
    for (const bool pressing : {false, true})
        for (size_t i = 0; i < std::size(kKeys); ++i) {
            const unsigned bit = 1u << i;
            const bool held = pad.held & bit;
            if (want[i] != pressing || held == pressing) continue;
            pad.held ^= bit;
            press(pressing, kKeys[i].vk, kKeys[i].name);
        }
}

void PadKeys::gone(int id, const Press& press) {
    if (!pads_.count(id)) return;
    update(id, PadReading{}, press);
    pads_.erase(id);
}

}  // namespace vm
