// Factories for the real and the headless devices.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/services.h"

namespace vm {

// System faces through fontconfig and FreeType (same pixels in both backends).
std::unique_ptr<FontRasterizer> makeSystemFontRasterizer();

// Headless: tunes end after their real length on the virtual clock (or, for
// a replayed recording, where the recording says; or the device plays
// nothing, as a real one without a soundfont); the actions go to the trace.
enum class HeadlessMusicMode { Computed, Recorded, Silent };
class HeadlessMusicDevice : public MusicDevice {
public:
    virtual void setMode(HeadlessMusicMode mode) = 0;
    virtual void endTune() = 0;  // Recorded: the tune that plays has reached its end
};
std::unique_ptr<HeadlessMusicDevice> makeHeadlessMusic(const uint64_t& virtualNowMs, Host& host);
std::unique_ptr<WavePlayer> makeHeadlessWaves(Host& host);

}  // namespace vm
