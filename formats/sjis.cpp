#include "formats/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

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

    // Converts all of `in`, appending to `out`; false on any invalid or
    // incomplete sequence or a character without a mapping.
    bool run(const char* in, size_t inLen, std::string& out) {
        if (!ok()) return false;
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t left = inLen;
        std::vector<char> buf(inLen * 4 + 16);
        while (left > 0) {
            char* dst = buf.data();
            size_t room = buf.size();
            const size_t r = ::iconv(cd_, &src, &left, &dst, &room);
            out.append(buf.data(), size_t(dst - buf.data()));
            if (r == size_t(-1)) {
                // Stopped with the buffer full (which its size rules out, but
                // iconv may say so): go on with a fresh one. Anything else is
                // a sequence the source code page does not have.
                if (room < 8 && dst != buf.data()) continue;
                return false;
            }
            if (r > 0) return false;  // irreversible conversions: a character was replaced
        }
        return true;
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

bool isLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Single bytes that code page 932 keeps but iconv's CP932 table leaves out;
// Windows maps them to these characters.
std::optional<char32_t> extraSingleByte(uint8_t b) {
    switch (b) {
    case 0x80: return U'\u0080';
    case 0xA0: return U'\uF8F0';
    case 0xFD: return U'\uF8F1';
    case 0xFE: return U'\uF8F2';
    case 0xFF: return U'\uF8F3';
    default: return std::nullopt;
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

bool appendDecoded(std::string_view run, std::u32string& out) {
    if (run.empty()) return true;
    std::string raw;
    if (!decoder().run(run.data(), run.size(), raw)) return false;
    const size_t n = raw.size() / 4;
    const size_t at = out.size();
    out.resize(at + n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c;
        std::memcpy(&c, raw.data() + 4 * i, 4);
        out[at + i] = c;
    }
    return true;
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
    size_t runStart = 0, i = 0;
    while (i < bytes.size()) {
        const uint8_t b = uint8_t(bytes[i]);
        if (isLeadByte(b)) {
            if (i + 1 >= bytes.size()) return std::nullopt;  // lead byte without its trail
            i += 2;
            continue;
        }
        if (auto extra = extraSingleByte(b)) {
            if (!appendDecoded(bytes.substr(runStart, i - runStart), out)) return std::nullopt;
            out.push_back(*extra);
            runStart = ++i;
            continue;
        }
        ++i;
    }
    if (!appendDecoded(bytes.substr(runStart), out)) return std::nullopt;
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
