// A session of the real window written as a headless script: it watches
// the driver, so it sees every key, pad and click at the game time the game
// took it, the window's repaints, the ends of the tunes as the sound device
// found them, and at the end it adds a state dump and a screenshot for the
// replay to make; the window's own (FILE.final.json, FILE.final.png) are
// written beside them. Replaying FILE headless on a game folder with the
// same settings files gives the same state and the same picture: the
// replay's outputs are named after the script, relative to it, so they land
// beside it wherever it is replayed.
#pragma once
#include <cstdint>
#include <string>

#include "backends/posix/outputs.h"
#include "driver/driver.h"

namespace vm {

class Recorder : public DriverObserver {
public:
    // false, with `why`, when the file cannot be written. The settings files
    // the session starts from are noted as comments; `silent`: the game had
    // no synthesizer, and the replay must not have one either.
    bool open(const std::string& path, FileSystem& files, bool silent, std::string& why);
    bool on() const { return out_.isOpen(); }
    // The first write that failed (a line of the recording, the disk full,
    // or one of the last files), in a sentence that names the file; empty
    // while all went well. The recording keeps its lines up to the last
    // whole one, and the session is to end there.
    const std::string& failure() const { return failure_; }

    void key(uint64_t at, bool down, int vk, const char* padName) override;
    void pointer(uint64_t at, int x, int y, PointerButton button) override;
    void repaint(uint64_t at) override { line(at, "repaint"); }
    // The device's end of a tune, just before the firing that acts on it.
    void watchActs(uint64_t at) override { line(at - 1, "tune-end"); }
    // The last lines, and the real window's own state and picture.
    void closing(uint64_t at, Driver& driver) override;

private:
    void line(uint64_t gameMs, const std::string& command);
    void write(const std::string& text);
    void failed(const std::string& file, const std::string& why);
    std::string path_;
    LineFile out_;
    std::string failure_;
};

}  // namespace vm
