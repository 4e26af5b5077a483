// The real window: SDL events, timers from deadlines, and presenting the
// newest frame at most once per display refresh without waiting for vsync.
#include "backends/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "backends/devices.h"
#include "backends/headless/headless.h"
#include "backends/posix_files.h"
#include "backends/sdl/gamepad.h"
#include "backends/sdl/instance.h"
#include "backends/sdl/keymap.h"
#include "backends/sdl/pointer_input.h"
#include "backends/sdl/recorder.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_window.h"
#include "backends/sdl_picture.h"
#include "graphics/compose.h"
#include "platform/timer_pump.h"
#include "platform/timers.h"
#include "shell/game.h"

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

// One run of the window: its loop and what each event does to the game.
//
// Played normally, a wake-up takes the events first and then each timer that
// is due, once (missed firings are not made up). Recorded, the loop keeps the
// game's own clock the way a headless run does, so that the script replays
// exactly: game time is wall time since the start, every timer firing is at
// its deadline (a late one is made up, none is skipped), and a wake-up fires
// every timer due up to now before it takes the events, which the game then
// sees at now.
class Session : private LiveTimerClient {
public:
    Session(Game& game, SdlWindow& window, SdlAudio& audio, Host& host, InstanceLock& instance, Recorder& recorder)
        : game_(game), window_(window), audio_(audio), host_(host), instance_(instance), rec_(recorder) {}

    // The whole session: begin, then a step after each wait, until it ends.
    int run();
    // Starts the clock and the timers; says how long to wait for an event.
    int begin();
    // One wake-up, with the event that woke it if any: the events, the due
    // timers, the frame. Says how long to wait next; ended() after it says
    // whether the session is over.
    int step(const SDL_Event* first);
    bool ended() const { return !running_; }
    int exitCode() const { return exitCode_; }

private:
    uint64_t clock() const { return SDL_GetTicks64() - start_; }
    int nextWait();
    void handle(const SDL_Event& ev, uint64_t now);
    void key(bool down, int vk, const char* name, uint64_t now);
    void click(int x, int y, PointerButton button, uint64_t now);
    void fireDue(uint64_t now);
    void logTimer(const char* which, int interval);

    // What the timers drive.
    bool timersOn() override { return game_.timersEnabled && running_; }
    int totalInterval() override { return game_.totalInterval; }
    void onMidiwTick(uint64_t at) override;
    void onTotalTick(uint64_t at) override;
    uint64_t now() override { return clock(); }
    bool watchWouldAct() override { return game_.musicPlaying == -1 && audio_.music().stopped(); }

    Game& game_;
    SdlWindow& window_;
    SdlAudio& audio_;
    Host& host_;
    InstanceLock& instance_;
    Recorder& rec_;
    Gamepads pads_;
    PointerInput pointer_;
    TimerSchedule timers_;
    uint64_t start_ = 0, framePeriod_ = 1, lastPresent_ = 0;
    int exitCode_ = 0;
    bool running_ = true, pendingPresent_ = true;
    uint64_t presentedGen_ = ~0ull;
    SDL_Keycode chordEnter_ = 0;  // the Enter of an Alt+Enter, until it is released
    FILE* timerLog_ = nullptr;
};

void Session::logTimer(const char* which, int interval) {
    if (timerLog_)
        std::fprintf(timerLog_, "%s %llu %d\n", which,
                     (unsigned long long)(SDL_GetPerformanceCounter() * 1000000ull / SDL_GetPerformanceFrequency()), interval);
}

void Session::key(bool down, int vk, const char* name, uint64_t now) {
    if (rec_.on()) {
        std::string word = name ? name : scriptKeyName(vk);
        // The game takes every other key alike (any other key): the script says "escape".
        if (word.empty()) word = "escape";
        rec_.at(now, std::string(down ? "down " : "up ") + word);
    }
    if (down) {
        game_.onKeyDown(vk);
        timers_.noteInterval(rec_.on() ? now : SDL_GetTicks64(), game_.totalInterval);
    } else {
        game_.onKeyUp(vk);
    }
}

void Session::click(int x, int y, PointerButton button, uint64_t now) {
    rec_.at(now, std::string(button == PointerButton::Primary ? "click " : "rclick ") + std::to_string(x) + " " +
                     std::to_string(y));
    game_.onPointer(x, y, button);
    timers_.noteInterval(rec_.on() ? now : SDL_GetTicks64(), game_.totalInterval);
}

void Session::handle(const SDL_Event& ev, uint64_t now) {
    auto press = [&](bool down, int vk, const char* name) { key(down, vk, name, now); };
    if (pads_.handle(ev, press, [&](const std::string& what) { host_.trace(what); })) return;
    if (pointer_.handle(ev, [&](int x, int y, PointerButton b) { click(x, y, b, now); })) return;
    switch (ev.type) {
    case SDL_QUIT:
        rec_.finish(now, game_);  // the state the session ends in, before the close
        game_.shutdown();
        running_ = false;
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
                pendingPresent_ = true;
                presentedGen_ = ~0ull;
            }
            break;
        }
        press(true, virtualKeyFromSdl(ev.key.keysym.sym, ev.key.keysym.scancode), nullptr);
        break;
    case SDL_KEYUP:
        if (ev.key.keysym.sym == SDLK_LALT || ev.key.keysym.sym == SDLK_RALT) break;
        if (chordEnter_ && ev.key.keysym.sym == chordEnter_) {
            chordEnter_ = 0;
            break;
        }
        press(false, virtualKeyFromSdl(ev.key.keysym.sym, ev.key.keysym.scancode), nullptr);
        break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
            rec_.at(now, "repaint");
            game_.repaint();
            presentedGen_ = ~0ull;
            pendingPresent_ = true;
        } else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            presentedGen_ = ~0ull;  // fullscreen on or off: the whole picture again
            pendingPresent_ = true;
        }
        break;
    default:
        // The device found a tune's end (at the time it carries): the watch
        // acts on it when it fires next.
        if (audio_.tuneEndEvent() != 0 && ev.type == audio_.tuneEndEvent())
            host_.trace("music device end at " + std::to_string(uint32_t(ev.user.code)));
        break;
    }
}

