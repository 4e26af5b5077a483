/*
 * Picks the timer that fires next, moves its deadline on, runs its handler, then lets the schedule
 * take up an interval the handler changed. That order matters: noteInterval replaces the main
 * deadline that rearm has just set.
 */
#include "driver/timer_pump.h"

#include <algorithm>

namespace vm {

void fireTimersUpTo(TimerSchedule& timers, uint64_t upTo, TimerClient& client) {
    while (client.timersOn() && timers.nextDeadline() <= upTo) {
        const uint64_t at = timers.nextDeadline();
        // The watch first when both are due: it only polls the device.
        if (timers.nextMidiw <= timers.nextTotal) {
            TimerSchedule::rearm(timers.nextMidiw, at, timers.midiwInterval);
            client.onMidiwTick(at);
        } else {
            TimerSchedule::rearm(timers.nextTotal, at, timers.setInterval);
            client.onTotalTick(at);
        }
        timers.noteInterval(at, client.totalInterval());
    }
}

uint64_t fireDueOnce(TimerSchedule& timers, LiveTimerClient& client) {
    if (!client.timersOn()) return nextLiveDeadline(timers, client);
    // While the watch would not act its deadline stays in the past, so when it does act rearm
    // counts from now: due at 100, interval 50, now 500 gives 550, not 150.
    uint64_t now = client.now();
    if (timers.nextMidiw <= now && client.watchWouldAct()) {
        TimerSchedule::rearm(timers.nextMidiw, now, timers.midiwInterval);
        client.onMidiwTick(now);
        timers.noteInterval(client.now(), client.totalInterval());
    }
    // The watch's handler took time: what is due is due by the clock now.
    now = client.now();
    if (timers.nextTotal <= now) {
        TimerSchedule::rearm(timers.nextTotal, now, timers.setInterval);
        client.onTotalTick(now);
        timers.noteInterval(client.now(), client.totalInterval());
    }
    return nextLiveDeadline(timers, client);
}

uint64_t nextLiveDeadline(const TimerSchedule& timers, LiveTimerClient& client) {
    // An overdue watch that would not act is left out, or the loop would be told to wake at once,
    // again and again.
    return client.watchWouldAct() ? std::min(timers.nextTotal, timers.nextMidiw) : timers.nextTotal;
}

}  // namespace vm
