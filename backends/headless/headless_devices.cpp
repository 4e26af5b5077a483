// The sound devices of headless runs: a MIDI device whose tunes end after
// their real length on the virtual clock, and a wave player that only
// records. Everything they do goes to the trace.
#include <algorithm>
#include <cmath>

#include "backends/headless/headless_devices.h"
#include "formats/smf.h"

namespace vm {

namespace {

// Plays no sound and keeps only times: lengthMs_ is the tune's length, startedAt_ the clock value
// its position 0 falls on, positionMs_ where a stop left it. ended_ is read in Recorded mode
// alone.
class HeadlessMusic : public HeadlessMusicDevice {
public:
    HeadlessMusic(std::function<uint64_t()> clock, Host& host) : clock_(std::move(clock)), host_(host) {}

    void setMode(HeadlessMusicMode mode) override { mode_ = mode; }
    void endTune() override {
        if (!playing_) return;
        ended_ = true;
        host_.trace("music device end");
    }

    bool open(const Bytes& smf) override {
        // Whatever was open goes first, so a failed open leaves the device closed and play returns
        // false.
        close_();
        if (mode_ == HeadlessMusicMode::Silent) {
            host_.trace("music device open failed: no soundfont");
            return false;
        }
        const auto len = smfLengthSeconds(smf);
        if (!len) {
            host_.trace("music device open failed: not a Standard MIDI file");
            return false;
        }
        // Rounded up, so a tune does not count as stopped before its whole length has passed:
        // 1.2341 s gives 1235 ms.
        lengthMs_ = uint64_t(std::ceil(*len * 1000.0));
        open_ = true;
        positionMs_ = 0;
        host_.trace("music device open " + std::to_string(lengthMs_) + " ms");
        return true;
    }
    bool play() override {
        if (!open_) return false;
        if (!playing_) {
            // Dates the start back by the kept position: stopped at 400 ms and resumed at clock
            // 5000, it becomes 4600, so the count goes on from 400. The min keeps the unsigned
            // subtraction from wrapping.
            startedAt_ = clock_() - std::min<uint64_t>(positionMs_, clock_());
            playing_ = true;
        }
        ended_ = false;
        host_.trace("music device play");
        return true;
    }
    bool stopped() override {
        // The computed length plays no part here: the tune runs until endTune or a stop, even past
        // lengthMs_.
        if (mode_ == HeadlessMusicMode::Recorded) return !playing_ || ended_;
        return !playing_ || clock_() - startedAt_ >= lengthMs_;
    }
    void seekToStart() override {
        if (!open_) return;
        ended_ = false;
        positionMs_ = 0;
        // Restarts the count even in mid-tune; playing_ is left alone, so a stopped device stays
        // stopped until play.
        startedAt_ = clock_();
        host_.trace("music device seek start");
    }
    void stop() override {
        if (!open_) return;
        // Capped at the length, so a tune stopped after its computed end resumes at that end.
        if (playing_) positionMs_ = std::min(clock_() - startedAt_, lengthMs_);
        playing_ = ended_ = false;
        host_.trace("music device stop");
    }
    void close() override {
        if (!open_) return;
        close_();
        host_.trace("music device close");
    }

private:
    void close_() {
        open_ = playing_ = ended_ = false;
        positionMs_ = lengthMs_ = 0;
    }

    std::function<uint64_t()> clock_;
    Host& host_;
    HeadlessMusicMode mode_ = HeadlessMusicMode::Computed;
    bool open_ = false, playing_ = false, ended_ = false;
    uint64_t lengthMs_ = 0, positionMs_ = 0, startedAt_ = 0;
};

class HeadlessWaves : public WavePlayer {
public:
    explicit HeadlessWaves(Host& host) : host_(host) {}
    void play(const std::string& gamePath, const Bytes* data) override {
        host_.trace(std::string(data ? "wave play " : "wave missing ") + gamePath);
    }
    void stop() override { host_.trace("wave stop"); }

private:
    Host& host_;
};

}  // namespace

std::unique_ptr<HeadlessMusicDevice> makeHeadlessMusic(std::function<uint64_t()> clock, Host& host) {
    return std::make_unique<HeadlessMusic>(std::move(clock), host);
}

std::unique_ptr<WavePlayer> makeHeadlessWaves(Host& host) { return std::make_unique<HeadlessWaves>(host); }

}  // namespace vm
