// The game on a virtual clock: what the tests, the tools and reproducible
// bug reports run. Timers fire exactly on their (floored) deadlines.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_devices.h"
#include "backends/posix/outputs.h"
#include "backends/posix/posix_files.h"
#include "backends/posix/png_file.h"
#include "driver/driver.h"

namespace vm {

// What a headless run draws characters and decodes pictures with: the
// program's own (the desktop's system faces and decoder), or a test's.
struct HeadlessDevices {
    PictureDecoder& pictures;
    FontRasterizer& fonts;
};

class HeadlessRun : public Host {
public:
    HeadlessRun(const std::string& gameDir, HeadlessDevices devices, const std::string& tracePath = "");
    ~HeadlessRun() override;

    Game& game() { return driver_->game(); }
    Driver& driver() { return *driver_; }
    PosixFileSystem& files() { return files_; }
    uint64_t now() const { return driver_->now(); }

    void start();                   // the window's load event, at time 0
    void advanceTo(uint64_t ms);    // fires every timer due up to and including ms
    void advanceBy(uint64_t ms) { advanceTo(now() + ms); }
    void keyDown(int vk);
    void keyUp(int vk);
    // Down and up at once, as a quick tap: the release is held back until
    // a tick has seen the press, and the run goes on until it has.
    void tap(int vk);
    void click(int x, int y, PointerButton button = PointerButton::Primary);  // a point of the picture
    void quit();                    // the window's close event
    void repaint();                 // the window's paint event
    HeadlessMusicDevice& music() { return *music_; }
    Frame frame();
    // A shot or a state dump by its path; false when it cannot be written
    // (said on stderr, and outputFailure() says it too).
    bool shot(const std::string& pngPath);
    bool state(const std::string& jsonPath);
    // The same into a script's output folder, `within` it as
    // OutputFolder::place gave it; `name` is the script's own.
    bool shot(const OutputFolder& folder, const std::string& within, const std::string& name);
    bool state(const OutputFolder& folder, const std::string& within, const std::string& name);

    // Where the trace goes from now on (the constructor's `tracePath` opens
    // it too); false when it cannot be opened.
    bool openTrace(const std::string& path);
    // An output that could not be written (the disk full, an I/O error),
    // in a sentence that names it; empty while none failed. The trace keeps
    // its lines up to the last whole one; once it fails the run goes no
    // further than the firing that found it (advanceTo stops there).
    const std::string& outputFailure() const { return outputFailure_; }
    bool traceFailed() const { return traceFile_.failed(); }

    void trace(const std::string& line) override;
    // Printed on stderr as the real window does, and kept for tests.
    void warn(const std::string& line) override;
    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::vector<std::string>& traceLines() const { return trace_; }
    // Long runs (random play, scripts) keep the trace only in its file, so
    // their memory stays flat.
    bool keepTraceInMemory = true;
    bool traced(const std::string& needle) const;  // some line contains it
    // Sees every key event with its time, as a script would give it.
    std::function<void(uint64_t at, bool down, int vk)> onKey;
    int ticks() const { return int(driver_->mainTicks()); }

private:
    PosixFileSystem files_;
    std::unique_ptr<HeadlessMusicDevice> music_;
    std::unique_ptr<WavePlayer> waves_;
    std::unique_ptr<Driver> driver_;
    bool wrote(const std::string& what, const std::string& name, const std::string& why);
    std::vector<std::string> trace_;
    std::vector<std::string> warnings_;
    LineFile traceFile_;
    std::string outputFailure_;
};

// Runs a headless script (one command per line: "at MS down KEY",
// "at MS up KEY", "at MS click X Y", "at MS rclick X Y", "at MS shot FILE.png", "at MS state FILE.json",
// "at MS quit"; from a recorded session also "at MS repaint", "at MS
// tune-end" and "at 0 music recorded|silent|computed", the last applied
// before the start; '#' starts a comment). The files of shot and state
// lines are named relative to the script's folder, or to `outputDir` when
// one is given, and stay within it: an absolute name, a "..", or a link that
// leads out is refused. Times past kLongestSession are refused, and so is
// any output that would take the place of the script, a player file or a
// file of the game, or that cannot be written; a folder another game runs
// on is not touched. An output that fails while the run goes on ends it
// with a line that names it. Returns the process exit code.
inline constexpr uint64_t kLongestSession = 1000000000000ull;  // ms, some thirty years
int runHeadlessScript(const std::string& scriptPath, const std::string& gameDir, const std::string& tracePath,
                      HeadlessDevices devices, const std::string& outputDir = "");

// Key names of scripts: up, down, left, right, enter, shift, escape, space,
// a letter or a digit; a pad's pad_up, pad_down, pad_left, pad_right,
// pad_a and pad_b stand for the keys they press. 0 for an unknown name.
int virtualKeyFromName(const std::string& name);
// The name a script gives a virtual-key code (the reverse of the above);
// empty for a key the scripts have no name for.
std::string scriptKeyName(int vk);

}  // namespace vm
