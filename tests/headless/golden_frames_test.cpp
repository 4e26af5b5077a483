// Golden frames: the pixels of the moments of the walks of
// tests/golden/walk.txt through the generated game, hashed and compared
// with the hashes stored in tests/golden/frames.txt, so that a
// change that alters a frame, however slightly, is seen. The README's
// pictures (docs/*.png) are frames of the same moments, and a second test
// keeps each of them equal, pixel for pixel, to the game's frame.
//
// After an intended change (new pictures, a new font, new texts), look at
// the frames this test writes under <build>/test-output/golden/, then
// rewrite the stored hashes and the README's pictures together with
//     VALMERIO_UPDATE_GOLDEN=1 build/tests/valmerio_tests --gtest_filter='GoldenFrames.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "backends/desktop/sdl_picture.h"
#include "formats/fnv1a.h"
#include "tests/support/fixture.h"
#include "tests/support/walk.h"

namespace fs = std::filesystem;

namespace {

const std::string kGoldenFile = std::string(VALMERIO_SOURCE_DIR) + "/tests/golden/frames.txt";
const std::string kDocsDir = std::string(VALMERIO_SOURCE_DIR) + "/docs";
const std::string kReadme = std::string(VALMERIO_SOURCE_DIR) + "/README.md";

// The README's pictures and the moment each one shows.
const std::map<std::string, std::string> kReadmePictures = {
    {"title.png", "title"},           {"menu.png", "main_menu"},
    {"greeting.png", "greeting"},     {"episode.png", "episode2_picture"},
    {"collection.png", "collection"}, {"settings.png", "settings_speed"},
};

bool updating() { return std::getenv("VALMERIO_UPDATE_GOLDEN") != nullptr; }

// The picture, not its PNG encoding.
uint64_t pixelHash(const vm::Frame& f) { return vm::fnv1aPixels(f.pixels); }

std::map<std::string, std::string> readGolden() {
    std::map<std::string, std::string> out;
    std::ifstream in(kGoldenFile);
    std::string name, hash;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        if (ls >> name >> hash) out[name] = hash;
    }
    return out;
}

std::string hex(uint64_t v) { return vm::hex16(v); }

// The walks of tests/golden/walk.txt, each from a first start of the
// generated game; `seen` gets every moment in order (false: no more
// wanted), `roll` every frame of the credits roll.
using RollFrame = std::function<void(vm::Game&, const vm::Frame&)>;
void playWalks(const vmtest::WalkMoment& seen, const RollFrame& roll = {}) {
    ASSERT_TRUE(fs::exists(vmtest::builtGameDir() + "/font/word_t")) << "the build made no game folder";
    const auto walks = vmtest::goldenWalks();
    ASSERT_FALSE(walks.empty()) << "no walks";
    bool more = true;
    for (const vmtest::Walk& walk : walks) {
        vmtest::TempGameDir dir(false);
        vmtest::copyBuiltGame(dir.path());
        vmtest::Run run(dir.path());
        vmtest::Player p(run);
        run.start();
        ASSERT_NO_FATAL_FAILURE(vmtest::playWalk(p, walk, [&](const std::string& name, const vm::Frame& f) {
            return more = seen(name, f);
        }, roll ? [&](const vm::Frame& f) { roll(run.game(), f); } : vmtest::RollWatch{}));
        if (!more) return;
    }
}

// The README's pictures as the game shows them now.
void writeReadmePictures(const std::map<std::string, vm::Frame>& frames) {
    for (const auto& [picture, moment] : kReadmePictures) {
        const auto it = frames.find(moment);
        ASSERT_NE(it, frames.end()) << "no frame of " << moment << " for docs/" << picture;
        ASSERT_TRUE(vm::writePng(it->second, kDocsDir + "/" + picture)) << "cannot write docs/" << picture;
    }
    std::printf("rewrote the README's pictures in %s\n", kDocsDir.c_str());
}

// The pictures the README shows, as `docs/NAME.png`.
std::set<std::string> picturesInReadme() {
    std::ifstream in(kReadme);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> out;
    static const std::regex shown(R"(docs/([A-Za-z0-9_.-]+\.png))");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), shown); m != std::sregex_iterator(); ++m)
        out.insert((*m)[1]);
    return out;
}

}  // namespace

