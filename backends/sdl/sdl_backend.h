#pragma once
#include <string>

namespace vm {
struct SdlOptions {
    std::string gameDir;
    int scale = 1;
};
// Opens the real window and runs the game until it is closed; the exit code.
int runSdlGame(const SdlOptions& opt);
}  // namespace vm
