#include "formats/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "formats/utf8.h"

namespace vm {

namespace {

constexpr const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// One conversion direction, opened once per thread.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in` into `out`, which has room for `room` bytes,
    // and says how many it wrote; false on any invalid or incomplete
    // sequence, a character without a mapping, or too little room.
    bool runInto(const char* in, size_t inLen, char* out, size_t room, size_t& written) {
        written = 0;
        if (!ok()) return false;
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t left = inLen;
        char* dst = out;
        const size_t r = ::iconv(cd_, &src, &left, &dst, &room);
        written = size_t(dst - out);
        // r > 0: an irreversible conversion, a character was replaced.
        return r == 0 && left == 0;
    }

    // Converts all of `in`, appending to `out`.
    bool run(const char* in, size_t inLen, std::string& out) {
        const size_t at = out.size();
        out.resize(at + inLen * 4 + 16);
        size_t written = 0;
        const bool ok = runInto(in, inLen, out.data() + at, inLen * 4 + 16, written);
        out.resize(at + written);
        return ok;
    }

private:
    iconv_t cd_;
};

Converter& decoder() {
    thread_local Converter c(kUtf32, "CP932");
    return c;
}
Converter& encoder() {
    thread_local Converter c("CP932", kUtf32);
    return c;
}

// What a byte is to the decoder: one table lookup a byte keeps the pass
// short. ASCII decodes to itself in code page 932.
enum ByteClass : uint8_t { kAscii, kLead, kOther, kExtra };
constexpr std::array<ByteClass, 256> kByteClass = [] {
    std::array<ByteClass, 256> t{};
    for (int b = 0x80; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const bool extra = b == 0x80 || b == 0xA0 || b >= 0xFD;
        t[size_t(b)] = lead ? kLead : extra ? kExtra : kOther;
    }
    return t;
}();

// Single bytes that code page 932 keeps but iconv's CP932 table leaves out;
// Windows maps them to these characters.
char32_t extraSingleByte(uint8_t b) {
    switch (b) {
    case 0x80: return U'\u0080';
    case 0xA0: return U'\uF8F0';
    case 0xFD: return U'\uF8F1';
    case 0xFE: return U'\uF8F2';
    default: return U'\uF8F3';  // 0xFF
    }
}
std::optional<uint8_t> extraSingleChar(char32_t c) {
    switch (c) {
    case U'\u0080': return 0x80;
    case U'\uF8F0': return 0xA0;
    case U'\uF8F1': return 0xFD;
    case U'\uF8F2': return 0xFE;
    case U'\uF8F3': return 0xFF;
    default: return std::nullopt;
    }
}

// Decodes straight into the end of `out`: no byte gives more than one character.
bool appendDecoded(std::string_view run, std::u32string& out) {
    if (run.empty()) return true;
    const size_t at = out.size();
    out.resize(at + run.size());
    size_t written = 0;
    const bool ok = decoder().runInto(run.data(), run.size(), reinterpret_cast<char*>(out.data() + at),
                                      run.size() * sizeof(char32_t), written);
    out.resize(at + written / sizeof(char32_t));
    return ok;
}

bool appendEncoded(std::u32string_view run, std::string& out) {
    if (run.empty()) return true;
    return encoder().run(reinterpret_cast<const char*>(run.data()), run.size() * 4, out);
}

bool isBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n'; }
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

std::optional<std::u32string> sjisDecode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = uint8_t(bytes[i]);
        const ByteClass c = kByteClass[b];
        if (c == kAscii) {
            out.push_back(char32_t(b));
            ++i;
            continue;
        }
        if (c == kExtra) {
            out.push_back(extraSingleByte(b));
            ++i;
            continue;
        }
        // A run of double-byte characters and half-width katakana goes to
        // iconv in one call; a lead byte takes its trail byte, whatever it is.
        const size_t from = i;
        while (i < n) {
            const ByteClass k = kByteClass[uint8_t(bytes[i])];
            if (k == kLead) {
                if (i + 1 >= n) return std::nullopt;  // lead byte without its trail
                i += 2;
            } else if (k == kOther) {
                ++i;
            } else {
                break;
            }
        }
        if (!appendDecoded(bytes.substr(from, i - from), out)) return std::nullopt;
    }
    return out;
}

