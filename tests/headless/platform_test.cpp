// The platform layer as a player and a bug report meet it: game paths on a
// Linux file system, the headless script
// mode of the executable and its failure exit.
#include <gtest/gtest.h>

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
    EXPECT_EQ(vm::scriptKeyName(0x100 + 58), "");  // a key scripts have no name for
}
