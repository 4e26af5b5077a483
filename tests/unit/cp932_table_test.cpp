// The game's own code page 932 table against the C library's iconv "CP932"
// converter it was generated from: every one- and two-byte sequence
// decodes the same, every character encodes the same, and the few bytes
// the game maps itself beside the converter (0x80, 0xA0, 0xFD..0xFF) keep
// their characters. Where the C library has no such converter (not glibc,
// or no gconv modules installed) there is nothing to compare with.
#include <gtest/gtest.h>
#include <iconv.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "formats/sjis.h"

namespace {

constexpr const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) ::iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // All of `in` converted, or nullopt on an invalid or incomplete
    // sequence, a character without a code, or a replacement.
    std::optional<std::string> run(const char* in, size_t len) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(len * 4 + 16, '\0');
        char* src = const_cast<char*>(in);
        char* dst = out.data();
        size_t left = len, room = out.size();
        if (::iconv(cd_, &src, &left, &dst, &room) != 0 || left != 0) return std::nullopt;
        out.resize(size_t(dst - out.data()));
        return out;
    }

private:
    iconv_t cd_;
};

// What the game did before it had its own table: ASCII and the extra
// single bytes in code, everything else through iconv.
class Reference {
public:
    bool ok() const { return decoder_.ok() && encoder_.ok(); }

    std::optional<std::u32string> decode(const std::string& bytes) {
        std::u32string out;
        std::string run;  // bytes for iconv
        auto flush = [&] {
            if (run.empty()) return true;
            const auto text = decoder_.run(run.data(), run.size());
            if (!text) return false;
            out.append(reinterpret_cast<const char32_t*>(text->data()), text->size() / 4);
            run.clear();
            return true;
        };
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t b = uint8_t(bytes[i]);
            if (b < 0x80 || b == 0x80 || b == 0xA0 || b >= 0xFD) {
                if (!flush()) return std::nullopt;
                out.push_back(extraChar(b));
                continue;
            }
            run.push_back(char(b));
            if ((b <= 0x9F || b >= 0xE0)) {  // a lead byte takes its trail byte
                if (i + 1 >= bytes.size()) return std::nullopt;
                run.push_back(bytes[++i]);
            }
        }
        if (!flush()) return std::nullopt;
        return out;
    }

    std::optional<std::string> encode(char32_t c) {
        for (int b : {0x80, 0xA0, 0xFD, 0xFE, 0xFF})
            if (c == extraChar(uint8_t(b))) return std::string(1, char(b));
        return encoder_.run(reinterpret_cast<const char*>(&c), 4);
    }

private:
    static char32_t extraChar(uint8_t b) {
        switch (b) {
        case 0x80: return U'\u0080';
        case 0xA0: return U'\uF8F0';
        case 0xFD: return U'\uF8F1';
        case 0xFE: return U'\uF8F2';
        case 0xFF: return U'\uF8F3';
        default: return b;
        }
    }
    Iconv decoder_{kUtf32, "CP932"};
    Iconv encoder_{"CP932", kUtf32};
};

#define NEED_ICONV_CP932(ref) \
    if (!(ref).ok()) GTEST_SKIP() << "the C library has no iconv CP932 converter to compare the table with"

std::string hexOf(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

TEST(Cp932Table, EveryOneAndTwoByteSequenceDecodesAsIconvDoes) {
    Reference ref;
    NEED_ICONV_CP932(ref);
    int differences = 0, decoded = 0;
    std::string valid;  // every valid sequence, for one long run below
    auto check = [&](const std::string& bytes) {
        const auto want = ref.decode(bytes);
        const auto got = vm::sjisDecode(bytes);
        if (want != got && ++differences <= 10) ADD_FAILURE() << "bytes " << hexOf(bytes);
        if (want) {
            ++decoded;
            valid += bytes;
        }
    };
    for (int a = 0; a < 0x100; ++a) {
        check(std::string(1, char(a)));
        for (int b = 0; b < 0x100; ++b) check(std::string{char(a), char(b)});
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(decoded, 9000);  // the table is not empty
    // Many characters in one run decode as the sequences one by one.
    EXPECT_EQ(vm::sjisDecode(valid), ref.decode(valid));
}

TEST(Cp932Table, EveryCharacterEncodesAsIconvDoes) {
    Reference ref;
    NEED_ICONV_CP932(ref);
    int differences = 0, encoded = 0;
    auto check = [&](char32_t c) {
        const auto want = ref.encode(c);
        const auto got = vm::sjisEncode(std::u32string(1, c));
        if (want != got && ++differences <= 10)
            ADD_FAILURE() << "character U+" << std::hex << uint32_t(c) << ": iconv "
                          << (want ? hexOf(*want) : "none") << ", table " << (got ? hexOf(*got) : "none");
        encoded += want.has_value();
    };
    for (char32_t c = 0; c < 0x110000; ++c) check(c);
    for (char32_t c : {char32_t(0x110000), char32_t(0x7FFFFFFF), char32_t(0xFFFFFFFF)}) check(c);
    EXPECT_EQ(differences, 0);
    EXPECT_GT(encoded, 9000);
}

}  // namespace
