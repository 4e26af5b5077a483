// The packs the site serves the game folder in. Damaged packs are the
// seeds of fuzz_pack, with what both readers say of each in
// tests/fuzz/pack_reasons.txt (the fuzz replay and the page's test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/pack.h"

using namespace vm;

namespace {

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Shifts instead of copying memory, so the bytes come lowest first on any host: le32(4) is 04 00
// 00 00.
std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

// Name and data each follow their own length, with no terminator or padding. Lengths count bytes,
// not characters: "graphic/背景.dsj" is 8 + 6 + 4 = 18.
std::string entry(std::string_view path, std::string_view data) {
    return le32(uint32_t(path.size())) + std::string(path) + le32(uint32_t(data.size())) + std::string(data);
}

}  // namespace

TEST(Pack, FilesComeBackInTheirOrderByteForByte) {
    // The title holds zero bytes, so its length of 8 is given; a plain literal would end after
    // "MThd". The packed files only view these strings, which must outlive them.
    const std::string title("MThd\0\0\0\x06", 8), select = "RIFF....WAVE", empty, japanese = "\xFF\xD8\xFF";
    const std::vector<PackedFile> files = {
        {"midi/title.dsm", bytesOf(title)},
        {"se/select.wav", bytesOf(select)},
        {"voice/nothing", bytesOf(empty)},
        {"graphic/背景.dsj", bytesOf(japanese)},
    };
    std::string why;
    const auto pack = writePack(files, &why);
    ASSERT_TRUE(pack) << why;
    // The expected bytes are put together here without the writer, so a mistake that writer and
    // reader share would still show.
    std::string want = "VMPK" + le32(4);
    for (const PackedFile& f : files)
        want += entry(f.path, std::string_view(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size()));
    EXPECT_EQ(*pack, want);

    const PackRead r = readPack(bytesOf(*pack));
    ASSERT_TRUE(r.ok()) << r.why;
    ASSERT_EQ(r.files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(r.files[i].path, files[i].path);
        // With both ends given, std::equal compares the lengths too, which matters for the file
        // without bytes.
        EXPECT_TRUE(std::equal(r.files[i].bytes.begin(), r.files[i].bytes.end(), files[i].bytes.begin(),
                               files[i].bytes.end()))
            << files[i].path;
    }

    const auto none = writePack({});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, "VMPK" + le32(0));
    EXPECT_TRUE(readPack(bytesOf(*none)).ok());
}

TEST(Pack, TheWriterRefusesANameTheReaderWould) {
    const std::string data = "abc";
    // The bad name comes second, behind a good one, which shows that the message counts files from
    // 1. In the second name 0x82 is a UTF-8 continuation byte with no lead byte before it.
    for (const auto& [path, why] : {std::pair{"", "file 2 has no name"},
                                    std::pair{"graphic/\x82\xA0.dsj", "the name of file 2 is not UTF-8"}}) {
        const std::vector<PackedFile> files = {{"se/select.wav", bytesOf(data)}, {path, bytesOf(data)}};
        std::string got;
        EXPECT_FALSE(writePack(files, &got));
        EXPECT_EQ(got, why);
    }
}
