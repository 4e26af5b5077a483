// The rendered tunes' reader on any bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/checks.h"

// Feeds each input to the shared tune check; a non-empty answer is printed before the abort ends
// the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = vmfuzz::checkTunePcm(vmfuzz::Input(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_tune_pcm: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
