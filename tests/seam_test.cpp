// The seam between the game and what it runs on, as the sources keep it:
// the game's folders and the formats include no library of a backend and
// nothing of the backends themselves. (The build adds no such library to
// their include paths either; this also catches headers that sit in the
// compiler's own search path, such as <SDL2/SDL.h> or <fluidsynth.h>.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(Seam, GameAndFormatsIncludeNoBackendOrItsLibraries) {
    const fs::path src = VALMERIO_SOURCE_DIR;
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    const std::regex forbidden(
        R"(^(backends/|tools/|tests/|SDL|SDL2/|fluidsynth|ft2build|freetype|fontconfig|cerrno$|errno\.h$|iconv\.h$|unistd\.h$|fcntl\.h$|sys/|dirent\.h$|pthread\.h$|X11/))");
    int files = 0;
    for (const char* folder : {"shell", "text", "graphics", "scenes", "sound", "menus", "collection", "data", "bonus",
                               "credits", "platform", "formats"}) {
        for (const auto& e : fs::recursive_directory_iterator(src / folder)) {
            const auto ext = e.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            std::ifstream in(e.path());
            int lineNo = 0;
            for (std::string line; std::getline(in, line);) {
                ++lineNo;
                std::smatch m;
                if (std::regex_search(line, m, include) && std::regex_search(m[1].str(), forbidden))
                    ADD_FAILURE() << fs::relative(e.path(), src).string() << ":" << lineNo << " includes " << m[1];
            }
        }
    }
    EXPECT_GT(files, 40);
}
