// Every seed and every file a fuzzer once tripped over, fed to the same
// reader with the same checks as the fuzzers (tests/fuzz/checks.h): a
// finding stays fixed once its file is under tests/fuzz/regressions/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "formats/pack.h"
#include "tests/fuzz/checks.h"

namespace {

namespace fs = std::filesystem;

using Check = std::string (*)(vmfuzz::Input);

// Files of one fuzzer, seeds and regressions alike.
std::vector<fs::path> filesOf(const std::string& fuzzer) {
    std::vector<fs::path> out;
    for (const char* kind : {"seeds", "regressions"}) {
        const fs::path dir = fs::path(VALMERIO_SOURCE_DIR) / "tests/fuzz" / kind / fuzzer;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.') out.push_back(e.path());
    }
    return out;
}

TEST(FuzzReplay, SeedsAndRegressionsPassTheFuzzersChecks) {
    const std::pair<const char*, Check> readers[] = {
        {"fuzz_glyph_table", vmfuzz::checkGlyphTable},
        {"fuzz_glyph_atlas", vmfuzz::checkGlyphAtlas},
        {"fuzz_pack", vmfuzz::checkPack},
        {"fuzz_settings", vmfuzz::checkSettings},
        {"fuzz_picture", vmfuzz::checkPicture},
        {"fuzz_smf_length", vmfuzz::checkSmfLength},
        {"fuzz_tune_pcm", vmfuzz::checkTunePcm},
    };
    for (const auto& [fuzzer, check] : readers) {
        const auto files = filesOf(fuzzer);
        EXPECT_FALSE(files.empty()) << fuzzer << " has no seeds";
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(check(vmfuzz::Input(bytes)), "") << f;
        }
    }
}

// The page reads packs too (backends/web/site/pack.js, tested on the same
// table in tests/web/pack.test.mjs): each seed read as the table says.
TEST(FuzzReplay, PackSeedsReadAsTheirReasonsSay) {
    const fs::path fuzz = fs::path(VALMERIO_SOURCE_DIR) / "tests/fuzz";
    std::map<std::string, std::string> reasons;
    std::ifstream table(fuzz / "pack_reasons.txt");
    ASSERT_TRUE(table) << fuzz / "pack_reasons.txt";
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << "pack_reasons.txt: " << line;
        reasons[line.substr(0, tab)] = line.substr(tab + 1);
    }
    std::set<std::string> seen;
    for (const auto& e : fs::directory_iterator(fuzz / "seeds/fuzz_pack")) {
        const fs::path& f = e.path();
        const std::string name = f.filename().string();
        seen.insert(name);
        const auto it = reasons.find(name);
        if (it == reasons.end()) {
            ADD_FAILURE() << name << " is not in pack_reasons.txt";
            continue;
        }
        std::ifstream in(f, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const vm::PackRead r = vm::readPack(bytes);
        EXPECT_EQ(r.ok() ? "whole" : r.why, it->second) << name;
    }
    for (const auto& [name, why] : reasons) EXPECT_TRUE(seen.count(name)) << "pack_reasons.txt names " << name << ", which is no seed";
}

}  // namespace
