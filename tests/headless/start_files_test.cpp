// The browser edition's first part of the game folder (backends/web/
// start_files.txt): a game folder of only those files plays a first start
// (the settings screen answered) and a second start up to the title
// screen's wait for a key, without a missing file or a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/player.h"

namespace fs = std::filesystem;
namespace vk = vm::vk;

namespace {

std::vector<std::string> startPatterns() {
    std::ifstream in(std::string(VALMERIO_SOURCE_DIR) + "/backends/web/start_files.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

TEST(StartFiles, HoldTheOpeningUpToTheTitlesWait) {
    ASSERT_TRUE(fs::exists(vmtest::builtGameDir() + "/font/word_t")) << "the build made no game folder";
    const auto patterns = startPatterns();
    ASSERT_FALSE(patterns.empty());
    vmtest::TempGameDir dir(false);
    vmtest::copyBuiltGame(dir.path());
    // Everything the list does not name goes.
    int kept = 0;
    std::vector<fs::path> drop;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), dir.path()).generic_string();
        if (rel.find('/') == std::string::npos) continue;  // the program and the player's files
        bool named = false;
        for (const auto& p : patterns) named = named || fnmatch(p.c_str(), rel.c_str(), FNM_PATHNAME) == 0;
        if (named) ++kept; else drop.push_back(e.path());
    }
    for (const auto& f : drop) fs::remove(f);
    EXPECT_GT(kept, 10);
    EXPECT_GT(drop.size(), 10u);

    for (int start = 0; start < 2; ++start) {
        vmtest::Run run(dir.path());
        vmtest::Player p(run);
        vm::Game& g = run.game();
        run.start();
        if (start == 0) {
            ASSERT_TRUE(p.until([&] { return p.on(12); }));
            p.press(vk::Down);
            p.press(vk::Enter);
            p.press(vk::Down);  // a system face: the glyphs are the page's concern
            p.press(vk::Enter);
        }
        ASSERT_TRUE(p.until([&] { return g.eventNo == 2 && g.stepNo == 4; }, 60000)) << "start " << start;
        run.advanceBy(2000);
        EXPECT_TRUE(g.timersEnabled);
        EXPECT_EQ(g.eventNo, 2);
        EXPECT_TRUE(run.warnings().empty()) << run.warnings().front();
        // Every sound played is there (a missing wave would be silence).
        for (const auto& line : run.traceLines()) {
            const auto at = line.find(" se\\");
            if (line.find(" sound ") == std::string::npos || at == std::string::npos) continue;
            std::string rel = line.substr(at + 1);
            for (char& c : rel) if (c == '\\') c = '/';
            EXPECT_TRUE(fs::exists(dir.file(rel))) << line;
        }
    }
}

}  // namespace
