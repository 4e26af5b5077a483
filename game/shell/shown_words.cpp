// What the picture shows in words, for a reader beside it (a screen
// reader): the text of the message window and, while a selection screen
// takes the keys, the choice under its cursor.
#include "menus/tile_words.h"
#include "shell/game.h"

namespace vm {

namespace {

// Line `n` (from 0) of a panel's words.
std::u32string lineOf(const std::u32string& words, int n) {
    size_t from = 0;
    for (; n > 0; --n) {
        from = words.find(U'\n', from);
        if (from == words.npos) return {};
        ++from;
    }
    return words.substr(from, words.find(U'\n', from) - from);
}

std::u32string trimmed(const std::u32string& s) {
    const size_t a = s.find_first_not_of(U" 　"), b = s.find_last_not_of(U" 　");
    return a == s.npos ? std::u32string() : s.substr(a, b - a + 1);
}

}  // namespace

std::u32string Game::shownWords() const {
    std::u32string choice;
    if (tickMode == tick::Selecting) {
        switch (selectScreen) {
        case screen::MainMenu:
            if (menuCursor >= 0 && menuCursor < 4) choice = kMenuTileWords[menuCursor].said();
            break;
        case screen::Submenu:
            if (submenuCursor >= 0 && submenuCursor < 3) choice = kSubmenuTileWords[submenuCursor].said();
            break;
        case screen::Collection:
            if (collectionRow >= 0 && collectionRow < 2 && collectionColumn >= 0 && collectionColumn < 3)
                choice = trimmed(thumbnails[collectionRow][collectionColumn]->words);
            break;
        case screen::SettingsSpeed:
        case screen::SettingsFont:
            choice = lineOf(ConfigrationS.words, settingsCursor);
            break;
        default:
            break;
        }
    }
    std::u32string out = msgbx.visible ? msgbx.words : std::u32string();
    if (!choice.empty()) {
        if (!out.empty()) out += U'\n';
        out += U"▶ " + choice;
    }
    return out;
}

}  // namespace vm
