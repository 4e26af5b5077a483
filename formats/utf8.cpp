/*
 * Both decoders walk the bytes with one shared sequence reader and differ only in how they treat
 * its length of 0. One gives up there, the other puts in U+FFFD and goes on. The encoder picks the
 * number of bytes from the size of each code point.
 */
#include "formats/utf8.h"

namespace vm {

namespace {
// The character of the sequence at s[i] and its length; length 0 when no
// valid sequence starts there.
std::pair<char32_t, size_t> next(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1};
    size_t len;
    char32_t cp;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upwards would pass U+10FFFF, so
    // none of them counts as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return {0, 0};
    if (i + len > s.size()) return {0, 0};
    // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
    for (size_t k = 1; k < len; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (d & 0x3F);
    }
    // Two-byte forms need no test here, as leads from C2 up already give at least 0x80.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return {0, 0};
    if (cp >= 0xD800 && cp <= 0xDFFF) return {0, 0};
    return {cp, len};
}
}  // namespace

bool isValidUtf8(std::string_view s) { return utf8Decode(s).has_value(); }

std::optional<std::u32string> utf8Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto [cp, len] = next(s, i);
        if (len == 0) return std::nullopt;
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::u32string utf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto [cp, len] = next(s, i);
        out.push_back(len ? cp : U'\uFFFD');
        // Skipping just one byte keeps a good character behind a broken lead: E3 41 becomes U+FFFD
        // and "A".
        i += len ? len : 1;
    }
    return out;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace vm
