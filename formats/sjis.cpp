#include "formats/sjis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

#include "formats/cp932_table.h"
#include "formats/utf8.h"

namespace vm {

namespace {

// What a byte is to the decoder: one table lookup a byte keeps the pass
// short. ASCII decodes to itself in code page 932; the bytes that are
// neither lead bytes nor extra are the half-width katakana 0xA1..0xDF.
enum ByteClass : uint8_t { kAscii, kLead, kKana, kExtra };
constexpr std::array<ByteClass, 256> kByteClass = [] {
    std::array<ByteClass, 256> t{};
    for (int b = 0x80; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const bool extra = b == 0x80 || b == 0xA0 || b >= 0xFD;
        t[size_t(b)] = lead ? kLead : extra ? kExtra : kKana;
    }
    return t;
}();

// Single bytes that code page 932 keeps but the C library's CP932 table
// (which our table copies) leaves out; Windows maps them to these characters.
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

// A double-byte character, or 0 when the pair stands for none.
char32_t doubleByte(uint8_t lead, uint8_t trail) {
    const uint8_t row = cp932::kRowOfLead[lead];
    if (row == cp932::kNoRow || trail < cp932::kTrailFirst || trail >= cp932::kTrailFirst + cp932::kTrailCount) return 0;
    return cp932::kRows[row][trail - cp932::kTrailFirst];
}

// Every 16-bit character's code: 0 for none, below 0x100 one byte. Built
// once from the decoding table: the first code of a character in byte
// order, then the listed exceptions.
const std::array<uint16_t, 0x10000>& encodingTable() {
    static const auto table = [] {
        auto t = std::make_unique<std::array<uint16_t, 0x10000>>();
        t->fill(0);
        for (int i = 0; i < cp932::kSingleCount; ++i) (*t)[cp932::kSingle[i]] = uint16_t(cp932::kSingleFirst + i);
        for (int lead = 0x80; lead < 0x100; ++lead) {
            const uint8_t row = cp932::kRowOfLead[lead];
            if (row == cp932::kNoRow) continue;
            for (int i = 0; i < cp932::kTrailCount; ++i)
                if (const char16_t c = cp932::kRows[row][i]; c && (*t)[c] == 0)
                    (*t)[c] = uint16_t(lead << 8 | (cp932::kTrailFirst + i));
        }
        for (size_t i = 0; i < cp932::kEncodeExceptionCount; ++i)
            (*t)[cp932::kEncodeExceptions[i].ch] = cp932::kEncodeExceptions[i].code;
        return t;
    }();
    return *table;
}

// The double nearest to a plain decimal ("12", "1.5", ".5e-3"): the
// stream reads it under the classic locale, whatever the program's locale
// says a decimal point is, and both C++ libraries round it correctly. Too
// large is infinite, too small is 0 (or the nearest denormal).
double decimalValue(const std::string& digits) {
    std::istringstream in(digits);
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v;
    // Out of range: one library stores the largest double, another
    // infinity; below the smallest denormal both store 0 (one of them
    // failing, the other not).
    if (std::isinf(v) || (in.fail() && std::fabs(v) >= 1.0)) return HUGE_VAL;
    return v;
}

bool isBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n'; }
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

std::optional<std::u32string> sjisDecode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        switch (kByteClass[b]) {
        case kAscii: out.push_back(char32_t(b)); break;
        case kExtra: out.push_back(extraSingleByte(b)); break;
        case kKana: out.push_back(cp932::kSingle[b - cp932::kSingleFirst]); break;
        case kLead: {
            // A lead byte takes its trail byte, whatever it is.
            if (i + 1 >= n) return std::nullopt;  // lead byte without its trail
            const char32_t c = doubleByte(b, uint8_t(bytes[++i]));
            if (!c) return std::nullopt;
            out.push_back(c);
            break;
        }
        }
    }
    return out;
}

std::optional<std::string> sjisEncode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (auto extra = extraSingleChar(c)) {
            out.push_back(char(*extra));
        } else if (c <= 0xFFFF) {
            const uint16_t code = encodingTable()[c];
            if (code == 0) return std::nullopt;
            if (code >= 0x100) out.push_back(char(code >> 8));
            out.push_back(char(code & 0xFF));
        } else if (c < cp932::kDroppedFirst || c > cp932::kDroppedLast) {
            return std::nullopt;
        }
    }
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
    std::string digits;  // digits, '.', exponent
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
    return negative ? -decimalValue(digits) : decimalValue(digits);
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
