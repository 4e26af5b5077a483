// The game's real window as the window tests start it. WindowThread: the
// game's real window run on a thread of the test, so that the test can
// push events into SDL's queue as a device would: on the given X server,
// on a game folder, its trace collected. It is closed and its thread joined
// whichever way the test ends.
#pragma once
#include <SDL.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "backends/sdl/sdl_backend.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace vmtest {

// The game's executable in a window on `xserver`, recording its session
// into `script`, its trace into `err`.
inline Child startRecordingGame(const XServer& xserver, const std::string& gameDir, const std::string& script,
                                const std::string& err, const std::string& runtimeDir) {
    return Child({VALMERIO_EXE, "--game-dir", gameDir, "--record", script},
                 {{"DISPLAY=" + xserver.display(), "VALMERIO_TRACE=1", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtimeDir,
                   "ASAN_OPTIONS=detect_leaks=0"},
                  "", err});
}

// The game's window once its trace says it is shown; empty if it never is.
inline std::string shownWindow(const XServer& xserver, const std::string& err) {
    if (!waitUntil([&] { return slurp(err).find("window shown") != std::string::npos; })) return {};
    return xserver.x("xdotool search --classname valmerio | head -1");
}

class WindowThread {
public:
    WindowThread(const XServer& xserver, const TempGameDir& dir) {
        setenv("DISPLAY", xserver.display().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        opt_ = vm::SdlOptions{dir.path(), 1, "", [this](const std::string& line) {
                                  std::lock_guard<std::mutex> lock(m_);
                                  trace_ += line + "\n";
                              }};
        thread_ = std::thread([this] {
            vm::runSdlGame(opt_);
            ended_ = true;
        });
    }
    ~WindowThread() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        while (!ended_) {
            SDL_PushEvent(&quit);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        thread_.join();
    }
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    std::string trace() const {
        std::lock_guard<std::mutex> lock(m_);
        return trace_;
    }
    void forget() {
        std::lock_guard<std::mutex> lock(m_);
        trace_.clear();
    }
    // Waits until the trace has `what`.
    bool seen(const std::string& what) const {
        return waitUntil([&] { return trace().find(what) != std::string::npos; });
    }

private:
    mutable std::mutex m_;
    std::string trace_;
    vm::SdlOptions opt_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace vmtest
