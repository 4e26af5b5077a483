// The game on a virtual clock: what the tests, the tools and reproducible
// bug reports run. Timers fire exactly on their (floored) deadlines.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/devices.h"
#include "backends/headless/png.h"
#include "backends/posix_files.h"
#include "backends/sdl_picture.h"
#include "graphics/compose.h"
#include "platform/timers.h"
#include "shell/game.h"

namespace vm {

class HeadlessRun : public Host {
public:
    explicit HeadlessRun(const std::string& gameDir, const std::string& tracePath = "");
    ~HeadlessRun() override;

    Game& game() { return *game_; }
    PosixFileSystem& files() { return files_; }
    uint64_t now() const { return now_; }

    void start();                   // the window's load event, at time 0
    void advanceTo(uint64_t ms);    // fires every timer due up to and including ms
    void advanceBy(uint64_t ms) { advanceTo(now_ + ms); }
    void keyDown(int vk);
    void keyUp(int vk);
    void tap(int vk);               // down and up at once (up lands after the next tick)
    void click(int x, int y, PointerButton button = PointerButton::Primary);  // a point of the picture
    void quit();                    // the window's close event
    void repaint();                 // the window's paint event
    HeadlessMusicDevice& music() { return *music_; }
    Frame frame();
    bool shot(const std::string& pngPath);
    bool state(const std::string& jsonPath);

    // Where the trace goes from now on (the constructor's `tracePath` opens
    // it too); false when it cannot be opened.
    bool openTrace(const std::string& path);
    // A trace line that could not be written (the disk full): said once on
    // stderr, and the run ends with a failure.
    bool traceFailed() const { return traceFailed_; }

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
    int ticks() const { return totalTicks_; }

private:
    uint64_t now_ = 0;
    int totalTicks_ = 0;
    PosixFileSystem files_;
    SdlPictureDecoder pictures_;
    std::unique_ptr<FontRasterizer> fonts_;
    std::unique_ptr<HeadlessMusicDevice> music_;
    std::unique_ptr<WavePlayer> waves_;
    std::unique_ptr<Game> game_;
    TimerSchedule timers_;
    std::vector<std::string> trace_;
    std::vector<std::string> warnings_;
    std::ofstream traceFile_;
    std::string tracePath_;
    bool traceFailed_ = false;
    bool quit_ = false;
};

// Runs a headless script (one command per line: "at MS down KEY",
// "at MS up KEY", "at MS click X Y", "at MS rclick X Y", "at MS shot FILE.png", "at MS state FILE.json",
// "at MS quit"; from a recorded session also "at MS repaint", "at MS
// tune-end" and "at 0 music recorded|silent|computed", the last applied
// before the start; '#' starts a comment). Times past kLongestSession are
// refused, and so is any output that would take the place of the script, a
// player file or a file of the game, or that cannot be written; a folder
// another game runs on is not touched. Returns the process exit code.
inline constexpr uint64_t kLongestSession = 1000000000000ull;  // ms, some thirty years
int runHeadlessScript(const std::string& scriptPath, const std::string& gameDir, const std::string& tracePath);

// Key names of scripts: up, down, left, right, enter, shift, escape, space,
// a letter or a digit; a pad's pad_up, pad_down, pad_left, pad_right,
// pad_a and pad_b stand for the keys they press. 0 for an unknown name.
int virtualKeyFromName(const std::string& name);
// The name a script gives a virtual-key code (the reverse of the above);
// empty for a key the scripts have no name for.
std::string scriptKeyName(int vk);

}  // namespace vm
