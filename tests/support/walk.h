// The walks of tests/golden/walk.txt (that file says what its lines mean),
// read and played on a headless run. tests/web/walk.mjs plays the same
// file in the browser.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "graphics/compose.h"
#include "tests/support/player.h"

namespace vmtest {

// A condition of a walk: every part holds. A part is a field of the state
// dump with its value, or (field "panel") a panel that is shown.
struct WalkWhen {
    struct Part {
        std::string field;
        long long value = 0;
        std::string panel;
    };
    std::vector<Part> parts;
};

struct WalkStep {
    int line = 0;
    std::string verb;    // take until read press pause expect roll
    std::string moment;  // take, roll
    WalkWhen when;       // take until read expect roll
    std::vector<int> keys;  // press: virtual keys
    int ms = 0;             // pause
};

struct Walk {
    std::string name;
    std::vector<WalkStep> steps;
    std::vector<std::string> moments() const;  // the moments it takes, in order
};

// The walks of a walk file. A line it cannot read is a test failure that
// names the file, the line and what is wrong with it; no walk is returned then.
std::vector<Walk> readWalks(const std::string& path);
// The walks of tests/golden/walk.txt.
std::vector<Walk> goldenWalks();

// Hands over a moment and the frame on screen; false when the caller needs
// no more (the walk ends there).
using WalkMoment = std::function<bool(const std::string& name, const vm::Frame&)>;
// Every frame of the credits roll from its first tick to its end, however
// early the roll's moment comes.
using RollWatch = std::function<void(const vm::Frame&)>;

// Plays `walk` on the player's run, which has just been started. A moment
// never reached, or an `expect` that does not hold, is a fatal test failure.
void playWalk(Player& player, const Walk& walk, const WalkMoment& seen, const RollWatch& roll = {});

}  // namespace vmtest
