// Placeholder until the SDL_mixer audio lands.
#include "platform/devices.h"
#include "platform/null_devices.h"

namespace vm {
AudioDevices makeSdlAudio() { return {std::make_unique<NullMusicDevice>(), std::make_unique<NullWavePlayer>()}; }
void closeSdlAudio() {}
}  // namespace vm
