#pragma once
#include <functional>
#include <string>

namespace vm {
struct SdlOptions {
    std::string gameDir;
    int scale = 0;  // 0: the default one for the screen
    // A headless script of the session to write (valmerio --record FILE);
    // empty: none.
    std::string record;
    // Also sees every trace line (for programs that run the window in a
    // thread of their own, such as its tests).
    std::function<void(const std::string&)> onTrace;
};
// Opens the real window and runs the game until it is closed; the exit code.
int runSdlGame(const SdlOptions& opt);
}  // namespace vm
