// The platform layer as a player and a bug report meet it: game paths on a
// Linux file system, the headless script
// mode of the executable and its failure exit.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "backends/headless/headless.h"
#include "backends/posix/posix_files.h"
#include "backends/desktop/sdl_picture.h"
#include "formats/picture_header.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using vmtest::TempGameDir;

TEST(GamePaths, BackslashesTrailingDotsAndCaseInsensitiveFallback) {
    TempGameDir dir(false);
    dir.write("font/font", "x");
    dir.write("D_System", "x");
    dir.write("graphic/event/Title.DSJ", "x");
    dir.write("midi/exact.dsm", "x");
    dir.write("midi/EXACT.dsm", "y");
    const std::string r = dir.path();
    const std::pair<const char*, std::string> cases[] = {
        {"font\\font.", r + "/font/font"},                          // the trailing dot goes, as on Windows
        {"D_System.", r + "/D_System"},
        {"graphic\\event\\title.dsj", r + "/graphic/event/Title.DSJ"},  // no exact name: case-insensitive match
        {"GRAPHIC\\Event\\title.dsj", r + "/graphic/event/Title.DSJ"},
        {"midi\\exact.dsm", r + "/midi/exact.dsm"},                 // an exact name wins over a case match
        {"midi\\missing.dsm", r + "/midi/missing.dsm"},             // missing: the name as given
        {"fontcfg.txt", r + "/fontcfg.txt"},
    };
    for (const auto& [game, real] : cases) EXPECT_EQ(vm::resolveGamePath(r, game), real) << game;
    vm::PosixFileSystem files(r);
    vm::FileError err = vm::FileError::None;
    EXPECT_FALSE(files.read("midi\\missing.dsm", &err));
    EXPECT_EQ(err, vm::FileError::NotFound);
    EXPECT_TRUE(files.read("Graphic\\Event\\TITLE.dsj", &err));
}

// The size a picture's header declares is what the decoder is held to
// before it allocates; each format is read as its decoder reads it.
TEST(PictureHeaders, SizesAreReadAsTheDecodersReadThem) {
    auto bytes = [](std::initializer_list<int> b) {
        vm::Bytes out;
        for (int v : b) out.push_back(uint8_t(v));
        return out;
    };
    const vm::Bytes bmpInfo = bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                     0x20, 0x03, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0});
    // The old 12-byte core header keeps 16-bit sizes: 65534 x 65535 here,
    // which a 32-bit reading took for 2 x (unknown) and let through to
    // the decoder (found by fuzz_picture).
    const vm::Bytes bmpCore = bytes({'B', 'M', 0x46, 0xB3, 0, 0, 0xFF, 0xF7, 0x32, 0x28, 0, 0, 0, 2, 12, 0, 0, 0,
                                     0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0x20});
    const vm::Bytes png = bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 0x02, 0xE0, 0, 0, 0x02, 0x20, 8, 2, 0, 0, 0});
    const vm::Bytes jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC2, 0, 17, 8, 0x02, 0x20, 0x02, 0xE0, 3});
    struct Case { const char* what; vm::Bytes data; std::optional<std::pair<uint32_t, uint32_t>> size; } cases[] = {
        {"BMP info header, top-down", bmpInfo, std::pair{800u, 2u}},
        {"BMP core header", bmpCore, std::pair{65534u, 65535u}},
        {"BMP cut in its core header", vm::Bytes(bmpCore.begin(), bmpCore.begin() + 20), std::nullopt},
        {"BMP cut in its info header", vm::Bytes(bmpInfo.begin(), bmpInfo.begin() + 24), std::nullopt},
        {"PNG", png, std::pair{736u, 544u}},
        {"PNG cut in its IHDR", vm::Bytes(png.begin(), png.begin() + 20), std::nullopt},
        {"JPEG, progressive frame", jpeg, std::pair{736u, 544u}},
        {"JPEG without a frame", vm::Bytes(jpeg.begin(), jpeg.begin() + 8), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = vm::declaredPictureSize(c.data);
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.size->first);
            EXPECT_EQ(size->height, c.size->second);
        }
        // None of them is a whole picture: each is refused, and says why.
        std::string why;
        EXPECT_FALSE(vm::SdlPictureDecoder().decode(c.data, &why));
        EXPECT_FALSE(why.empty());
    }
    std::string why;
    vm::SdlPictureDecoder().decode(bmpCore, &why);
    EXPECT_EQ(why, "picture too large (65534 x 65535)");
}

