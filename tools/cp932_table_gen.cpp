// Writes formats/cp932_table.cpp, the game's own code page 932 table, from
// the C library's iconv "CP932" converter on this machine (glibc's), so
// that the game decodes and encodes Shift-JIS the same way everywhere,
// also where the C library has no such converter.
//
// usage: cp932_table_gen OUT.cpp
//
// The table covers what the converter does; the bytes the game maps itself
// beside it (0x80, 0xA0, 0xFD..0xFF, see formats/sjis.cpp) stay in code.
// The generator refuses to write a table when the converter does something
// the table's layout cannot hold (a character outside the 16-bit range, a
// double-byte character under a byte that is no lead byte, ...).
#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/cp932_table.h"

namespace {

constexpr const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "cp932_table_gen: " << why << "\n";
    std::exit(1);
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) fail(std::string("iconv has no converter from ") + from + " to " + to);
    }
    ~Converter() { ::iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole of `in` converted, or nullopt on any error or replacement.
    std::optional<std::string> run(const std::string& in) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        std::string out(in.size() * 4 + 16, '\0');
        char* dst = out.data();
        size_t room = out.size();
        const size_t r = ::iconv(cd_, &src, &left, &dst, &room);
        if (r != 0 || left != 0) return std::nullopt;
        out.resize(size_t(dst - out.data()));
        return out;
    }

private:
    iconv_t cd_;
};

Converter& decoder() {
    static Converter c(kUtf32, "CP932");
    return c;
}
Converter& encoder() {
    static Converter c("CP932", kUtf32);
    return c;
}

// The one character `bytes` decode to, or nullopt.
std::optional<char32_t> decodeOne(const std::string& bytes) {
    const auto out = decoder().run(bytes);
    if (!out) return std::nullopt;
    if (out->size() != 4) fail("a code decodes to " + std::to_string(out->size() / 4) + " characters");
    char32_t c;
    std::memcpy(&c, out->data(), 4);
    return c;
}

std::optional<std::string> encodeOne(char32_t c) {
    std::string in(4, '\0');
    std::memcpy(in.data(), &c, 4);
    return encoder().run(in);
}

