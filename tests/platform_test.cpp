// The platform layer as a player and a bug report meet it: game paths on a
// Linux file system, the key table of the real window, the headless script
// mode of the executable and its failure exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/posix_files.h"
#include "backends/sdl/keymap.h"
#include "backends/sdl_picture.h"
#include "tests/fixture.h"
#include "tests/process.h"

namespace fs = std::filesystem;
using vmtest::TempGameDir;

// Path lookup and key mapping are checked by direct calls, and the rest by running the built
// executable through runGame, which returns its exit status and what it wrote to standard error.
// Each headless run meets the test in a TempGameDir: the script and assets go in first, and any
// files the run leaves are read after it ends. The expected status is 0 for a finished script or
// the help text, 1 for a missing asset and 2 for a script or argument that is refused.
TEST(GamePaths, BackslashesTrailingDotsAndCaseInsensitiveFallback) {
    TempGameDir dir(false);
    dir.write("font/font", "x");
    dir.write("D_System", "x");
    dir.write("graphic/event/Title.DSJ", "x");
    dir.write("midi/exact.dsm", "x");
    // Differs from the file before it only in case, so the two exist side by side only on a
    // case-sensitive file system.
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
    // The error starts as None, so NotFound below can only have been set by this read.
    EXPECT_FALSE(files.read("midi\\missing.dsm", &err));
    EXPECT_EQ(err, vm::FileError::NotFound);
    EXPECT_TRUE(files.read("Graphic\\Event\\TITLE.dsj", &err));
}

TEST(KeyTable, SdlKeysBecomeTheVirtualKeysTheGameReads) {
    // Left and right variants share one code, and letters map to their capitals: SDLK_a is 97, but
    // the game expects 65.
    const std::pair<SDL_Keycode, int> table[] = {
        {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_LEFT, 37},
        {SDLK_UP, 38},     {SDLK_RIGHT, 39},    {SDLK_DOWN, 40},   {SDLK_a, 'A'},     {SDLK_z, 'Z'},
        {SDLK_0, '0'},     {SDLK_9, '9'},       {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32},  {SDLK_F1, 112},
    };
    for (auto [key, vk] : table) EXPECT_EQ(vm::virtualKeyFromSdl(key, SDL_GetScancodeFromKey(key)), vk) << key;
    // Any other key still has a code of its own, never 0 (0 would be no key at all).
    const int other = vm::virtualKeyFromSdl(SDLK_APPLICATION, SDL_SCANCODE_APPLICATION);
    EXPECT_NE(other, 0);
    // Two keys outside the table must also differ from each other, which a single catch-all code
    // would fail.
    EXPECT_NE(other, vm::virtualKeyFromSdl(SDLK_MENU, SDL_SCANCODE_MENU));
}

namespace {
// The arguments are pasted into a shell command, so the shell splits them at spaces and a path in
// them must contain none. A child that yields no exit status gives -1, which matches none of the
// expected codes.
int runGame(const std::string& args, std::string* err) {
    TempGameDir scratch(false);
    const std::string errFile = scratch.file("stderr.txt");
    vmtest::Child game({"/bin/sh", "-c", std::string(VALMERIO_EXE) + " " + args}, {{}, "", errFile});
    const auto status = game.waitExit();
    // Read only after the child has ended, so the message is complete, and before the scratch
    // directory goes out of scope.
    if (err) *err = vmtest::slurp(errFile);
    return status ? *status : -1;
}
}  // namespace

TEST(HeadlessScript, WritesAShotAStateDumpAndATrace) {
    TempGameDir dir;
    dir.writeAllAssets();
    // In a key line the first word is the action and the second the key: "down down" presses the
    // Down arrow, and "up down" releases it, traced as "600 key down 40" and "700 key up 40".
    dir.write("run.txt",
              "# first start: the settings screen\n"
              "at 500 shot " + dir.file("settings.png") + "\n"
              "at 600 down down   # the second speed class\n"
              "at 700 up down\n"
              "at 800 state " + dir.file("state.json") + "\n"
              "at 900 quit\n");
    std::string err;
    // An assertion, because the files read below are meaningful only if the run ended normally.
    ASSERT_EQ(runGame("--headless --script " + dir.file("run.txt") + " --game-dir " + dir.path() + " --trace " +
                          dir.file("trace.txt"),
                      &err),
              0)
        << err;
    const std::string png = dir.read("settings.png");
    // Decoding the shot proves it is a readable picture, not just a file that exists.
    auto img = vm::SdlPictureDecoder().decode(vm::Bytes(png.begin(), png.end()), nullptr);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 731);
    EXPECT_EQ(img->height, 544);
    const std::string state = dir.read("state.json");
    // The dump is taken at 800, after the key was pressed and released. Each entry is matched as
    // text, so the spacing after the colon counts too.
    for (const char* key : {"\"tickMode\": 3", "\"selectScreen\": 12", "\"settingsCursor\": 1", "\"totalInterval\": 50",
                            "\"visiblePanels\": [\"ConfigrationS\", \"msgbx\"]", "\"bonusDrive\": \"A\""})
        EXPECT_NE(state.find(key), std::string::npos) << key << "\n" << state;
    const std::string trace = dir.read("trace.txt");
    // Each line is searched for separately, so their order in the trace is not checked.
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

    // With a valid script, the run can get past parsing, so status 1 and the game-style path in
    // the message point to this asset.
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
        // Only a fragment of the message is needed. The scale cases cover trailing text, which
        // must not be read as 2, and the values just outside 1 to 8.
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
