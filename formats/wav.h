// Wave files as the game plays them: 16-bit PCM in a RIFF container.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace vm {
// The whole file; `samples` interleaved when there is more than one channel.
std::string wavFile(std::span<const int16_t> samples, int rate, int channels);
// Whether the bytes are a RIFF wave whose format and data chunks lie whole
// within them (a file cut short, or some other file, is not).
bool wavIsWhole(std::span<const uint8_t> data);
}  // namespace vm
