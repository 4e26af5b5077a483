#include "driver/driver.h"

#include <algorithm>

#include "driver/timer_pump.h"
#include "graphics/compose.h"

namespace vm {

// The game's two handlers as the timer pump sees them. Whether the music
// watch would act is asked of the device once, and again only after a
// handler ran (it may have started or stopped a tune).
class Driver::Timers : public LiveTimerClient {
public:
    explicit Timers(Driver& d) : d_(d) {}
    bool timersOn() override { return d_.running(); }
    int totalInterval() override { return d_.game_->totalInterval; }
    void onMidiwTick(uint64_t at) override {
        const bool tellObservers = d_.clock_ == Clock::Exact && !d_.observers_.empty() && watchWouldAct();
        d_.fireMidiw(at, tellObservers);
        known_ = false;
    }
    void onTotalTick(uint64_t at) override {
        d_.fireTotal(at);
        known_ = false;
    }
    uint64_t now() override {
        if (d_.liveClock_) d_.now_ = std::max(d_.now_, d_.liveClock_());
        return d_.now_;
    }
    bool watchWouldAct() override {
        if (!known_) {
            acts_ = d_.watchWouldAct();
            known_ = true;
        }
        return acts_;
    }

private:
    Driver& d_;
    bool known_ = false, acts_ = false;
};

Driver::Driver(Services services, Clock clock, std::function<uint64_t()> liveClock)
    : services_(services), clock_(clock), liveClock_(std::move(liveClock)), game_(std::make_unique<Game>(services)) {}

void Driver::start(uint64_t now) {
    now_ = now;
    game_->startup();
    timers_.start(now_, game_->totalInterval, Game::kMidiwInterval);
    noteInterval();
    started_ = true;
}

// The music watch only acts when the tune it waits on has stopped; until
// then its firings do nothing, and nothing need wake for them.
bool Driver::watchWouldAct() { return game_->musicPlaying == -1 && services_.music.stopped(); }

void Driver::fireMidiw(uint64_t at, bool acts) {
    now_ = at;
    for (DriverObserver* o : observers_) o->firing(false, at, Game::kMidiwInterval);
    if (acts)
        for (DriverObserver* o : observers_) o->watchActs(at);
    game_->onMidiwTick();
}

void Driver::fireTotal(uint64_t at) {
    now_ = at;
    for (DriverObserver* o : observers_) o->firing(true, at, timers_.setInterval);
    ++mainTicks_;
    game_->onTotalTick();
    afterMainTick();
}

// A tick has seen every key pressed before it: the releases held back go now.
void Driver::afterMainTick() {
    if (!heldReleases_.empty()) deliverHeldReleases();
}

void Driver::deliverHeldReleases() {
    std::vector<int> held;
    held.swap(heldReleases_);
    for (int vk : held) release(vk);
}

// An input at `now`: on an exact clock, what was due before it fires first.
void Driver::catchUp(uint64_t now) {
    if (clock_ == Clock::Exact && started_) advanceTo(now);
    now_ = std::max(now_, now);
}

void Driver::press(int vk) {
    pressedAt_[vk] = mainTicks_;
    game_->onKeyDown(vk);
    noteInterval();
}

void Driver::release(int vk) {
    pressedAt_.erase(vk);
    game_->onKeyUp(vk);
}

void Driver::keyDown(int vk, uint64_t now, const char* padName) {
    catchUp(now);
    for (DriverObserver* o : observers_) o->key(now_, true, vk, padName);
    // Releases held back happened before this press: the game gets them
    // first, in the order the player made them.
    if (!heldReleases_.empty()) deliverHeldReleases();
    press(vk);
}

void Driver::keyUp(int vk, uint64_t now, const char* padName) {
    catchUp(now);
    for (DriverObserver* o : observers_) o->key(now_, false, vk, padName);
    const auto it = pressedAt_.find(vk);
    if (it != pressedAt_.end() && it->second == mainTicks_) {
        if (std::find(heldReleases_.begin(), heldReleases_.end(), vk) == heldReleases_.end())
            heldReleases_.push_back(vk);
        return;
    }
    release(vk);
}

void Driver::pointer(int x, int y, PointerButton button, uint64_t now) {
    catchUp(now);
    for (DriverObserver* o : observers_) o->pointer(now_, x, y, button);
    game_->onPointer(x, y, button);
    noteInterval();
}

void Driver::pad(int id, const PadReading& reading, uint64_t now) {
    pads_.update(id, reading, [&](bool down, int vk, const char* name) {
        if (down) keyDown(vk, now, name);
        else keyUp(vk, now, name);
    });
}

void Driver::padGone(int id, uint64_t now) {
    pads_.gone(id, [&](bool down, int vk, const char* name) {
        if (down) keyDown(vk, now, name);
        else keyUp(vk, now, name);
    });
}

void Driver::repaint(uint64_t now) {
    catchUp(now);
    for (DriverObserver* o : observers_) o->repaint(now_);
    game_->repaint();
    frameLost();
}

void Driver::close(uint64_t now) {
    if (closed_) return;
    catchUp(now);
    for (DriverObserver* o : observers_) o->closing(now_, *this);
    game_->shutdown();
    closed_ = true;
}

void Driver::advanceTo(uint64_t t) {
    Timers client(*this);
    fireTimersUpTo(timers_, t, client);
    now_ = std::max(now_, t);
}

uint64_t Driver::pump(uint64_t now) {
    Timers client(*this);
    if (clock_ == Clock::Exact) {
        fireTimersUpTo(timers_, now, client);
        now_ = std::max(now_, now);
    } else {
        now_ = std::max(now_, now);
        fireDueOnce(timers_, client);
    }
    return wakeAfter(client);
}

uint64_t Driver::nextWake() {
    Timers client(*this);
    return wakeAfter(client);
}

uint64_t Driver::wakeAfter(LiveTimerClient& client) {
    if (!running()) return kIdle;
    const bool watch = client.watchWouldAct();
    // Nothing to do until a key, a click or a tune's end.
    if (game_->mainTimerIdle() && !watch) return kIdle;
    return watch ? std::min(timers_.nextTotal, timers_.nextMidiw) : timers_.nextTotal;
}

uint64_t Driver::wordsChanges() {
    std::u32string now = game_->shownWords();
    if (now != words_) {
        words_ = std::move(now);
        ++wordsChanges_;
    }
    return wordsChanges_;
}

void Driver::compose(Frame& out) {
    composeFrame(*game_, out);
    // After: making the frame may settle owed drawing, which counts as a change.
    presented_ = game_->surfaceChanges;
}

void Driver::composeInto(uint32_t* pixels, size_t pitchPixels) {
    composeFrame(*game_, pixels, pitchPixels);
    presented_ = game_->surfaceChanges;
}

}  // namespace vm
