// The asset generator: every picture, tune, sound and the bitmap font of the
// game folder, made from code with fixed seeds.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ag {

struct Paths {
    std::string game;              // the game folder to write into
    std::string scenario, credits; // data/scenario.tsv, data/credits.tsv
    std::string uiStrings;         // tools/assetgen/ui_strings.txt
    std::string fontFile;          // the face of the bitmap font
    std::string fallbackFontFile;  // for the few characters the face lacks
    std::string jpFont, jpFontBold, jpSerif;  // faces for text on pictures
    std::string icons;             // where the desktop icons go (empty: none)
};

// The name of the desktop entry, the icons and the AppStream metadata.
inline const char* const kAppId = "org.valmerio.Valmerio";

// Runs the jobs on threads of their own; a job's failure is rethrown.
void inParallel(const std::vector<std::function<void()>>& jobs);

void makeFont(const Paths& paths);
void makeSounds(const Paths& paths);
void makeMusic(const Paths& paths);
void makeBackgrounds(const Paths& paths);
void makeEventPictures(const Paths& paths);  // the episodes' pictures
void makeTitleScreens(const Paths& paths);   // rights screen and title
void makeInterface(const Paths& paths);
void makePortraits(const Paths& paths);
void makeBonus(const Paths& paths);

}  // namespace ag
