// FNV-1a, 64 bits: how the site knows a tune by its file, and how the tests
// and the browser know a frame by its pixels.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace vm {

inline constexpr uint64_t kFnvOffset = 1469598103934665603ull, kFnvPrime = 1099511628211ull;

// Over bytes (a file).
inline uint64_t fnv1a(std::span<const uint8_t> bytes) {
    uint64_t h = kFnvOffset;
    for (uint8_t b : bytes) h = (h ^ b) * kFnvPrime;
    return h;
}

// Over 0x00RRGGBB pixels, a word at a time (the picture, not its encoding).
inline uint64_t fnv1aPixels(std::span<const uint32_t> pixels) {
    uint64_t h = kFnvOffset;
    for (uint32_t p : pixels) h = (h ^ p) * kFnvPrime;
    return h;
}

// Folds one more hash in (a sequence of frames).
inline uint64_t fnv1aFold(uint64_t h, uint64_t next) { return (h ^ next) * kFnvPrime; }

// Sixteen hex digits, as the golden frames and the site's tune table write it.
inline std::string hex16(uint64_t h) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace vm
