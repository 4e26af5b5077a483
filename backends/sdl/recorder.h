// A session of the real window written as a headless script: the key and
// pad events at the game times at which the game saw them, the ends of the
// tunes as the sound device found them, the window's repaints, and at the
// end a state dump and a screenshot for the replay to make; the real window
// writes its own (FILE.final.json, FILE.final.png) beside them. Replaying
// FILE headless on a game folder with the same settings files gives the
// same state and the same picture.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/services.h"

namespace vm {
class Game;

class Recorder {
public:
    // false, with `why`, when the file cannot be written. The settings files
    // the session starts from are noted as comments; `silent`: the game had
    // no synthesizer, and the replay must not have one either.
    bool open(const std::string& path, FileSystem& files, bool silent, std::string& why);
    bool on() const { return out_.is_open(); }
    void at(uint64_t gameMs, const std::string& command);
    // The last lines, and the real window's own state and picture.
    void finish(uint64_t gameMs, Game& game);

private:
    std::string path_;
    std::ofstream out_;
};

}  // namespace vm
