// The glyph table reader on any bytes: a table, or a start-up failure with a message.
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vmfuzz::FuzzGame f;
    f.files.files["font\\word_t."] = vm::Bytes(data, data + size);
    try {
        f.game->readGlyphTable();
        if (f.game->glyphChars.size() > 5001) __builtin_trap();
    } catch (const vm::FatalError&) {
    }
    return 0;
}