bool isLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string hex4(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vm::cp932;
    if (argc != 2) fail("usage: cp932_table_gen OUT.cpp");

    // Single bytes: ASCII to itself (the game decodes it in code), the
    // half-width katakana into the table, nothing else.
    char16_t single[kSingleCount] = {};
    for (int b = 0; b < 0x100; ++b) {
        const auto c = decodeOne(std::string(1, char(b)));
        if (b < 0x80) {
            if (c != char32_t(b)) fail("ASCII byte " + hex4(unsigned(b)) + " does not decode to itself");
        } else if (b >= kSingleFirst && b < kSingleFirst + kSingleCount) {
            if (!c || *c > 0xFFFF) fail("single byte " + hex4(unsigned(b)) + " has no 16-bit character");
            single[b - kSingleFirst] = char16_t(*c);
        } else if (c) {
            fail("single byte " + hex4(unsigned(b)) + " decodes, the table has no place for it");
        }
    }

    // Double bytes: every lead byte's row of trail bytes.
    std::vector<std::vector<char16_t>> rows;
    uint8_t rowOfLead[256];
    std::fill(std::begin(rowOfLead), std::end(rowOfLead), kNoRow);
    size_t pairs = 0;
    for (int lead = 0x80; lead < 0x100; ++lead) {
        std::vector<char16_t> row(kTrailCount, 0);
        bool any = false;
        // Under a katakana byte, two bytes are two single bytes.
        if (lead >= kSingleFirst && lead < kSingleFirst + kSingleCount) continue;
        for (int trail = 0; trail < 0x100; ++trail) {
            const std::string pair{char(lead), char(trail)};
            if (!isLead(lead)) {
                if (decoder().run(pair)) fail("double byte under non-lead byte " + hex4(unsigned(lead)));
                continue;
            }
            const auto c = decodeOne(pair);
            if (!c) continue;
            if (trail < kTrailFirst || trail >= kTrailFirst + kTrailCount)
                fail("trail byte " + hex4(unsigned(trail)) + " outside the table's rows");
            if (*c == 0 || *c > 0xFFFF) fail("double byte decodes outside 1..0xFFFF");
            row[size_t(trail - kTrailFirst)] = char16_t(*c);
            any = true;
            ++pairs;
        }
        if (!any) continue;
        rowOfLead[lead] = uint8_t(rows.size());
        rows.push_back(row);
    }

    // Encoding: the first code in byte order, single bytes before double
    // bytes, as the game derives it; the converter's differences are listed.
    std::map<char32_t, uint16_t> derived;
    for (int i = 0; i < kSingleCount; ++i) derived.emplace(single[i], uint16_t(kSingleFirst + i));
    for (int lead = 0; lead < 0x100; ++lead) {
        if (rowOfLead[lead] == kNoRow) continue;
        for (int t = 0; t < kTrailCount; ++t) {
            const char16_t c = rows[rowOfLead[lead]][size_t(t)];
            if (c) derived.emplace(c, uint16_t(lead << 8 | (kTrailFirst + t)));
        }
    }
    std::vector<std::pair<char16_t, uint16_t>> exceptions;
    std::vector<char32_t> dropped;  // characters that take no bytes at all
    for (char32_t c = 0; c < 0x110000; ++c) {
        const auto bytes = encodeOne(c);
        uint16_t code = 0;
        if (bytes) {
            if (bytes->size() == 1)
                code = uint8_t((*bytes)[0]);
            else if (bytes->size() == 2)
                code = uint16_t(uint8_t((*bytes)[0]) << 8 | uint8_t((*bytes)[1]));
            else if (bytes->empty())
                dropped.push_back(c);
            else
                fail("character " + hex4(unsigned(c)) + " encodes to " + std::to_string(bytes->size()) + " bytes");
            if (bytes->empty()) continue;
        }
        if (c < 0x80) {
            if (code != c) fail("ASCII character " + hex4(unsigned(c)) + " does not encode to itself");
            continue;
        }
        const auto it = derived.find(c);
        const uint16_t expected = it == derived.end() ? 0 : it->second;
        if (code == expected) continue;
        if (c > 0xFFFF) fail("character " + std::to_string(unsigned(c)) + " outside 16 bits encodes");
        exceptions.emplace_back(char16_t(c), code);
    }

    if (dropped.empty() || dropped.back() - dropped.front() + 1 != dropped.size())
        fail("the characters encoded to no bytes are not one range");

    std::ostringstream out;
    out << "// Generated by tools/cp932_table_gen.cpp from the C library's iconv \"CP932\"\n"
           "// converter; rebuild with `cmake --build build --target cp932_table`.\n"
           "// Do not edit by hand.\n"
           "#include \"formats/cp932_table.h\"\n\n"
           "namespace vm::cp932 {\n\n";
    out << "const char16_t kSingle[kSingleCount] = {";
    for (int i = 0; i < kSingleCount; ++i) out << (i % 12 ? " " : "\n    ") << hex4(single[i]) << ",";
    out << "\n};\n\n";
    out << "const uint8_t kRowOfLead[256] = {";
    for (int b = 0; b < 0x100; ++b) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%u", unsigned(rowOfLead[b]));
        out << (b % 16 ? " " : "\n    ") << buf << ",";
    }
    out << "\n};\n\n";
    out << "const char16_t kRows[][kTrailCount] = {\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        int lead = 0;
        while (rowOfLead[lead] != r) ++lead;
        char leadHex[8];
        std::snprintf(leadHex, sizeof leadHex, "0x%02X", unsigned(lead));
        out << "    {  // lead byte " << leadHex;
        for (int t = 0; t < kTrailCount; ++t) out << (t % 12 ? " " : "\n        ") << hex4(rows[r][size_t(t)]) << ",";
        out << "\n    },\n";
    }
    out << "};\n\n";
    out << "const EncodeException kEncodeExceptions[] = {";
    for (size_t i = 0; i < exceptions.size(); ++i)
        out << (i % 6 ? " " : "\n    ") << "{" << hex4(exceptions[i].first) << ", " << hex4(exceptions[i].second) << "},";
    out << "\n};\nconst size_t kEncodeExceptionCount = " << exceptions.size() << ";\n\n";
    char range[64];
    std::snprintf(range, sizeof range, "0x%X, kDroppedLast = 0x%X", unsigned(dropped.front()), unsigned(dropped.back()));
    out << "const char32_t kDroppedFirst = " << range << ";\n\n}  // namespace vm::cp932\n";

    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    if (!file.flush()) fail(std::string("cannot write ") + argv[1]);
    std::cout << "cp932_table_gen: " << pairs << " double-byte codes in " << rows.size() << " rows, "
              << exceptions.size() << " encoding exceptions\n";
    return 0;
}
