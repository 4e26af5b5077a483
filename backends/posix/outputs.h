// The files a run writes besides the player files (a trace, shots, state
// dumps, a recording) never take the place of what the game reads: each is
// checked, and opened once, before anything runs.
#pragma once
#include <string>
#include <vector>

namespace vm {

class OutputCheck {
public:
    // `dataDir` is the folder of the player files, `script` the script a
    // run reads (empty for none).
    OutputCheck(const std::string& gameDir, const std::string& dataDir, const std::string& script = "");
    // Outputs already taken: a later one may not write over them either.
    void taken(const std::string& path) { taken_.push_back(path); }
    // Empty when `path` may be written; else why not, in words. A trace may
    // also go to a terminal or to a pipe that is open already.
    std::string refusal(const std::string& path, bool mayBeStream = false) const;

private:
    std::string gameDir_, dataDir_, script_;
    std::vector<std::string> taken_;
};

}  // namespace vm
