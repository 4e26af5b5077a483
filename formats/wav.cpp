#include "formats/wav.h"

namespace vm {

std::string wavFile(std::span<const int16_t> samples, int rate, int channels) {
    std::string w;
    auto u16 = [&](uint16_t v) { w.push_back(char(v & 0xFF)); w.push_back(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
    const uint32_t data = uint32_t(samples.size() * 2);
    const uint16_t frameBytes = uint16_t(2 * channels);
    w += "RIFF";
    u32(36 + data);
    w += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate) * frameBytes);
    u16(frameBytes);
    u16(16);
    w += "data";
    u32(data);
    for (int16_t s : samples) u16(uint16_t(s));
    return w;
}

}  // namespace vm
