// Placeholder until the headless sound devices land.
#include "platform/devices.h"
#include "platform/null_devices.h"

namespace vm {
std::unique_ptr<MusicDevice> makeHeadlessMusic(const uint64_t&, Host&) { return std::make_unique<NullMusicDevice>(); }
std::unique_ptr<WavePlayer> makeHeadlessWaves(Host&) { return std::make_unique<NullWavePlayer>(); }
}  // namespace vm
