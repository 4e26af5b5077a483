// The driver: what stands between any backend and the game. It owns the
// game and its two timers, and keeps the rules every backend shares: when
// the timers fire, how keys, pads and clicks reach the game, when the game
// may sleep, and whether there is a new frame to show. A backend only
// turns its own events into these calls, and sleeps as it is told.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/pads.h"
#include "driver/timer_pump.h"
#include "driver/timers.h"
#include "platform/services.h"
#include "shell/game.h"

namespace vm {

class Driver;

// Someone who wants to see what the driver does: a recording of the
// session, a log of the timers' firings, a page's virtual clock. Every call
// carries the game time of what it reports.
class DriverObserver {
public:
    virtual ~DriverObserver() = default;
    // An input as the backend gave it (before any is held back). `padName`
    // names a pad's button (pad_a ...), else it is null.
    virtual void key(uint64_t at, bool down, int vk, const char* padName) { (void)at, (void)down, (void)vk, (void)padName; }
    virtual void pointer(uint64_t at, int x, int y, PointerButton button) { (void)at, (void)x, (void)y, (void)button; }
    virtual void repaint(uint64_t at) { (void)at; }
    // A timer is about to fire (its handler runs at `at`).
    virtual void firing(bool mainTimer, uint64_t at, int interval) { (void)mainTimer, (void)at, (void)interval; }
    // The music watch is about to act on a tune the device found at its end.
    virtual void watchActs(uint64_t at) { (void)at; }
    // The window is about to close, with the game as it ends.
    virtual void closing(uint64_t at, Driver& driver) { (void)at, (void)driver; }
};

class Driver {
public:
    enum class Clock {
        // What is due fires once when the backend pumps; a firing missed
        // (a busy machine, a tab held back) is not made up. The window, the
        // browser.
        Live,
        // Every firing at its own deadline, a late one made up, and every
        // input at its time after the firings due by then: a run that
        // replays exactly (headless runs, a recorded window).
        Exact,
    };
    // No timer needs a wake-up: sleep until an input or a tune's end.
    static constexpr uint64_t kIdle = UINT64_MAX;

    // `liveClock` (Live only) tells the time while a handler runs, so that
    // what is due after a slow handler is due by then; without it the time
    // a pump was given holds for the whole pump.
    Driver(Services services, Clock clock, std::function<uint64_t()> liveClock = {});
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    Game& game() { return *game_; }
    const Game& game() const { return *game_; }
    Clock clock() const { return clock_; }
    // The game's time: the deadline of the firing whose handler runs, else
    // the latest time the driver was given.
    uint64_t now() const { return now_; }
    uint64_t mainTicks() const { return mainTicks_; }
    // False once the window closed or the game turned its timers off.
    bool running() const { return !closed_ && game_->timersEnabled; }
    const TimerSchedule& timers() const { return timers_; }

    void addObserver(DriverObserver* o) { observers_.push_back(o); }

    // ---- what the backend tells ----
    void start(uint64_t now);                       // the window's load event
    void keyDown(int vk, uint64_t now, const char* padName = nullptr);
    // A release before any tick of the main timer has seen its press is
    // held back until one has (a tap quicker than a tick is a key, on
    // every backend), and goes before the next press.
    void keyUp(int vk, uint64_t now, const char* padName = nullptr);
    // A click or tap at (x, y) of the picture, once, on the press.
    void pointer(int x, int y, PointerButton button, uint64_t now);
    // What a pad holds now; the driver presses and lets go the keys that
    // changed. A pad that is gone lets go of everything it held.
    void pad(int id, const PadReading& reading, uint64_t now);
    void padGone(int id, uint64_t now);
    void repaint(uint64_t now);                     // the window's paint event
    void close(uint64_t now);                       // the window's close event

    // Fires what is due by `now` (see Clock) and says when to pump next:
    // the next deadline that acts, or kIdle.
    uint64_t pump(uint64_t now);
    // Every firing up to and including `t` at its own deadline, whatever
    // the clock (tests, a page on a virtual clock).
    void advanceTo(uint64_t t);
    // When a pump is next wanted, as pump() gave it last.
    uint64_t nextWake();

    // ---- frames ----
    // The surfaces changed since the last frame was composed (or the one
    // shown was lost).
    bool frameChanged() const { return game_->surfaceChanges != presented_; }
    void frameLost() { presented_ = ~0ull; }
    // The frame, composed now; it counts as shown.
    void compose(Frame& out);
    void composeInto(uint32_t* pixels, size_t pitchPixels);

    // Once an episode has been seen, the bonus pictures may be copied.
    bool bonusPicturesWanted() const { return game_->episodeSeen != 0; }

    // ---- words ----
    // What the picture shows in words (Game::shownWords), for a reader
    // beside it, and a count that moves each time they change: a backend
    // asks after a pump or an input and says them when the count moved.
    uint64_t wordsChanges();
    const std::u32string& words() const { return words_; }

private:
    class Timers;
    uint64_t wakeAfter(LiveTimerClient& client);
    void catchUp(uint64_t now);
    void fireMidiw(uint64_t at, bool acts);
    void fireTotal(uint64_t at);
    void afterMainTick();
    bool watchWouldAct();
    void press(int vk);
    void release(int vk);
    void deliverHeldReleases();
    void noteInterval() { timers_.noteInterval(now_, game_->totalInterval); }

    Services services_;
    Clock clock_;
    std::function<uint64_t()> liveClock_;
    std::unique_ptr<Game> game_;
    std::vector<DriverObserver*> observers_;
    TimerSchedule timers_;
    uint64_t now_ = 0, mainTicks_ = 0, presented_ = ~0ull;
    bool started_ = false, closed_ = false;
    // Keys held down, with the main tick count at their press; releases held back.
    std::map<int, uint64_t> pressedAt_;
    std::vector<int> heldReleases_;
    PadKeys pads_;
    std::u32string words_;
    uint64_t wordsChanges_ = 0;
};

}  // namespace vm