TEST(GoldenFrames, TheGeneratedGameLooksAsStored) {
    const std::string shots = std::string(VALMERIO_TEST_OUTPUT_DIR) + "/golden";
    fs::create_directories(shots);
    std::vector<std::pair<std::string, std::string>> got;  // in the order taken
    std::map<std::string, vm::Frame> frames;
    // Every frame of the credits roll, one tick after another, and now and
    // then the whole of the surfaces the roll works on (rows below the
    // window included): stored after the roll's moment.
    uint64_t roll = 0;
    int rollFrames = 0;
    const RollFrame fold = [&](vm::Game& g, const vm::Frame& f) {
        roll = vm::fnv1aFold(roll, pixelHash(f));
        if (rollFrames++ % 97 == 0)
            for (const vm::Surface* s : {&g.efect, &g.sprite, &g.Buffer1})
                roll = vm::fnv1aFold(roll, pixelHash(vm::Frame{s->width(), s->height(), s->pixels()}));
    };
    ASSERT_NO_FATAL_FAILURE(playWalks([&](const std::string& name, const vm::Frame& f) {
        vm::writePng(f, shots + "/" + name + ".png");
        got.emplace_back(name, hex(pixelHash(f)));
        frames.emplace(name, f);
        return true;
    }, fold));
    EXPECT_EQ(rollFrames, 126 * 33 + 1);
    const auto rollMoment =
        std::find_if(got.begin(), got.end(), [](const auto& m) { return m.first == "credits_mid_roll"; });
    ASSERT_NE(rollMoment, got.end()) << "the walk saw no credits roll";
    got.emplace(rollMoment + 1, "credits_every_frame", hex(roll));

    if (updating()) {
        fs::create_directories(fs::path(kGoldenFile).parent_path());
        std::ofstream out(kGoldenFile, std::ios::trunc);
        out << "# Pixel hashes of moments of the generated game (tests/headless/golden_frames_test.cpp says how to\n"
               "# rewrite them after an intended change). name hash\n";
        for (const auto& [name, hash] : got) out << name << ' ' << hash << '\n';
        std::printf("rewrote %s\n", kGoldenFile.c_str());
        writeReadmePictures(frames);
        return;
    }
    const auto stored = readGolden();
    ASSERT_FALSE(stored.empty()) << "no stored hashes in " << kGoldenFile;
    for (const auto& [name, hash] : got) {
        const auto it = stored.find(name);
        ASSERT_NE(it, stored.end()) << "no stored hash for " << name;
        EXPECT_EQ(hash, it->second) << name << " differs from its golden frame (see " << shots << "/" << name << ".png)";
    }
}

// Every picture the README shows is the game's frame of its moment, pixel
// for pixel (the PNG decoded, so a re-encoding of the same picture passes),
// and docs/ holds no picture the README does not show.
TEST(GoldenFrames, TheReadmeShowsTheGameAsItIs) {
    const auto shown = picturesInReadme();
    ASSERT_FALSE(shown.empty()) << kReadme << " shows no picture of docs/";
    for (const auto& picture : shown)
        EXPECT_TRUE(kReadmePictures.count(picture))
            << "README.md shows docs/" << picture << ", which is no moment of the game: name its moment in kReadmePictures";
    for (const auto& [picture, moment] : kReadmePictures)
        EXPECT_TRUE(shown.count(picture)) << "docs/" << picture << " (" << moment << ") is not shown in README.md";
    for (const auto& entry : fs::directory_iterator(kDocsDir)) {
        if (entry.path().extension() != ".png") continue;
        EXPECT_TRUE(shown.count(entry.path().filename().string())) << entry.path() << " is shown nowhere in README.md";
    }

    // The walk up to the last moment the README shows.
    std::set<std::string> wanted;
    for (const auto& [picture, moment] : kReadmePictures) wanted.insert(moment);
    std::map<std::string, vm::Frame> frames;
    ASSERT_NO_FATAL_FAILURE(playWalks([&](const std::string& name, const vm::Frame& f) {
        if (wanted.erase(name)) frames.emplace(name, f);
        return !wanted.empty();
    }));
    ASSERT_TRUE(wanted.empty()) << "the walk never reached " << *wanted.begin();
    if (updating()) {
        writeReadmePictures(frames);
        return;
    }

    const std::string shots = std::string(VALMERIO_TEST_OUTPUT_DIR) + "/golden";
    for (const auto& [picture, moment] : kReadmePictures) {
        const vm::Frame& want = frames.at(moment);
        std::ifstream in(kDocsDir + "/" + picture, std::ios::binary);
        ASSERT_TRUE(in) << "docs/" << picture << " is missing";
        const vm::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string why;
        const auto img = vm::SdlPictureDecoder().decode(bytes, &why);
        ASSERT_TRUE(img) << "docs/" << picture << " does not decode: " << why;
        const vm::Frame have{img->width, img->height, img->pixels};
        ASSERT_EQ(std::make_pair(have.width, have.height), std::make_pair(want.width, want.height))
            << "docs/" << picture << " is not the size of the window's picture";
        if (pixelHash(have) == pixelHash(want)) continue;
        size_t differ = 0;
        for (size_t i = 0; i < want.pixels.size(); ++i) differ += have.pixels[i] != want.pixels[i];
        vm::writePng(want, shots + "/readme_" + picture);
        ADD_FAILURE() << "docs/" << picture << " differs from the game's frame of " << moment << " in " << differ
                      << " pixels (the frame: " << shots << "/readme_" << picture
                      << "); rewrite it with VALMERIO_UPDATE_GOLDEN=1 (see the head of this file)";
    }
}
