// The real window: SDL events, timers from deadlines, and presenting the
// newest frame at most once per display refresh without waiting for vsync.
#include "backends/sdl/sdl_backend.h"

#include <SDL.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "backends/desktop/sdl_picture.h"
#include "backends/desktop/system_fonts.h"
#include "backends/headless/recorder.h"
#include "backends/posix/posix_files.h"
#include "backends/sdl/gamepad.h"
#include "backends/sdl/instance.h"
#include "backends/sdl/keymap.h"
#include "backends/sdl/pointer_input.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_window.h"
#include "backends/sdl/x11_frame.h"
#include "driver/driver.h"

namespace vm {

namespace {

class StderrTraceHost : public Host {
public:
    StderrTraceHost(bool on, std::function<void(const std::string&)> also) : on_(on), also_(std::move(also)) {}
    void trace(const std::string& line) override {
        if (on_) std::fprintf(stderr, "%llu %s\n", (unsigned long long)SDL_GetTicks64(), line.c_str());
        if (also_) also_(std::to_string(SDL_GetTicks64()) + " " + line);
    }
    void warn(const std::string& line) override { std::fprintf(stderr, "valmerio: %s\n", line.c_str()); }

private:
    bool on_;
    std::function<void(const std::string&)> also_;
};

void fatalBox(const std::string& text, SDL_Window* win) {
    std::cerr << "valmerio: " << text << "\n";
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "ヴァルメリオ", text.c_str(), win);
}

// VALMERIO_TIMER_LOG=FILE: when each timer really fired (for bench/timer_accuracy.sh).
class TimerLog : public DriverObserver {
public:
    explicit TimerLog(const char* path) : file_(path ? std::fopen(path, "w") : nullptr) {}
    ~TimerLog() override {
        if (file_) std::fclose(file_);
    }
    bool on() const { return file_ != nullptr; }
    void firing(bool mainTimer, uint64_t, int interval) override {
        std::fprintf(file_, "%s %llu %d\n", mainTimer ? "total" : "midiw",
                     (unsigned long long)(SDL_GetPerformanceCounter() * 1000000ull / SDL_GetPerformanceFrequency()), interval);
    }

private:
    FILE* file_;
};

// SIGHUP (the terminal the game was started from closed) ends the session
// as the window's close does, as SDL makes SIGTERM and SIGINT do: blocked
// in every thread (before any other starts; threads take the mask of the
// one that makes them) and read from a descriptor between events.
class Hangup {
public:
    static sigset_t signals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGHUP);
        return set;
    }
    static void block() {
        const sigset_t set = signals();
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    Hangup() {
        const sigset_t set = signals();
        fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~Hangup() {
        if (fd_ >= 0) ::close(fd_);
    }
    Hangup(const Hangup&) = delete;
    Hangup& operator=(const Hangup&) = delete;
    bool arrived() {
        signalfd_siginfo info;
        while (fd_ >= 0 && ::read(fd_, &info, sizeof info) == ssize_t(sizeof info)) came_ = true;
        return came_;
    }

private:
    int fd_ = -1;
    bool came_ = false;
};

// One run of the window: SDL's events turned into the driver's calls, the
// driver pumped at the time it asks for, and the newest frame presented at
// most once per display refresh. Game time is the milliseconds since the
// window was shown.
class Session {
public:
    Session(Driver& driver, uint64_t epoch, SdlWindow& window, SdlAudio& audio, Host& host, InstanceLock& instance,
            Hangup& hangup, const Recorder& recorder)
        : driver_(driver), window_(window), audio_(audio), host_(host), instance_(instance), hangup_(hangup),
          recorder_(recorder), start_(epoch) {}
    int run();

private:
    // What ends the session before its window closes: a hangup, the window
    // destroyed by another program, a recording that cannot be written.
    // The driver is closed then, as the window's close would.
    bool endsEarly();
    uint64_t clock() const { return SDL_GetTicks64() - start_; }
    // Milliseconds to wait for an event: until the driver wants a pump, or
    // the next display refresh when a frame waits to be shown.
    int nextWait(uint64_t wake) const;
    void handle(const SDL_Event& ev);
    void presentIfDue();

    Driver& driver_;
    SdlWindow& window_;
    SdlAudio& audio_;
    Host& host_;
    InstanceLock& instance_;
    Hangup& hangup_;
    const Recorder& recorder_;
    Gamepads pads_;
    PointerInput pointer_;
    uint64_t start_, framePeriod_ = 1, lastPresent_ = 0;
    SDL_Keycode chordEnter_ = 0;  // the Enter of an Alt+Enter, until it is released
};

void Session::handle(const SDL_Event& ev) {
    const uint64_t now = clock();
    if (pads_.handle(
            ev, [&](int pad, const PadReading& r) { driver_.pad(pad, r, now); },
            [&](int pad) { driver_.padGone(pad, now); }, [&](const std::string& what) { host_.trace(what); }))
        return;
    if (pointer_.handle(ev, [&](int x, int y, PointerButton b) { driver_.pointer(x, y, b, now); })) return;
    switch (ev.type) {
    case SDL_QUIT:
        driver_.close(now);
        break;
    case SDL_KEYDOWN:
        // Alt is the fullscreen chord's modifier, no key of the game's;
        // Alt+Enter toggles fullscreen and nothing else (its Enter's release
        // included).
        if (ev.key.keysym.sym == SDLK_LALT || ev.key.keysym.sym == SDLK_RALT) break;
        if ((ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) && (ev.key.keysym.mod & KMOD_ALT)) {
            chordEnter_ = ev.key.keysym.sym;
            if (!ev.key.repeat) {
                window_.toggleFullscreen();
                host_.trace("fullscreen toggled");
                driver_.frameLost();
            }
            break;
        }
        driver_.keyDown(virtualKeyFromSdl(ev.key.keysym.sym, ev.key.keysym.scancode), now);
        break;
    case SDL_KEYUP:
        if (ev.key.keysym.sym == SDLK_LALT || ev.key.keysym.sym == SDLK_RALT) break;
        if (chordEnter_ && ev.key.keysym.sym == chordEnter_) {
            chordEnter_ = 0;
            break;
        }
        driver_.keyUp(virtualKeyFromSdl(ev.key.keysym.sym, ev.key.keysym.scancode), now);
        break;
    case SDL_SYSWMEVENT:
        noteSystemEvent(ev.syswm.msg);
        break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) driver_.repaint(now);
        else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) driver_.frameLost();  // fullscreen on or off: the whole picture again
        break;
    default:
        // The device found a tune's end (at the time it carries): the watch
        // acts on it when it fires next.
        if (audio_.tuneEndEvent() != 0 && ev.type == audio_.tuneEndEvent())
            host_.trace("music device end at " + std::to_string(uint32_t(ev.user.code)));
        else audio_.onEvent(ev.type);
        break;
    }
}

