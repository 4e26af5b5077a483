// The settings screen of the first start: speed class, then font; the
// answers go to "D_System." and "fontcfg.txt" and the rights screen follows.
#include "shell/game.h"

namespace vm {

void Game::設定前(bool keepHandEdits) {
    settingsCursor = 0;
    cpuClass = 0;
    fontChoice = 1;  // both pages are drawn in a system font
    // A player who deleted "D_System." to start over keeps the corrections
    // of a font settings file that reads well (the drive is kept anyway):
    // only the font they answer changes.
    if (!keepHandEdits) {
        fontOffsetX = 0;
        fontOffsetY = 0;
    }
    メッセージウインドゥ出現();
    ConfigrationS.show();
    selectScreen = screen::SettingsSpeed;
    アイテム一覧();
    総合(tick::Selecting);
}

void Game::設定上() { moveCursor(settingsCursor, -1, 0, false, &Game::設定カーソル); }

void Game::設定下() { moveCursor(settingsCursor, +1, 2, false, &Game::設定カーソル); }

void Game::設定決定() {
    trace("select settings decide page " + std::to_string(settingsPage) + " row " + std::to_string(settingsCursor));
    Soundpl(0);
    if (settingsPage == 0) {
        keyCode = key::None;
        cpuClass = settingsCursor;
        settingsCursor = 0;
        selectScreen = screen::SettingsFont;
        アイテム一覧();  // the font page, at once; still a selection screen
        return;
    }
    fontChoice = settingsCursor;
    keyCode = key::None;
    設定ファイル書き込み();
    フォント設定書き込み();
    msgbx.hide();
    msgbx.clear();
    ConfigrationS.hide();
    総合(tick::Nothing);
    evttr(scene::Rights);
}

}  // namespace vm
