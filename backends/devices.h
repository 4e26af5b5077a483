// Factories for the real and the headless devices.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/services.h"

namespace vm {

// System faces through fontconfig and FreeType (same pixels in both backends).
std::unique_ptr<FontRasterizer> makeSystemFontRasterizer();

// Headless: tunes end after their real length on the virtual clock; the
// actions go to the trace.
std::unique_ptr<MusicDevice> makeHeadlessMusic(const uint64_t& virtualNowMs, Host& host);
std::unique_ptr<WavePlayer> makeHeadlessWaves(Host& host);

}  // namespace vm
