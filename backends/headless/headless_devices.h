// The sound devices of headless runs.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/services.h"

namespace vm {

// Headless: tunes end after their real length on the virtual clock (or, for
// a replayed recording, where the recording says; or the device plays
// nothing, as a real one without a soundfont); the actions go to the trace.
enum class HeadlessMusicMode { Computed, Recorded, Silent };
class HeadlessMusicDevice : public MusicDevice {
public:
    virtual void setMode(HeadlessMusicMode mode) = 0;
    virtual void endTune() = 0;  // Recorded: the tune that plays has reached its end
};
// `clock` gives the game time in milliseconds.
std::unique_ptr<HeadlessMusicDevice> makeHeadlessMusic(std::function<uint64_t()> clock, Host& host);
std::unique_ptr<WavePlayer> makeHeadlessWaves(Host& host);

}  // namespace vm
