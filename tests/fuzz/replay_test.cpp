// Every seed and every file a fuzzer once tripped over, fed to the same
// reader with the same checks as the fuzzers (tests/fuzz/checks.h): a
// finding stays fixed once its file is under tests/fuzz/regressions/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

}  // namespace