// libpng is never left to read past the end of a PNG: its source does not
// say when the bytes run out, and a chunk running past the end had it
// inflate stale buffers for minutes (found by fuzz_picture).
TEST(PictureHeaders, APngEndingInsideAChunkIsRefused) {
    TempGameDir dir(false);
    dir.writePicture("p.png", 4, 3, 0x336699);
    const std::string whole = dir.read("p.png");
    const size_t idat = whole.find("IDAT") - 4, iend = whole.find("IEND") - 4;
    std::string longIdat = whole;
    longIdat[idat] = '\x01';  // its length grows by 16 MiB
    struct Case { const char* what; std::string bytes; bool decodes; } cases[] = {
        {"whole", whole, true},
        {"with bytes after its end chunk", whole + "trailing", true},
        {"an IDAT longer than the file", longIdat, false},
        {"cut inside IDAT", whole.substr(0, idat + 12), false},
        {"cut before its end chunk", whole.substr(0, iend), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const auto img = vm::SdlPictureDecoder().decode(vm::Bytes(c.bytes.begin(), c.bytes.end()), &why);
        EXPECT_EQ(img.has_value(), c.decodes) << why;
        if (!c.decodes) {
            EXPECT_EQ(why, "a damaged PNG (it ends inside a chunk, or before its end chunk)");
        }
    }
}

// Each kind of picture reaches its own reader only. A picture library's
// detection of every format it knows gave both of these to its vector
// reader, which drew them red: the first passed the header checks on its
// first two bytes; the second is a JPEG's start and a comment holding the
// document, then a stray byte, on which the library's JPEG detection gave
// up. The JPEG reader itself finds no quantisation table for the scan.
TEST(PictureHeaders, ADocumentBehindAJpegStartReachesNoOtherReader) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"731\" height=\"544\">"
        "<rect width=\"731\" height=\"544\" fill=\"#ff0000\"/></svg>";
    const std::string frameScanEnd =
        std::string("\xFF\xC0\x00\x11\x08\x02\x20\x02\xDB\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 19) +
        std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\xFF\xD9", 16);
    std::string comment = "\xFF\xFE\x01\x01" + svg;  // 257 bytes long: no zero byte before the document
    comment.resize(2 + 257, ' ');
    const struct Case { const char* what; std::string bytes; const char* why; } cases[] = {
        {"right after the start marker", "\xFF\xD8" + svg + frameScanEnd, "not a PNG, JPEG or BMP picture"},
        {"in a comment", "\xFF\xD8" + comment + "x" + frameScanEnd,
         "not a picture this game can read (JPEG loading error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_FALSE(vm::SdlPictureDecoder().decode(vm::Bytes(c.bytes.begin(), c.bytes.end()), &why));
        EXPECT_EQ(why, c.why);
    }
}

// The kept pictures: a file of the same bytes decoded a second time is not
// decoded again; a file that differs by one byte is; a refused file is
// refused every time with its reason; the oldest picture makes room when
// the budget is full.
TEST(KeptPictures, APictureThatComesBackIsDecodedNoMore) {
    struct Counting : vm::PictureDecoder {
        int calls = 0;
        std::optional<vm::Image> decode(const vm::Bytes& data, std::string* why) override {
            ++calls;
            if (data.empty() || data[0] == 'X') {
                if (why) *why = "refused";
                return std::nullopt;
            }
            vm::Image img;  // 256 pixels a byte, each pixel the byte
            img.width = int(data.size()) * 256;
            img.height = 1;
            for (uint8_t b : data) img.pixels.insert(img.pixels.end(), 256, b);
            return img;
        }
    } inner;
    vm::KeptPictureDecoder kept(inner, 3 * 256 * 4);  // room for three one-byte pictures
    const vm::Bytes a{'a'}, a2{'a'}, b{'b'}, c{'c'}, d{'d'}, bad{'X'};
    struct Step { const char* what; const vm::Bytes& bytes; int calls; } steps[] = {
        {"first a: decoded, not kept", a, 1},
        {"a again, another buffer of the same bytes: decoded and kept", a2, 2},
        {"a a third time", a, 2},
        {"b differs", b, 3},
        {"b again: kept", b, 4},
        {"a kept while b came", a, 4},
        {"a refused file", bad, 5},
        {"refused again, not kept", bad, 6},
        {"c", c, 7},
        {"c again fills the budget", c, 8},
        {"d", d, 9},
        {"d again makes room: b goes (used longest ago)", d, 10},
        {"a still kept", a, 10},
        {"b decoded again (seen before: kept again)", b, 11},
        {"b kept", b, 11},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        std::string why;
        const auto img = kept.decode(st.bytes, &why);
        EXPECT_EQ(inner.calls, st.calls);
        if (st.bytes[0] == 'X') {
            EXPECT_FALSE(img);
            EXPECT_EQ(why, "refused");
        } else {
            ASSERT_TRUE(img);
            EXPECT_EQ(img->pixels, std::vector<uint32_t>(256, st.bytes[0]));
        }
        EXPECT_LE(kept.keptBytes(), 3u * 256 * 4);
    }
}

// The decoder's own conversion of the readers' pixels (RGB and BGR bytes,
// palette indexes) gives what SDL's conversion gives, for the game's own
// pictures and for the other kinds a player's file may be.
TEST(PictureDecoder, ItsConversionIsSdlsForEveryKind) {
    TempGameDir dir(false);
    auto surfaceFile = [&](const std::string& name, SDL_Surface* s, bool bmp) {
        const std::string path = dir.file(name);
        EXPECT_EQ(bmp ? SDL_SaveBMP(s, path.c_str()) : IMG_SavePNG(s, path.c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
        return path;
    };
    auto pattern = [](SDL_Surface* s) {
        auto* p = static_cast<uint8_t*>(s->pixels);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->pitch; ++x) p[y * s->pitch + x] = uint8_t(x * 7 + y * 13);
        return s;
    };
    std::vector<std::string> files;
    for (const char* rel : {"graphic/event/author.dsg", "graphic/event/title.dsj", "graphic/background/Office.dsg",
                            "charact/mode.dsg", "font/font"})
        files.push_back(vmtest::builtGameDir() + "/" + rel);
    files.push_back(surfaceFile("rgb.png", pattern(SDL_CreateRGBSurfaceWithFormat(0, 37, 11, 24, SDL_PIXELFORMAT_RGB24)), false));
    files.push_back(surfaceFile("rgba.png", pattern(SDL_CreateRGBSurfaceWithFormat(0, 37, 11, 32, SDL_PIXELFORMAT_RGBA32)), false));
    files.push_back(surfaceFile("bgr.bmp", pattern(SDL_CreateRGBSurfaceWithFormat(0, 37, 11, 24, SDL_PIXELFORMAT_RGB24)), true));
    files.push_back(surfaceFile("argb.bmp", pattern(SDL_CreateRGBSurfaceWithFormat(0, 37, 11, 32, SDL_PIXELFORMAT_ARGB8888)), true));
    {
        SDL_Surface* s = pattern(SDL_CreateRGBSurfaceWithFormat(0, 37, 11, 8, SDL_PIXELFORMAT_INDEX8));
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(255 - i), uint8_t(i * 3), uint8_t(i ^ 0x5a), 255};
        SDL_SetPaletteColors(s->format->palette, colours, 0, 256);
        files.push_back(surfaceFile("palette.png", s, false));
    }
    {
        // A palette with a transparent colour (index 20): a tRNS chunk put
        // into the file after its palette.
        std::string png = vmtest::slurp(files.back());
        const size_t plte = png.find("PLTE") - 4;
        const size_t after = plte + 12 + (size_t(uint8_t(png[plte])) << 24 | size_t(uint8_t(png[plte + 1])) << 16 |
                                          size_t(uint8_t(png[plte + 2])) << 8 | size_t(uint8_t(png[plte + 3])));
        std::string chunk = std::string("\0\0\0\x15tRNS", 8) + std::string(20, '\xff') + std::string(1, '\0');
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 4; i < chunk.size(); ++i) {
            crc ^= uint8_t(chunk[i]);
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        for (int k = 3; k >= 0; --k) chunk.push_back(char(crc >> (8 * k)));
        png.insert(after, chunk);
        dir.write("keyed.png", png);
        files.push_back(dir.file("keyed.png"));
    }
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string bytes = vmtest::slurp(f);
        ASSERT_FALSE(bytes.empty());
        std::string why;
        const auto img = vm::SdlPictureDecoder().decode(vm::Bytes(bytes.begin(), bytes.end()), &why);
        ASSERT_TRUE(img) << why;
        // SDL's conversion as the decoder always made it: a blit, its blending
        // off, onto black (a transparent colour's pixels stay black).
        SDL_Surface* raw = IMG_Load(f.c_str());
        ASSERT_NE(raw, nullptr) << IMG_GetError();
        SDL_SetSurfaceBlendMode(raw, SDL_BLENDMODE_NONE);
        SDL_Surface* ref = SDL_CreateRGBSurfaceWithFormat(0, raw->w, raw->h, 32, SDL_PIXELFORMAT_XRGB8888);
        ASSERT_NE(ref, nullptr);
        ASSERT_EQ(SDL_BlitSurface(raw, nullptr, ref, nullptr), 0);
        if (f.ends_with("keyed.png")) {
            EXPECT_TRUE(SDL_HasColorKey(raw)) << "the transparent colour was not read";
        }
        ASSERT_EQ(img->width, ref->w);
        ASSERT_EQ(img->height, ref->h);
        size_t differ = 0;
        for (int y = 0; y < ref->h; ++y)
            for (int x = 0; x < ref->w; ++x) {
                const uint32_t want = static_cast<const uint32_t*>(ref->pixels)[y * ref->pitch / 4 + x] & 0x00FFFFFFu;
                differ += img->pixels[size_t(y) * size_t(img->width) + size_t(x)] != want;
            }
        EXPECT_EQ(differ, 0u);
        SDL_FreeSurface(ref);
        SDL_FreeSurface(raw);
    }
}

namespace {
int runGame(const std::string& args, std::string* err) {
    TempGameDir scratch(false);
    const std::string errFile = scratch.file("stderr.txt");
    vmtest::Child game({"/bin/sh", "-c", std::string(VALMERIO_EXE) + " " + args}, {{}, "", errFile});
    const auto status = game.waitExit();
    if (err) *err = vmtest::slurp(errFile);
    return status ? *status : -1;
}
}  // namespace

TEST(HeadlessScript, WritesAShotAStateDumpAndATrace) {
    TempGameDir dir;
    dir.writeAllAssets();
    dir.write("run.txt",
              "# first start: the settings screen\n"
              "at 500 shot settings.png   # beside the script\n"
              "at 600 down down   # the second speed class\n"
              "at 700 up down\n"
              "at 800 state state.json\n"
              "at 900 quit\n");
    std::string err;
    ASSERT_EQ(runGame("--headless --script " + dir.file("run.txt") + " --game-dir " + dir.path() + " --trace " +
                          dir.file("trace.txt"),
                      &err),
              0)
        << err;
    const std::string png = dir.read("settings.png");
    auto img = vm::SdlPictureDecoder().decode(vm::Bytes(png.begin(), png.end()), nullptr);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 731);
    EXPECT_EQ(img->height, 544);
    const std::string state = dir.read("state.json");
    for (const char* key : {"\"tickMode\": 3", "\"selectScreen\": 12", "\"settingsCursor\": 1", "\"totalInterval\": 50",
                            "\"visiblePanels\": [\"ConfigrationS\", \"msgbx\"]", "\"bonusDrive\": \"A\""})
        EXPECT_NE(state.find(key), std::string::npos) << key << "\n" << state;
    const std::string trace = dir.read("trace.txt");
    for (const char* line : {"0 picture font\\font. -> FTS", "startup settings fallback", "600 key down 40", "700 key up 40",
                             "shutdown"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

TEST(HeadlessScript, BadScriptsAndMissingAssetsEndWithAMessage) {
    TempGameDir dir;
    dir.write("bad.txt", "at 100 press enter\n");
    std::string err;
    EXPECT_EQ(runGame("--headless --script " + dir.file("bad.txt") + " --game-dir " + dir.path(), &err), 2);
    EXPECT_NE(err.find("bad.txt:1"), std::string::npos) << err;

    fs::remove(dir.file("charact/button.dsg"));
    dir.write("ok.txt", "at 100 quit\n");
    EXPECT_EQ(runGame("--headless --script " + dir.file("ok.txt") + " --game-dir " + dir.path(), &err), 1);
    EXPECT_NE(err.find("charact\\button.dsg"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir.file("D_System")));  // nothing is written on that path
    EXPECT_FALSE(fs::exists(dir.file("fontcfg.txt")));
}

// Arguments a player may mistype: each is refused with a line that says
// what is wrong, before any window opens.
TEST(CommandLine, RefusesWhatItCannotRead) {
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"--scale 2x", "--scale takes a whole number from 1 to 8, not '2x'"},
        {"--scale 0", "not '0'"},
        {"--scale 9", "not '9'"},
        {"--scale", "--scale"},
        {"--bogus", "unknown option --bogus"},
        {"stray", "unexpected argument 'stray'"},
        {"--headless", "--headless needs --script FILE"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(runGame(c.args, &err), 2) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
    }
    std::string err;
    EXPECT_EQ(runGame("--help", &err), 0);
}

// Every key a script can name comes back under its name, pad keys as the
// keys they press.
TEST(HeadlessScript, KeyNamesGoBothWays) {
    for (const char* name : {"enter", "shift", "escape", "space", "left", "up", "right", "down", "a", "z", "0", "9"})
        EXPECT_EQ(vm::scriptKeyName(vm::virtualKeyFromName(name)), name) << name;
    for (auto [pad, key] : {std::pair{"pad_a", "enter"}, {"pad_b", "shift"}, {"pad_up", "up"}, {"pad_left", "left"}})
        EXPECT_EQ(vm::scriptKeyName(vm::virtualKeyFromName(pad)), key) << pad;
    EXPECT_EQ(vm::scriptKeyName(vm::vk::OtherKeys + 58), "");  // a key scripts have no name for
}