void Session::onMidiwTick(uint64_t at) {
    if (!rec_.on())
        logTimer("midiw", Game::kMidiwInterval);
    else if (watchWouldAct())
        rec_.at(at - 1, "tune-end");  // the device's end of a tune, just before the firing that acts on it
    game_.onMidiwTick();
}

void Session::onTotalTick(uint64_t) {
    logTimer("total", timers_.setInterval);
    game_.onTotalTick();
}

void Session::fireDue(uint64_t now) {
    if (rec_.on())
        fireTimersUpTo(timers_, now, *this);  // as a headless run fires them
    else
        fireDueOnce(timers_, *this);  // each due timer once, missed firings not made up
}

int Session::run() {
    int wait = begin();
    while (running_) {
        SDL_Event ev;
        const bool got = SDL_WaitEventTimeout(&ev, wait) != 0;
        wait = step(got ? &ev : nullptr);
    }
    if (timerLog_) std::fclose(timerLog_);
    return exitCode_;
}

int Session::begin() {
    int refreshHz = 60;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_.sdl()), &mode) == 0 && mode.refresh_rate > 0)
        refreshHz = mode.refresh_rate;
    framePeriod_ = std::max<uint64_t>(1, 1000 / uint64_t(refreshHz));
    // VALMERIO_TIMER_LOG=FILE records when each timer really fired (for bench/timer_accuracy.sh).
    if (const char* p = std::getenv("VALMERIO_TIMER_LOG")) timerLog_ = std::fopen(p, "w");

    // Played normally the clock is SDL's; recorded, it starts at 0 here,
    // as a headless run's does.
    start_ = rec_.on() ? SDL_GetTicks64() : 0;
    timers_.start(clock(), game_.totalInterval, Game::kMidiwInterval);
    timers_.noteInterval(clock(), game_.totalInterval);
    lastPresent_ = 0;
    return nextWait();
}

// The music watch only ever acts when a tune it waits on has stopped;
// until then its ticks do nothing, and the loop does not wake for them.
// The audio thread sends an event when a tune ends, so the watch still
// acts within one of its deliveries of the end.
int Session::nextWait() {
    const int64_t now = int64_t(clock()), wall = int64_t(SDL_GetTicks64());
    int64_t wait = int64_t(nextLiveDeadline(timers_, *this)) - now;
    if (pendingPresent_) wait = std::min(wait, int64_t(lastPresent_ + framePeriod_) - wall);
    return int(std::clamp<int64_t>(wait, 0, 1000));
}

int Session::step(const SDL_Event* first) {
    SDL_Event ev;
    bool got = first != nullptr;
    if (got) ev = *first;
    try {
        uint64_t at = clock();
        if (rec_.on()) fireDue(at);
        while (got && running_) {
            handle(ev, at);
            if (!running_) break;
            if (!rec_.on()) at = clock();
            got = SDL_PollEvent(&ev) != 0;
        }
        if (!running_) return 0;
        if (instance_.raiseRequested()) {
            window_.raise();
            host_.trace("raised by a second start");
        }
        if (!rec_.on()) fireDue(clock());
    } catch (const FatalError& e) {
        fatalBox(e.what(), window_.sdl());
        exitCode_ = 1;
        running_ = false;
        return 0;
    }
    if (game_.surfaceChanges != presentedGen_) pendingPresent_ = true;
    const uint64_t shown = SDL_GetTicks64();
    if (pendingPresent_ && shown >= lastPresent_ + framePeriod_) {
        window_.present(game_);
        // After: making the frame may settle owed drawing, which counts as a change.
        presentedGen_ = game_.surfaceChanges;
        lastPresent_ = shown;
        pendingPresent_ = false;
    }
    return nextWait();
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
    InstanceLock instance;
    if (instance.heldElsewhere()) {
        // Nothing is opened and nothing written; the player is told, and the
        // window that runs comes to the front.
        std::cerr << "valmerio: the game is already running"
                  << (instance.holder() ? " (process " + std::to_string(instance.holder()) + ")" : std::string())
                  << (instance.askHolderToRaise() ? "; its window comes to the front" : "") << "\n";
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

    SdlPictureDecoder pictures;
    auto fonts = makeSystemFontRasterizer();
    SdlAudio audio;  // closed on every way out
    StderrTraceHost host(std::getenv("VALMERIO_TRACE") != nullptr, opt.onTrace);
    Game game(Services{files, pictures, *fonts, audio.music(), audio.waves(), host});
    Recorder recorder;
    if (!opt.record.empty()) {
        const auto probe = audio.probe();
        if (!recorder.open(opt.record, files, !probe.mixerOpen || probe.soundfont.empty(), why)) {
            std::cerr << "valmerio: " << why << "\n";
            return 1;
        }
    }

    try {
        game.startup();
    } catch (const FatalError& e) {
        fatalBox(e.what(), nullptr);
        return 1;
    }
    window.show();
    host.trace("renderer " + window.renderer());
    host.trace("window shown");
    return Session(game, window, audio, host, instance, recorder).run();
}

}  // namespace vm
