// Selection screens: the per-tick key dispatcher, the item lists and the
// inverted-box cursors shared by the main menu, the submenu, the
// collection and both settings pages.
#include "shell/game.h"

namespace vm {

namespace {

// The cursor: an inverted filled box, so drawing it twice at the same
// place restores every pixel. The surface goes back to its normal mix.
void invertBox(Surface& s, int x1, int y1, int x2, int y2) {
    s.penMix = PenMix::Not;
    s.fillBox(x1, y1, x2, y2, Rgb{0, 0, 0});
    s.penMix = PenMix::MaskPen;
}

// The settings panel before a page is drawn on it: cleared, painted black.
void blankSettingsPanel(Surface& s) {
    s.clear();
    s.fillBox(0, 0, 639, 479, Rgb{0, 0, 0});
    s.penMix = PenMix::MaskPen;
}

}  // namespace

void Game::選択中() {
    // The screen is read once: a handler that turns the page (speed to
    // font) does not make a second handler run in the same tick.
    const int current = selectScreen;
    switch (current) {
    case screen::MainMenu:
        if (keyCode == key::Left) メニュー選択左();
        if (keyCode == key::Right) メニュー選択右();
        if (keyCode == key::Enter) メニュー選択決定();
        break;
    case screen::Collection:
        if (keyCode == key::Up) コレクション選択上();
        if (keyCode == key::Down) コレクション選択下();
        if (keyCode == key::Left) コレクション選択左();
        if (keyCode == key::Right) コレクション選択右();
        if (keyCode == key::Enter) コレクション選択決定();
        if (keyCode == key::Shift) コレクション選択取消();
        break;
    case screen::Submenu:
        if (keyCode == key::Left) サブメニュー選択左();
        if (keyCode == key::Right) サブメニュー選択右();
        if (keyCode == key::Enter) サブメニュー選択決定();
        if (keyCode == key::Shift) メインメニュー復帰();
        break;
    case screen::SettingsSpeed:
    case screen::SettingsFont:
        if (keyCode == key::Up) 設定上();
        if (keyCode == key::Down) 設定下();
        if (keyCode == key::Enter) 設定決定();
        break;
    default:
        return;  // not a selection screen: the key stays where it is
    }
    keyCode = key::None;  // a key the screen has no use for is dropped
}

void Game::アイテム一覧() {
    switch (selectScreen) {
    case screen::MainMenu:
        メニュー選択カーソル();
        break;
    case screen::Collection:
        collectionColumn = 0;
        collectionRow = 0;
        コレクション選択カーソル();
        break;
    case screen::Submenu:
        サブメニュー選択カーソル();
        break;
    case screen::SettingsSpeed:
        settingsPage = 0;
        blankSettingsPanel(ConfigrationS);
        Fprces(0, 0, U"167MHz～500MHz#500MHz～1．5GHz#1．5GHz～", 22);
        Fprces(0, 0,
               U"ゲームの前の設定を行います。#あなたのマシンのCPUの速度に応じて#↑↓キーで選択肢を選んで#"
               U"リターンキーを押してください。",
               0);
        設定カーソル();
        break;
    case screen::SettingsFont:
        ConfigrationS.clear();
        msgbx.clear();
        blankSettingsPanel(ConfigrationS);
        Fprces(0, 0, U"ザルディオフォント#システム・ゴシック#システム・明朝体", 22);
        Fprces(0, 0, U"自分のお好みのフォントを↑↓キーで#選択肢を選んでリターンキーを押してください。", 0);
        settingsPage = 1;
        設定カーソル();
        break;
    default:
        return;
    }
    trace("select screen " + std::to_string(selectScreen));
}

void Game::メニュー選択カーソル() {
    if (menuCursor < 0 || menuCursor > 3) return;
    invertBox(*modeWindows[size_t(menuCursor)], 0, 0, 127, 191);
}

void Game::サブメニュー選択カーソル() {
    if (submenuCursor < 0 || submenuCursor > 2) return;
    invertBox(*subModeWindows[size_t(submenuCursor)], 0, 0, 127, 191);
}

void Game::設定カーソル() {
    invertBox(ConfigrationS, 0, 32 * settingsCursor, 415, 32 * settingsCursor + 31);
}

void Game::moveCursor(int& cursor, int step, int limit, bool buzzAtLimit, void (Game::*drawCursor)()) {
    if (step < 0 ? cursor <= limit : cursor >= limit) {
        if (buzzAtLimit) Soundpl(2);
        return;
    }
    Soundpl(1);
    (this->*drawCursor)();
    cursor += step;
    (this->*drawCursor)();
}

}  // namespace vm
