// The generated game folder: every picture, tune and sound the game reads is
// there and decodes the way the game decodes it, the director's portrait and
// mask fit each other exactly, and the glyph table covers every character
// the texts draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "asset_list.h"
#include "backends/desktop/sdl_picture.h"
#include "formats/sjis.h"
#include "formats/smf.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/drawn_chars.h"

namespace {

// Checks the files of the built game folder, mostly by walking ag::kAssets and picking one kind of
// asset per test. Paths go through gameFile, readBytes loads a file whole, and picture decodes one
// with SdlPictureDecoder, so a picture test goes from relative name to bytes to pixels. The tests
// share no changing state and can run in any order, but the game folder has to be built first. The
// last test needs no game files: it runs the character collector on a literal string.
std::string gameFile(const std::string& rel) { return vmtest::builtGameDir() + "/" + rel; }

// Gives nullopt only when the file cannot be opened; an empty file comes back as empty bytes.
// Binary mode keeps CR LF pairs intact for the glyph table test.
std::optional<vm::Bytes> readBytes(const std::string& rel) {
    std::ifstream in(gameFile(rel), std::ios::binary);
    if (!in) return std::nullopt;
    return vm::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A decoding failure is recorded here with the decoder's reason, but a missing file returns
// nullopt without a word, so callers must still assert on the result.
std::optional<vm::Image> picture(const std::string& rel) {
    auto bytes = readBytes(rel);
    if (!bytes) return std::nullopt;
    vm::SdlPictureDecoder dec;
    std::string why;
    auto img = dec.decode(*bytes, &why);
    EXPECT_TRUE(img) << rel << ": " << why;
    return img;
}

// The size test comes first so that memcmp never reads past a short file.
bool isPng(const vm::Bytes& b) { return b.size() > 8 && std::memcmp(b.data(), "\x89PNG", 4) == 0; }

}  // namespace

TEST(Assets, EveryPictureDecodesByContentAtItsSize) {
    for (const ag::Asset& a : ag::kAssets) {
        if (a.kind != ag::AssetKind::Picture) continue;
        const std::string path(a.path);
        SCOPED_TRACE(path);
        auto bytes = readBytes(path);
        ASSERT_TRUE(bytes) << "missing " << gameFile(path);
        // the interface pictures are shown pixel for pixel: no lossy format
        if (path.rfind("charact/", 0) == 0 || path.ends_with(".dsg")) {
            EXPECT_TRUE(isPng(*bytes));
        }
        auto img = picture(path);
        ASSERT_TRUE(img);
        // A width of 0 in the asset list means that no size is demanded, and the height is then
        // not compared either.
        if (a.width) {
            EXPECT_EQ(img->width, a.width);
            EXPECT_EQ(img->height, a.height);
        }
        // not a blank: a picture has some variety of colour
        std::set<uint32_t> colours;
        // Sampling stops at 16 colours, since two are enough to pass. The step of 97 makes the
        // samples drift across the columns: on a picture 640 wide, index 679 is column 39 of the
        // second row.
        for (size_t k = 0; k < img->pixels.size() && colours.size() < 16; k += 97) colours.insert(img->pixels[k]);
        EXPECT_GE(colours.size(), 2u);
    }
}

TEST(Assets, BonusPicturesArePngPortraits) {
    for (const ag::Asset& a : ag::kAssets) {
        if (a.kind != ag::AssetKind::Bonus) continue;
        const std::string rel(a.path);
        SCOPED_TRACE(rel);
        auto bytes = readBytes(rel);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(isPng(*bytes)) << "copied out as .png, so it must be one";
        auto img = picture(rel);
        ASSERT_TRUE(img);
        EXPECT_GT(img->height, img->width);
    }
}

// White in the mask is background and black is the figure. XOR with a black portrait pixel leaves
// the background as it was, so the portrait must be exactly 0 under white, and must not be 0
// inside the figure.
TEST(Assets, PortraitIsBlackExactlyWhereItsMaskIsWhite) {
    auto por = picture("charact/Gabe_1.dsg");
    auto mask = picture("charact/Gabe_1m.dsg");
    ASSERT_TRUE(por && mask);
    ASSERT_EQ(por->width, mask->width);
    ASSERT_EQ(por->height, mask->height);
    // The box starts inside out so that the first figure pixel sets all four sides. If there is
    // none, x1 stays -1, which the assertion after the loop catches.
    int x0 = por->width, x1 = -1, y0 = por->height, y1 = -1;
    size_t wrong = 0, blackInside = 0;
    for (int y = 0; y < mask->height; ++y)
        for (int x = 0; x < mask->width; ++x) {
            size_t i = size_t(y) * mask->width + x;
            uint32_t m = mask->pixels[i], p = por->pixels[i];
            // One grey pixel ends the test, so a mask with smoothed edges fails here.
            ASSERT_TRUE(m == 0 || m == 0xFFFFFF) << "mask pixel " << std::hex << m << " at " << std::dec << x << "," << y;
            if (m == 0xFFFFFF && p != 0) ++wrong;  // would show as background XOR portrait
            if (m == 0) {
                if (p == 0) ++blackInside;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    EXPECT_EQ(wrong, 0u) << "portrait pixels outside the figure are not black";
    EXPECT_EQ(blackInside, 0u) << "pure black inside the figure leaves holes";
    ASSERT_GE(x1, 0) << "the mask has no figure";
    EXPECT_EQ(y1, mask->height - 1) << "the figure stands on the bottom edge";
    // Both ends are inclusive, hence the + 1: in a mask 500 high, a figure from row 50 to row 499
    // is 450 rows and just passes.
    EXPECT_GE(y1 - y0 + 1, 450);
    EXPECT_LE(mask->height, 520);
    EXPECT_GE(mask->width, 300);
    EXPECT_LE(mask->width, 400);
    EXPECT_GE(x1 - x0 + 1, 150) << "a figure, not a stick";
}

TEST(Assets, TunesAreStandardMidiFilesOfTheirLength) {
    for (const ag::Asset& a : ag::kAssets) {
        if (a.kind != ag::AssetKind::Tune && a.kind != ag::AssetKind::Ending) continue;
        const bool ending = a.kind == ag::AssetKind::Ending;
        const double minSeconds = ending ? 6 : 40, maxSeconds = ending ? 15 : 120;
        const std::string rel(a.path);
        SCOPED_TRACE(rel);
        auto bytes = readBytes(rel);
        ASSERT_TRUE(bytes);
        auto summary = vm::smfSummary(*bytes);
        ASSERT_TRUE(summary) << "not a well-formed Standard MIDI file";
        EXPECT_GE(summary->tracks, 3) << "melody, bass and accompaniment";
        EXPECT_GE(summary->seconds, minSeconds);
        EXPECT_LE(summary->seconds, maxSeconds);
        // a looping tune ends on a bar line of its 480-tick beats, where it restarts
        EXPECT_EQ(summary->lastTick % 480, 0u);
    }
}

TEST(Assets, WaveSoundsAreAudible16BitPcm) {
    // How long each sound of the asset list is, in seconds.
    const std::map<std::string, std::pair<double, double>> lengths = {
        {"se/Decision.wav", {0.1, 1}},  {"se/select.wav", {0.03, 0.5}}, {"se/Buzzer.wav", {0.1, 1}},
        {"se/footsteps.wav", {1.2, 2.5}}, {"se/unlock.wav", {0.2, 1.5}}, {"se/surprise.wav", {0.3, 2}},
        {"se/failrue.wav", {0.5, 3}},  {"se/prison.wav", {1.5, 3}},    {"se/lock.wav", {0.2, 1.5}},
        {"se/scare1.wav", {0.5, 3}},   {"se/scare2.wav", {0.5, 3}},    {"se/scare3.wav", {0.5, 3}},
        {"se/Title.wav", {2.5, 4}},
    };
    std::set<std::string> sounds;
    for (const ag::Asset& a : ag::kAssets) {
        if (a.kind != ag::AssetKind::Sound) continue;
        const std::string rel(a.path);
        SCOPED_TRACE(rel);
        sounds.insert(rel);
        const auto length = lengths.find(rel);
        // A listed sound without a length fails here, and the loop after this one catches a length
        // without a listed sound, so both lists must change together.
        ASSERT_NE(length, lengths.end()) << "no length for it here";
        const auto [minSeconds, maxSeconds] = length->second;
        auto b = readBytes(rel);
        ASSERT_TRUE(b);
        // The fixed offsets below need a 44-byte header: a 16-byte fmt chunk, then the data chunk
        // at 36. A file with another chunk between them fails the "data" comparison.
        ASSERT_GE(b->size(), 44u);
        // WAV numbers are little-endian: the bytes 44 AC 00 00 (hex) read through u32 as 44100.
        auto u16 = [&](size_t at) { return uint32_t((*b)[at]) | uint32_t((*b)[at + 1]) << 8; };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        ASSERT_EQ(std::memcmp(b->data(), "RIFF", 4), 0);
        ASSERT_EQ(std::memcmp(b->data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(u16(20), 1u) << "PCM";
        EXPECT_EQ(u16(34), 16u) << "16-bit";
        uint32_t channels = u16(22), rate = u32(24);
        ASSERT_EQ(std::memcmp(b->data() + 36, "data", 4), 0);
        uint32_t bytes = u32(40);
        // Keeps the sample loop within the file when the header claims more data than there is.
        ASSERT_LE(size_t(44) + bytes, b->size());
        // Two bytes a sample: 176400 bytes of stereo at 44100 Hz last one second.
        double seconds = double(bytes) / (2.0 * channels * rate);
        EXPECT_GE(seconds, minSeconds);
        EXPECT_LE(seconds, maxSeconds);
        double sum = 0;
        int peak = 0;
        for (size_t i = 44; i + 1 < 44 + bytes; i += 2) {
            // The cast restores the sign (0xFFFF becomes -1), and the wider int lets abs(-32768)
            // be 32768, which counts as clipping too.
            int v = int16_t(u16(i));
            sum += double(v) * v;
            peak = std::max(peak, std::abs(v));
        }
        // The mean is over the samples of all channels together. With no data it is 0/0, a NaN,
        // which fails the comparison below.
        double rms = std::sqrt(sum / (bytes / 2)) / 32768.0;
        EXPECT_GT(rms, 0.01) << "silent";
        EXPECT_LT(peak, 32767) << "clipping";
    }
    for (const auto& [rel, length] : lengths) EXPECT_TRUE(sounds.count(rel)) << rel << " is not in the asset list";
    EXPECT_TRUE(std::filesystem::is_directory(gameFile("voice")));
    EXPECT_TRUE(std::filesystem::is_empty(gameFile("voice")));
}

TEST(Assets, GlyphTableCoversEveryDrawnCharacterWithAGlyph) {
    auto bytes = readBytes("font/word_t");
    ASSERT_TRUE(bytes);
    vm::SjisTextReader in(std::string(bytes->begin(), bytes->end()));
    auto header = in.line();
    ASSERT_TRUE(header);
    std::string h(header->begin(), header->end());
    size_t comma = h.find(',');
    ASSERT_NE(comma, std::string::npos);
    int rows = std::stoi(h.substr(0, comma)), cols = std::stoi(h.substr(comma + 1));
    ASSERT_GT(rows, 0);
    ASSERT_GT(cols, 0);
    EXPECT_LE(rows * cols, 5001);
    EXPECT_NE(std::string(bytes->begin(), bytes->end()).find("\r\n"), std::string::npos) << "CR LF line ends";
    std::map<char32_t, int> where;
    for (int r = 0; r < rows; ++r) {
        auto line = in.line();
        ASSERT_TRUE(line) << "row " << r << ": " << in.error();
        ASSERT_LE(int(line->size()), cols);
        // emplace keeps the first cell of a repeated character. Cells are numbered by the full
        // width even after a short row: with 100 columns, row 2, position 5 is cell 205.
        for (size_t c = 0; c < line->size(); ++c) where.emplace((*line)[c], r * cols + int(c));
    }
    auto font = picture("font/font");
    ASSERT_TRUE(font);
    // The sheet may be larger than the grid but not smaller, or the pixel reads below would leave
    // it.
    EXPECT_GE(font->width, cols * 32);
    EXPECT_GE(font->height, rows * 32);

    const std::string src = VALMERIO_SOURCE_DIR;
    std::set<char32_t> drawn = drawn::drawnCharacters(
        {src + "/data/scenario.tsv", src + "/data/credits.tsv", src + "/tools/assetgen/ui_strings.txt"});
    ASSERT_FALSE(drawn.empty());
    // the interface strings themselves, whatever the data files hold
    for (char32_t c : std::u32string(U"167MHz～500MHz1．5GHzゲームの前の設定を行います。↑↓ザルディオフォント近日公開！＠"))
        EXPECT_TRUE(drawn.count(c)) << "U+" << std::hex << unsigned(c) << " not among the drawn characters";
    EXPECT_FALSE(drawn.count(U'Ｃ')) << "a colour code taken for a character";
    EXPECT_FALSE(drawn.count(U'#'));
    for (char32_t c : drawn) {
        auto it = where.find(c);
        ASSERT_NE(it, where.end()) << "U+" << std::hex << unsigned(c) << " missing from the glyph table";
        // Turns the cell number back into pixels: cell 205 of 100 columns starts at x 160, y 64.
        int cx = (it->second % cols) * 32, cy = (it->second / cols) * 32;
        int lit = 0;
        // Only the lowest byte of a pixel, its blue, is looked at, and at least 4 of the cell's
        // 1024 pixels must be above 128.
        for (int y = cy; y < cy + 32; ++y)
            for (int x = cx; x < cx + 32; ++x) lit += (font->pixels[size_t(y) * font->width + x] & 0xFF) > 128;
        EXPECT_GT(lit, 3) << "U+" << std::hex << unsigned(c) << " has an empty cell";
    }
}

TEST(Assets, DrawnCharactersLeaveTheMarkupCodesOut) {
    std::set<char32_t> got;
    // The full-width codes go together with their digits (Ｃ5, Ｓ0009, ｖ1234), as do Ｑ, ｑ, #, * and
    // both kinds of space. The plain C after Ｃ7 is text and stays.
    drawn::addDrawn(U"Ｃ5ABＣ7C#Ｓ0009ね　Ｑｑ ＠*ｃ2ｖ1234x", got);
    EXPECT_EQ(got, (std::set<char32_t>{U'A', U'B', U'C', U'ね', U'＠', U'x'}));
}
