// assetgen GAME_DIR SOURCE_DIR [ICON_DIR]: writes every file of the asset
// list (tools/assetgen/assets.txt) into GAME_DIR, and the desktop icons (48, 128 and 256 pixels) into ICON_DIR.
// assetgen --contact-sheet GAME_DIR OUT.png: all pictures on one sheet.
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "asset_list.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/find_font.h"

int contactSheet(const std::string& game, const std::string& out);

namespace {

// The game folder's folders hold exactly the files of the asset list (and
// the tunes' renders made from them): the build installs and packs what is
// there and knows the list as its outputs.
int checkAgainstTheList(const std::string& game) {
    namespace fs = std::filesystem;
    std::set<std::string> listed;
    for (const ag::Asset& a : ag::kAssets) listed.emplace(a.path);
    int rc = 0;
    for (const std::string& f : listed)
        if (!fs::is_regular_file(game + "/" + f)) {
            std::fprintf(stderr, "assetgen: error: %s is in tools/assetgen/assets.txt but was not made\n", f.c_str());
            rc = 1;
        }
    for (const auto& e : fs::recursive_directory_iterator(game)) {
        const fs::path rel = e.path().lexically_relative(game);
        if (e.is_directory() || !rel.has_parent_path() || listed.count(rel.generic_string())) continue;
        // The tunes' renders, which the build makes after the assets from them.
        if (rel.generic_string().starts_with("midi/rendered/")) continue;
        std::fprintf(stderr,
                     "assetgen: error: %s is in the game folder but not in tools/assetgen/assets.txt "
                     "(list it, or remove it if an earlier build left it)\n",
                     rel.generic_string().c_str());
        rc = 1;
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--contact-sheet") return contactSheet(argv[2], argv[3]);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: assetgen GAME_DIR SOURCE_DIR [ICON_DIR]\n");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    // SDL_image loads its codecs lazily; do it once before the threads start
    if ((IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & (IMG_INIT_PNG | IMG_INIT_JPG)) != (IMG_INIT_PNG | IMG_INIT_JPG)) {
        std::fprintf(stderr, "assetgen: error: SDL_image cannot save PNG and JPEG: %s\n", IMG_GetError());
        return 1;
    }
    ag::Paths p;
    p.game = argv[1];
    const std::string src = argv[2];
    if (argc == 4) p.icons = argv[3];
    p.scenario = src + "/game/data/scenario.tsv";
    p.credits = src + "/game/data/credits.tsv";
    p.uiStrings = src + "/tools/assetgen/ui_strings.txt";
    try {
        p.fontFile = ag::findFontFile("M PLUS 2", "Bold", "fonts-mplus");
        p.fallbackFontFile = ag::findFontFile("IPAGothic", "Regular", "fonts-ipafont-gothic");
        p.jpFont = ag::findFontFile("M PLUS 1", "Medium", "fonts-mplus");
        p.jpFontBold = ag::findFontFile("M PLUS 1", "ExtraBold", "fonts-mplus");
        p.jpSerif = ag::findFontFile("IPAMincho", "Regular", "fonts-ipafont-mincho");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: error: %s\n", e.what());
        return 1;
    }
    // The asset list's files are made anew (one left from an earlier run
    // must not stand in for one this run fails to make).
    for (std::string_view d : ag::kAssetFolders) std::filesystem::create_directories(p.game + "/" + std::string(d));
    for (const ag::Asset& a : ag::kAssets) std::filesystem::remove(p.game + "/" + std::string(a.path));

    const std::vector<std::pair<const char*, std::function<void(const ag::Paths&)>>> jobs = {
        {"font", ag::makeFont},         {"sounds", ag::makeSounds},       {"music", ag::makeMusic},
        {"backgrounds", ag::makeBackgrounds}, {"events", ag::makeEventPictures}, {"titles", ag::makeTitleScreens}, {"interface", ag::makeInterface},
        {"portraits", ag::makePortraits}, {"bonus", ag::makeBonus},
    };
    std::vector<std::string> errors(jobs.size());
    std::vector<double> took(jobs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < jobs.size(); ++i)
        threads.emplace_back([&, i] {
            auto start = std::chrono::steady_clock::now();
            try {
                jobs[i].second(p);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
            took[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    for (auto& t : threads) t.join();
    int rc = 0;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (!errors[i].empty()) {
            std::fprintf(stderr, "assetgen: error: %s: %s\n", jobs[i].first, errors[i].c_str());
            rc = 1;
        }
    if (rc == 0) rc = checkAgainstTheList(p.game);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc == 0) {
        std::printf("assetgen: all assets written to %s in %.2f s (", p.game.c_str(), secs);
        for (size_t i = 0; i < jobs.size(); ++i) std::printf("%s%s %.2f", i ? ", " : "", jobs[i].first, took[i]);
        std::printf(")\n");
    }
    return rc;
}