bool Session::endsEarly() {
    const char* why = hangup_.arrived()                ? "hangup"
                      : windowDestroyed()              ? "window destroyed"
                      : !recorder_.failure().empty() ? "recording failed"
                                                       : nullptr;
    if (!why) return false;
    host_.trace(std::string("session ends: ") + why);
    if (windowDestroyed())
        std::cerr << "valmerio: the game's window was destroyed by another program; the game ends as if it were closed\n";
    driver_.close(clock());
    return true;
}

void Session::presentIfDue() {
    const uint64_t shown = SDL_GetTicks64();
    if (!driver_.frameChanged() || shown < lastPresent_ + framePeriod_) return;
    window_.present(driver_);
    lastPresent_ = shown;
}

// The audio thread sends an event when a tune ends, and SDL one for every
// input: between them the loop sleeps as long as the driver allows.
int Session::nextWait(uint64_t wake) const {
    int64_t wait = wake == Driver::kIdle ? 1000 : int64_t(wake) - int64_t(clock());
    if (driver_.frameChanged()) wait = std::min(wait, int64_t(lastPresent_ + framePeriod_) - int64_t(SDL_GetTicks64()));
    return int(std::clamp<int64_t>(wait, 0, 1000));
}

int Session::run() {
    int refreshHz = 60;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_.sdl()), &mode) == 0 && mode.refresh_rate > 0)
        refreshHz = mode.refresh_rate;
    framePeriod_ = std::max<uint64_t>(1, 1000 / uint64_t(refreshHz));
    try {
        uint64_t wake = driver_.nextWake();
        for (;;) {
            SDL_Event ev;
            bool got = SDL_WaitEventTimeout(&ev, nextWait(wake)) != 0;
            while (got) {
                handle(ev);
                if (!driver_.running() || endsEarly()) return 0;
                got = SDL_PollEvent(&ev) != 0;
            }
            if (endsEarly()) return 0;
            if (instance_.raiseRequested()) {
                window_.raise();
                host_.trace("raised by a second start");
                instance_.raised();
            }
            wake = driver_.pump(clock());
            if (!driver_.running() || endsEarly()) return 0;
            presentIfDue();
        }
    } catch (const FatalError& e) {
        fatalBox(e.what(), window_.sdl());
        return 1;
    }
}

}  // namespace

// SDL falls back on its offscreen or dummy driver when no display answers,
// and the game would then play, unseen, for ever: those run only when the
// player asks for them by name.
static bool openVideo(std::string& why) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool named = asked && *asked;
    const char* display = std::getenv("DISPLAY");
    const std::string where = display && *display ? "DISPLAY=" + std::string(display) + " names no display that answers"
                                                  : std::string("DISPLAY is not set");
    const std::string advice = "; start the game on a desktop, or without a window: valmerio --headless --script FILE";
    // The drivers of a desktop, in SDL's own order: Wayland only where its
    // socket folder can be (else its library complains on the terminal).
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!named) SDL_SetHint(SDL_HINT_VIDEODRIVER, runtime && *runtime ? "x11,wayland,kmsdrm" : "x11,kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = named ? "cannot open a window: " + std::string(SDL_GetError()) : "no display to open the window on (" + where + ")" + advice;
        return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!named && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        why = "no display to open the window on (" + where + ")" + advice;
        return false;
    }
    return true;
}

