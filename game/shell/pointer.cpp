// Clicks and taps. A click is a key: the primary button Enter, the
// secondary Shift. On a selection screen a primary click chooses what lies
// under it, by the keys a player would press: the arrows that walk the
// cursor there, one per tick, then Enter; so it sounds, draws and traces as
// those keys do. A click beside every choice of a selection screen does
// nothing (a stray click must not choose whatever the cursor is on).
#include <string>

#include "shell/game.h"

namespace vm {

namespace {

bool inside(const Surface& s, int x, int y) {
    return s.visible && x >= s.left && x < s.left + s.outerWidth() && y >= s.top && y < s.top + s.outerHeight();
}

// The arrows that move a cursor from `from` to `to`, one key per step.
void walk(std::vector<int>& keys, int from, int to, int back, int on) {
    for (; from < to; ++from) keys.push_back(on);
    for (; from > to; --from) keys.push_back(back);
}

}  // namespace

int Game::choiceAt(int x, int y) const {
    if (tickMode != tick::Selecting) return -1;
    switch (selectScreen) {
    case screen::MainMenu:
        for (int i = 0; i < 4; ++i)
            if (inside(*modeWindows[size_t(i)], x, y)) return i;
        return -1;
    case screen::Submenu:
        for (int i = 0; i < 3; ++i)
            if (inside(*subModeWindows[size_t(i)], x, y)) return i;
        return -1;
    case screen::Collection:
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                if (inside(*thumbnails[r][c], x, y)) return 3 * r + c;
        return -1;
    case screen::SettingsSpeed:
    case screen::SettingsFont: {
        // The option rows are 32 pixels high inside the panel's border; the
        // border belongs to the row beside it.
        if (!inside(ConfigrationS, x, y)) return -1;
        const int row = (y - ConfigrationS.top - 2) / 32;
        return row < 0 ? 0 : row > 2 ? 2 : row;
    }
    default:
        return -1;
    }
}

void Game::onPointer(int x, int y, PointerButton button) {
    const bool primary = button == PointerButton::Primary;
    std::string line = std::string("pointer ") + (primary ? "click " : "rclick ") + std::to_string(x) + " " + std::to_string(y);
    const bool selecting =
        tickMode == tick::Selecting && (selectScreen == screen::MainMenu || selectScreen == screen::Collection ||
                                        selectScreen == screen::Submenu || selectScreen == screen::SettingsSpeed ||
                                        selectScreen == screen::SettingsFont);
    std::vector<int> keys;
    if (!primary) {
        keys.push_back(vk::Shift);
    } else if (selecting) {
        const int choice = choiceAt(x, y);
        if (choice < 0) {
            trace(line + " no choice");
            return;
        }
        line += " choice " + std::to_string(choice);
        switch (selectScreen) {
        case screen::MainMenu: walk(keys, menuCursor, choice, vk::Left, vk::Right); break;
        case screen::Submenu: walk(keys, submenuCursor, choice, vk::Left, vk::Right); break;
        case screen::Collection:
            walk(keys, collectionRow, choice / 3, vk::Up, vk::Down);
            walk(keys, collectionColumn, choice % 3, vk::Left, vk::Right);
            break;
        default: walk(keys, settingsCursor, choice, vk::Up, vk::Down); break;
        }
        keys.push_back(vk::Enter);
    } else {
        keys.push_back(vk::Enter);  // reads on, as the key does
    }
    trace(line);
    // A new click takes over from what is left of the last one.
    pointerKeys_.assign(keys.begin() + 1, keys.end());
    pointerHeld_ = keys.front();
    pressKey(pointerHeld_);
}

void Game::pointerAfterTick() {
    if (pointerHeld_ == 0) return;
    releaseKey(pointerHeld_);
    pointerHeld_ = 0;
    if (pointerKeys_.empty()) return;
    pointerHeld_ = pointerKeys_.front();
    pointerKeys_.erase(pointerKeys_.begin());
    pressKey(pointerHeld_);
}

}  // namespace vm
