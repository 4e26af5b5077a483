// The one loop that fires the two window timers, for every backend: a run
// on a virtual clock fires each firing at its deadline; a live loop (the
// real window, a browser's event loop) fires what is due now, once, and
// sleeps until the next deadline it is told.
#pragma once
#include <cstdint>

#include "driver/timers.h"

namespace vm {

// What the timers drive: the game's two handlers, and what the pump reads
// back after each of them.
class TimerClient {
public:
    virtual ~TimerClient() = default;
    // False stops the firing: the game turned its timers off, or the run ended.
    virtual bool timersOn() = 0;
    // The main timer's interval as the game has it now (a handler may set it).
    virtual int totalInterval() = 0;
    virtual void onMidiwTick(uint64_t at) = 0;
    virtual void onTotalTick(uint64_t at) = 0;
};

// A client on a live clock, which moves while a handler runs.
class LiveTimerClient : public TimerClient {
public:
    virtual uint64_t now() = 0;
    // The music watch only acts when a tune it waits on has stopped; until
    // then its firings are skipped (it stays due) and nothing wakes for it.
    virtual bool watchWouldAct() = 0;
};

// A virtual clock: every firing due up to and including `upTo`, each at its
// own deadline (a late one is made up), the music watch first when both
// are due; an interval a handler changed counts from that firing.
void fireTimersUpTo(TimerSchedule& timers, uint64_t upTo, TimerClient& client);

// A live clock: each timer that is due now fires once, the music watch
// first; missed firings are not made up. Returns the next deadline to wake
// for (nextLiveDeadline).
uint64_t fireDueOnce(TimerSchedule& timers, LiveTimerClient& client);

// When a live loop must wake for the timers: the main timer's deadline, or
// the music watch's when it is earlier and the watch would act.
uint64_t nextLiveDeadline(const TimerSchedule& timers, LiveTimerClient& client);

}  // namespace vm