int runSdlGame(const SdlOptions& opt) {
    InstanceLock::blockRaiseSignal();
    Hangup::block();
    Hangup hangup;
    // Declared first, so that it ends last: after the audio and the window.
    struct QuitAtEnd {
        ~QuitAtEnd() { SDL_Quit(); }
    } quitAtEnd;
    std::string why;
    // No display, no game: told before any lock is taken, so that nothing
    // is left claiming to run.
    if (!openVideo(why)) {
        std::cerr << "valmerio: " << why << "\n";
        return 1;
    }
    const std::string display = displayName(SDL_GetCurrentVideoDriver());
    InstanceLock instance(display);
    if (instance.heldElsewhere()) {
        // Nothing is opened and nothing written. On this display the window
        // that runs is asked to come to the front; the player is told what
        // came of it, and nothing that cannot be known is claimed.
        const std::string process = instance.holder() ? " (process " + std::to_string(instance.holder()) + ")" : "";
        const std::string there = instance.holderDisplay();
        if (!there.empty() && there != display) {
            const std::string shown = there.rfind("x11 ", 0) == 0       ? "DISPLAY=" + there.substr(4)
                                      : there.rfind("wayland ", 0) == 0 ? "WAYLAND_DISPLAY=" + there.substr(8)
                                                                        : there;
            std::cerr << "valmerio: the game runs on another display (" << shown << ")" << process
                      << "; its window cannot come to this one\n";
            return 0;
        }
        std::cerr << "valmerio: the game is already running" << process;
        switch (instance.askHolderToRaise(5000)) {
        case InstanceLock::Raise::Raised: std::cerr << "; its window comes to the front"; break;
        case InstanceLock::Raise::Stopped: std::cerr << ", but it is stopped: its window cannot come to the front"; break;
        case InstanceLock::Raise::NoAnswer:
            std::cerr << ", but it does not answer: it was asked to bring its window to the front";
            break;
        case InstanceLock::Raise::NotAsked: break;
        }
        std::cerr << "\n";
        return 0;
    }
    instance.listenForRaise();
    // One game per settings folder, whoever started it and from where.
    PosixFileSystem files(opt.gameDir);
    if (files.lockDataFolder() == PosixFileSystem::FolderLock::HeldElsewhere) {
        std::cerr << "valmerio: the game already runs on the folder " << files.dataDir()
                  << " (started from another session); this start writes nothing and ends\n";
        return 1;
    }
    if (SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER) != 0) {
        std::cerr << "valmerio: cannot open a window: " << SDL_GetError() << "\n";
        return 1;
    }
    SdlWindow window;
    if (!window.open(opt.scale, why)) {
        std::cerr << "valmerio: " << why << "\n";
        return 1;
    }

    SdlPictureDecoder decoder;
    KeptPictureDecoder pictures(decoder);
    auto fonts = makeSystemFontRasterizer();
    SdlAudio audio(files.gameDir() + "/midi/rendered");  // closed on every way out
    StderrTraceHost host(std::getenv("VALMERIO_TRACE") != nullptr, opt.onTrace);
    // A recorded session keeps the game's own clock the way a headless run
    // does, so that its script replays exactly.
    Recorder recorder;
    if (!opt.record.empty()) {
        const auto probe = audio.probe();
        const bool silent = !probe.mixerOpen || (probe.soundfont.empty() && probe.renders == 0);
        if (!recorder.open(opt.record, files, silent, why)) {
            std::cerr << "valmerio: " << why << "\n";
            return 1;
        }
    }
    // Game time counts from the end of the start-up, as the timers do.
    uint64_t epoch = 0;
    Driver driver(Services{files, pictures, *fonts, audio.music(), audio.waves(), host},
                  recorder.on() ? Driver::Clock::Exact : Driver::Clock::Live,
                  [&epoch] { return SDL_GetTicks64() - epoch; });
    if (recorder.on()) driver.addObserver(&recorder);
    TimerLog timerLog(std::getenv("VALMERIO_TIMER_LOG"));
    if (timerLog.on() && !recorder.on()) driver.addObserver(&timerLog);

    try {
        driver.start(0);
    } catch (const FatalError& e) {
        fatalBox(e.what(), nullptr);
        return 1;
    }
    // The outputs of a recording that failed, or of its last files, are told
    // at the end, and the exit says so.
    auto outcome = [&recorder](int code) {
        if (recorder.failure().empty()) return code;
        std::cerr << "valmerio: " << recorder.failure() << "\n";
        return code ? code : 1;
    };
    // A display that goes away ends the game as a close of its window does.
    watchTheDisplay(window.sdl(), [&] {
        std::cerr << "valmerio: the display closed (the connection to it was lost); the game ends as if its window "
                     "were closed\n";
        driver.close(SDL_GetTicks64() - epoch);
        const int code = outcome(0);
        std::fflush(nullptr);
        std::_Exit(code);
    });
    epoch = SDL_GetTicks64();
    window.show();
    host.trace("renderer " + window.renderer());
    host.trace("window shown");
    const int code = outcome(Session(driver, epoch, window, audio, host, instance, hangup, recorder).run());
    if (windowDestroyed()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace vm
