// The two window timers, run from deadlines. Intervals below 10 ms are
// delivered every 10 ms, as the window timers the game was written for
// did; the interval the game set is what the state dump shows. Missed
// firings are not made up.
#pragma once
#include <algorithm>
#include <cstdint>

namespace vm {

constexpr int kTimerFloorMs = 10;
inline int deliveryInterval(int ms) { return std::max(ms, kTimerFloorMs); }

struct TimerSchedule {
    uint64_t nextTotal = 0, nextMidiw = 0;
    int setInterval = 0;
    int midiwInterval = 0;  // the music watch's, which never changes

    void start(uint64_t now, int totalInterval, int midiwInterval) {
        setInterval = totalInterval;
        this->midiwInterval = midiwInterval;
        nextTotal = now + uint64_t(deliveryInterval(totalInterval));
        nextMidiw = now + uint64_t(deliveryInterval(midiwInterval));
    }
    // After any handler: a changed interval restarts the main timer's count.
    void noteInterval(uint64_t now, int totalInterval) {
        if (totalInterval == setInterval) return;
        setInterval = totalInterval;
        nextTotal = now + uint64_t(deliveryInterval(totalInterval));
    }
    uint64_t nextDeadline() const { return std::min(nextTotal, nextMidiw); }

    // After a firing at `now`: keep the cadence when on time, and when a
    // firing was missed start counting from now instead of making it up.
    static void rearm(uint64_t& next, uint64_t now, int interval) {
        next += uint64_t(deliveryInterval(interval));
        if (next <= now) next = now + uint64_t(deliveryInterval(interval));
    }
};

}  // namespace vm
