// Wave files as the game plays them: 16-bit PCM in a RIFF container.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace vm {
// The whole file; `samples` interleaved when there is more than one channel.
std::string wavFile(std::span<const int16_t> samples, int rate, int channels);
}  // namespace vm
