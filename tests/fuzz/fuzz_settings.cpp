// The start-up reads of both settings files on any bytes: values and how
// many were read, or the reason the settings screen opens.
#include <cstring>

#include "data/settings_files.h"
#include "formats/utf8.h"

namespace {

bool sameSettings(const vm::FontSettingsRead& a, const vm::FontSettingsRead& b) {
    return a.items == b.items && a.fontChoice == b.fontChoice && a.fontOffsetX == b.fontOffsetX &&
           a.fontOffsetY == b.fontOffsetY && a.bonusDrive == b.bonusDrive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte splits the input between "D_System." and "fontcfg.txt".
    if (size == 0) return 0;
    const size_t cut = std::min<size_t>(data[0], size - 1);
    const std::span<const uint8_t> progress(data + 1, cut), fonts(data + 1 + cut, size - 1 - cut);

    const vm::ProgressRead p = vm::readProgressBytes(progress);
    if (p.count < 0 || p.count > 3 || (!p.ok() && (p.why.empty() || p.line != p.count + 1))) __builtin_trap();

    const vm::FontSettingsRead f = vm::readFontSettingsBytes(fonts);
    if (f.items < 0 || f.items > 9 || (!f.ok() && (f.why.empty() || f.line < 1))) __builtin_trap();
    if (f.items >= 5 && (f.fontOffsetX < -10 || f.fontOffsetX > 10)) __builtin_trap();
    if (f.items >= 7 && (f.fontOffsetY < -10 || f.fontOffsetY > 10)) __builtin_trap();
    if (f.ok() && !vm::sjisEncode(f.bonusDrive)) __builtin_trap();  // the settings screen could not write it back

    // A Shift-JIS file saved again as UTF-8 (with and without the mark)
    // reads exactly as it did.
    if (f.coding == vm::TextCoding::ShiftJis) {
        const auto text = vm::sjisDecode(std::string_view(reinterpret_cast<const char*>(fonts.data()), fonts.size()));
        if (text) {
            for (const char* bom : {"", "\xEF\xBB\xBF"}) {
                const std::string u = bom + vm::utf8(*text);
                const auto again = vm::readFontSettingsBytes(
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(u.data()), u.size()));
                if (!sameSettings(f, again)) __builtin_trap();
            }
        }
    }
    return 0;
}
