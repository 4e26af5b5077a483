/*
 * The writer builds a header of fixed layout and appends the samples low byte first, whatever the
 * machine's byte order; the checker walks the chunks of a file and stops at its data chunk.
 */
#include "formats/wav.h"

#include <algorithm>

namespace vm {

std::string wavFile(std::span<const int16_t> samples, int rate, int channels) {
    std::string w;
    auto u16 = [&](uint16_t v) { w.push_back(char(v & 0xFF)); w.push_back(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
    const uint32_t data = uint32_t(samples.size() * 2);
    const uint16_t frameBytes = uint16_t(2 * channels);
    w += "RIFF";
    // The 36 is "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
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

bool wavIsWhole(std::span<const uint8_t> d) {
    auto tag = [&](size_t at, const char* t) { return at + 4 <= d.size() && std::equal(t, t + 4, d.begin() + long(at)); };
    auto u32 = [&](size_t at) {
        return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
    };
    if (d.size() < 12 || !tag(0, "RIFF") || !tag(8, "WAVE")) return false;
    bool format = false;
    for (size_t at = 12; at + 8 <= d.size();) {
        // Held in 64 bits so that a huge size cannot wrap the sum below.
        const uint64_t size = u32(at + 4);
        if (at + 8 + size > d.size()) return false;  // a chunk cut short
        if (tag(at, "fmt ")) format = size >= 16;
        // The format chunk has to come before the data.
        if (tag(at, "data")) return format;
        // Chunks start at even offsets, so an odd size is followed by a pad byte.
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace vm
