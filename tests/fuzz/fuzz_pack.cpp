// The pack reader on any bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/checks.h"

// Hands each input to the shared pack check and turns a non-empty answer into a message and an
// abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = vmfuzz::checkPack(vmfuzz::Input(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_pack: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