std::optional<std::string> sjisEncode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (auto extra = extraSingleChar(text[i])) {
            if (!appendEncoded(text.substr(runStart, i - runStart), out)) return std::nullopt;
            out.push_back(char(*extra));
            runStart = i + 1;
        }
    }
    if (!appendEncoded(text.substr(runStart), out)) return std::nullopt;
    return out;
}

double readDecimal(std::u32string_view text) {
    size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && isBlank(text[i])) ++i;
    };
    skip();
    bool negative = false;
    if (i < text.size() && (text[i] == U'-' || text[i] == U'+')) {
        negative = text[i] == U'-';
        ++i;
    }
    std::string digits;  // what from_chars gets: digits, '.', exponent
    bool any = false;
    for (skip(); i < text.size() && isDigit(text[i]); ++i, skip()) {
        digits.push_back(char(text[i]));
        any = true;
    }
    if (i < text.size() && text[i] == U'.') {
        digits.push_back('.');
        for (++i, skip(); i < text.size() && isDigit(text[i]); ++i, skip()) {
            digits.push_back(char(text[i]));
            any = true;
        }
    }
    if (!any) return 0.0;
    if (i < text.size() && (text[i] == U'e' || text[i] == U'E' || text[i] == U'd' || text[i] == U'D')) {
        size_t j = i + 1;
        while (j < text.size() && isBlank(text[j])) ++j;
        std::string exp = "e";
        if (j < text.size() && (text[j] == U'-' || text[j] == U'+')) exp.push_back(char(text[j++]));
        bool expDigits = false;
        for (; j < text.size() && (isDigit(text[j]) || isBlank(text[j])); ++j)
            if (isDigit(text[j])) {
                exp.push_back(char(text[j]));
                expDigits = true;
            }
        if (expDigits) digits += exp;
    }
    double v = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    (void)end;
    if (ec == std::errc::result_out_of_range)  // too large is infinite, too small is 0
        v = digits.find("e-") == std::string::npos ? HUGE_VAL : 0.0;
    return negative ? -v : v;
}

TextCoding handEditedTextCoding(std::string_view bytes) {
    if (bytes.size() != withoutUtf8Bom(bytes).size()) return TextCoding::Utf8;
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; });
    return !ascii && isValidUtf8(bytes) ? TextCoding::Utf8 : TextCoding::ShiftJis;
}

std::string_view withoutUtf8Bom(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

std::optional<std::u32string> SjisTextReader::decodeRange(size_t from, size_t to) {
    const std::string_view run = std::string_view(bytes_).substr(from, to - from);
    if (coding_ == TextCoding::Utf8) {
        auto text = utf8Decode(run);
        if (!text) error_ = "not UTF-8";
        return text;
    }
    auto text = sjisDecode(run);
    if (!text) error_ = "not Shift-JIS";
    return text;
}

void SjisTextReader::skipLineEnd() {
    const size_t at = pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    if (pos_ != at) ++line_;
}

// Line ends, commas and blanks are bytes below 0x40, which never occur as
// the trail byte of a double-byte character (nor inside a UTF-8 sequence),
// so the raw bytes can be split on them before decoding.
std::optional<std::u32string> SjisTextReader::line() {
    lastLine_ = line_;
    if (atEnd()) {
        error_ = "end of file";
        return std::nullopt;
    }
    const size_t from = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
    const size_t to = pos_;
    skipLineEnd();
    return decodeRange(from, to);
}

std::optional<std::u32string> SjisTextReader::item() {
    lastLine_ = line_;
    if (atEnd()) {
        error_ = "end of file";
        return std::nullopt;
    }
    while (pos_ < bytes_.size() && (bytes_[pos_] == ' ' || bytes_[pos_] == '\t')) ++pos_;
    const size_t from = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n' && bytes_[pos_] != ',') ++pos_;
    const size_t to = pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == ',')
        ++pos_;
    else
        skipLineEnd();
    return decodeRange(from, to);
}

}  // namespace vm
