// The tune-length reader on any bytes: a length, or "not a tune".
#include <cmath>

#include "formats/smf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto s = vm::smfLengthSeconds(std::span<const uint8_t>(data, size));
    if (s && (!std::isfinite(*s) || *s < 0)) __builtin_trap();
    return 0;
}
