// The real window: SDL events, timers from deadlines, and presenting the
// newest frame at most once per display refresh without waiting for vsync.
#include "backends/sdl/sdl_backend.h"

#include <SDL.h>
#include <cstdio>
#include <iostream>

#include "graphics/compose.h"
#include "backends/devices.h"
#include "backends/posix_files.h"
#include "backends/sdl/instance.h"
#include "backends/sdl/keymap.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_window.h"
#include "backends/sdl_picture.h"
#include "platform/timers.h"
#include "shell/game.h"

namespace vm {

namespace {

class StderrTraceHost : public Host {
public:
    explicit StderrTraceHost(bool on) : on_(on) {}
    void trace(const std::string& line) override {
        if (on_) std::fprintf(stderr, "%llu %s\n", (unsigned long long)SDL_GetTicks64(), line.c_str());
    }
    void warn(const std::string& line) override { std::fprintf(stderr, "valmerio: %s\n", line.c_str()); }
private:
    bool on_;
};

void fatalBox(const std::string& text, SDL_Window* win) {
    std::cerr << "valmerio: " << text << "\n";
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "ヴァルメリオ", text.c_str(), win);
}

}  // namespace

int runSdlGame(const SdlOptions& opt) {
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
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::cerr << "valmerio: cannot open a window: " << SDL_GetError() << "\n";
        return 1;
    }
    // Declared first, so that it ends last: after the audio and the window.
    struct QuitAtEnd {
        ~QuitAtEnd() { SDL_Quit(); }
    } quitAtEnd;
    SdlWindow window;
    std::string why;
    if (!window.open(std::max(1, opt.scale), why)) {
        std::cerr << "valmerio: " << why << "\n";
        return 1;
    }
    SDL_Window* win = window.sdl();

    PosixFileSystem files(opt.gameDir);
    SdlPictureDecoder pictures;
    auto fonts = makeSystemFontRasterizer();
    SdlAudio audio;  // closed on every way out
    StderrTraceHost host(std::getenv("VALMERIO_TRACE") != nullptr);
    Game game(Services{files, pictures, *fonts, audio.music(), audio.waves(), host});

    int exitCode = 0;
    try {
        game.startup();
    } catch (const FatalError& e) {
        fatalBox(e.what(), nullptr);
        return 1;
    }
    window.show();
    host.trace("renderer " + window.renderer());
    host.trace("window shown");

    int refreshHz = 60;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(win), &mode) == 0 && mode.refresh_rate > 0)
        refreshHz = mode.refresh_rate;
    const uint64_t framePeriod = std::max<uint64_t>(1, 1000 / uint64_t(refreshHz));

    // VALMERIO_TIMER_LOG=FILE records when each timer really fired (for bench/timer_accuracy.sh).
    FILE* timerLog = nullptr;
    if (const char* p = std::getenv("VALMERIO_TIMER_LOG")) timerLog = std::fopen(p, "w");
    auto logTimer = [&](const char* which, int interval) {
        if (timerLog)
            std::fprintf(timerLog, "%s %llu %d\n", which,
                         (unsigned long long)(SDL_GetPerformanceCounter() * 1000000ull / SDL_GetPerformanceFrequency()), interval);
    };

    TimerSchedule timers;
    timers.start(SDL_GetTicks64(), game.totalInterval, Game::kMidiwInterval);
    timers.noteInterval(SDL_GetTicks64(), game.totalInterval);
    uint64_t presentedGen = ~0ull, lastPresent = 0;
    bool running = true, pendingPresent = true;
    SDL_Keycode chordEnter = 0;  // the Enter of an Alt+Enter, until it is released

    // The music watch only ever acts when a tune it waits on has stopped;
    // until then its ticks do nothing, and the loop does not wake for them.
    // The audio thread sends an event when a tune ends, so the watch still
    // acts within one of its deliveries of the end.
    auto watchWouldAct = [&] { return game.musicPlaying == -1 && audio.music().stopped(); };
    while (running) {
        uint64_t now = SDL_GetTicks64();
        uint64_t deadline = timers.nextTotal;
        if (watchWouldAct()) deadline = std::min(deadline, timers.nextMidiw);
        if (pendingPresent) deadline = std::min(deadline, lastPresent + framePeriod);
        const int wait = deadline > now ? int(std::min<uint64_t>(deadline - now, 1000)) : 0;
        SDL_Event ev;
        bool got = SDL_WaitEventTimeout(&ev, wait) != 0;
        try {
            while (got) {
                switch (ev.type) {
                case SDL_QUIT:
                    game.shutdown();
                    running = false;
                    break;
                case SDL_KEYDOWN:
                    // Alt is the fullscreen chord's modifier, no key of the game's;
                    // Alt+Enter toggles fullscreen and nothing else (its Enter's
                    // release included).
                    if (ev.key.keysym.sym == SDLK_LALT || ev.key.keysym.sym == SDLK_RALT) break;
                    if ((ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) &&
                        (ev.key.keysym.mod & KMOD_ALT)) {
                        chordEnter = ev.key.keysym.sym;
                        if (!ev.key.repeat) {
                            window.toggleFullscreen();
                            host.trace("fullscreen toggled");
                            pendingPresent = true;
                            presentedGen = ~0ull;
                        }
                        break;
                    }
                    game.onKeyDown(virtualKeyFromSdl(ev.key.keysym.sym, ev.key.keysym.scancode));
                    break;
                case SDL_KEYUP:
                    if (ev.key.keysym.sym == SDLK_LALT || ev.key.keysym.sym == SDLK_RALT) break;
                    if (chordEnter && ev.key.keysym.sym == chordEnter) {
                        chordEnter = 0;
                        break;
                    }
                    game.onKeyUp(virtualKeyFromSdl(ev.key.keysym.sym, ev.key.keysym.scancode));
                    break;
                case SDL_WINDOWEVENT:
                    if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
                        game.repaint();
                        presentedGen = ~0ull;
                        pendingPresent = true;
                    } else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        presentedGen = ~0ull;  // fullscreen on or off: the whole picture again
                        pendingPresent = true;
                    }
                    break;
                default:
                    // The device found a tune's end (at the time it carries): the
                    // watch acts on it below.
                    if (ev.type == audio.tuneEndEvent() && audio.tuneEndEvent() != 0)
                        host.trace("music device end at " + std::to_string(uint32_t(ev.user.code)));
                    break;
                }
                if (!running) break;
                timers.noteInterval(SDL_GetTicks64(), game.totalInterval);
                got = SDL_PollEvent(&ev) != 0;
            }
            if (!running) break;
            if (instance.raiseRequested()) {
                window.raise();
                host.trace("raised by a second start");
            }
            // Each due timer fires once; missed firings are not made up.
            now = SDL_GetTicks64();
            if (game.timersEnabled && timers.nextMidiw <= now && watchWouldAct()) {
                TimerSchedule::rearm(timers.nextMidiw, now, Game::kMidiwInterval);
                logTimer("midiw", Game::kMidiwInterval);
                game.onMidiwTick();
                timers.noteInterval(SDL_GetTicks64(), game.totalInterval);
            }
            now = SDL_GetTicks64();
            if (game.timersEnabled && timers.nextTotal <= now) {
                TimerSchedule::rearm(timers.nextTotal, now, timers.setInterval);
                logTimer("total", timers.setInterval);
                game.onTotalTick();
                timers.noteInterval(SDL_GetTicks64(), game.totalInterval);
            }
        } catch (const FatalError& e) {
            fatalBox(e.what(), win);
            exitCode = 1;
            running = false;
            break;
        }
        if (game.surfaceChanges != presentedGen) pendingPresent = true;
        now = SDL_GetTicks64();
        if (pendingPresent && now >= lastPresent + framePeriod) {
            window.present(game);
            // After: making the frame may settle owed drawing, which counts as a change.
            presentedGen = game.surfaceChanges;
            lastPresent = now;
            pendingPresent = false;
        }
    }
    if (timerLog) std::fclose(timerLog);
    return exitCode;
}

}  // namespace vm
