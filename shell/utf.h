// UTF-8 <-> UTF-32 for the game's texts (held as UTF-32 so that a text's
// length and indices count characters, as the renderer needs).
#pragma once
#include <string>
#include <string_view>

namespace vm {
std::u32string utf32(std::string_view utf8);
std::string utf8(std::u32string_view text);
inline std::string utf8(char32_t c) { return utf8(std::u32string_view(&c, 1)); }
}  // namespace vm
