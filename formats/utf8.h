// UTF-8 <-> UTF-32 for the game's texts (held as UTF-32 so that a text's
// length and indices count characters, as the renderer needs). One set of
// rules everywhere: a sequence is valid only in its shortest form, without
// surrogates and up to U+10FFFF.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vm {
bool isValidUtf8(std::string_view utf8);
// Fails on the first invalid sequence.
std::optional<std::u32string> utf8Decode(std::string_view utf8);
// Never fails: each byte that starts no valid sequence becomes U+FFFD, so a
// stray byte stays visible.
std::u32string utf32(std::string_view utf8);
std::string utf8(std::u32string_view text);
inline std::string utf8(char32_t c) { return utf8(std::u32string_view(&c, 1)); }
}  // namespace vm
