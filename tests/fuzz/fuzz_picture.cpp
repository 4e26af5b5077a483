// The picture decoder the game loads every picture through, on any bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 64 KiB is room for every kind of fault; a larger input only runs slower.
    if (size > 1 << 16) return 0;
    const std::string fault = vmfuzz::checkPicture(vmfuzz::Input(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_picture: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
