// The start-up read of both settings files on any bytes: values or the fallback.
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte splits the input between "D_System." and "fontcfg.txt".
    if (size == 0) return 0;
    const size_t cut = std::min<size_t>(data[0], size - 1);
    vmfuzz::FuzzGame f;
    f.files.files["D_System."] = vm::Bytes(data + 1, data + 1 + cut);
    f.files.files["fontcfg.txt"] = vm::Bytes(data + 1 + cut, data + size);
    vm::Game& g = *f.game;
    g.bonusDrive = U"A";
    if (g.readProgressFile() && g.フォント設定読み込み()) {
        if (g.fontOffsetX < -10 || g.fontOffsetX > 10 || g.fontOffsetY < -10 || g.fontOffsetY > 10) __builtin_trap();
    }
    return 0;
}
