// The main menu (four tiles) and the submenu (three tiles), and the four
// screen switches that lead into and out of them.
#include "shell/game.h"

namespace vm {

// ---- showing and hiding ----

void Game::メニュー画面出現(int entry) {
    menuCursor = entry;
    Menu_W.show();
    Menu_W.clear();
    blt(Menu_W, 0, 0, 256, 96, Menu_M, 0, 0, Rop::SrcCopy);
    for (int i = 0; i < 4; ++i) {
        Surface& tile = *modeWindows[size_t(i)];
        tile.show();
        tile.clear();
        blt(tile, 0, 0, 128, 192, Mode_M, 128 * i, 0, Rop::SrcCopy);
    }
}

void Game::メニュー画面消去() {
    Menu_W.hide();
    for (Surface* tile : modeWindows) tile->hide();
}

void Game::サブメニュー画面出現(int entry) {
    submenuCursor = entry;
    for (int i = 0; i < 3; ++i) {
        Surface& tile = *subModeWindows[size_t(i)];
        tile.show();
        tile.clear();
        blt(tile, 0, 0, 128, 192, Submenu_M, 128 * i, 0, Rop::SrcCopy);
    }
    Choice1.clear();
    loadPicture(Choice1, "charact\\Choice2.dsg");  // read from disk every time
    Choice1.show();
}

void Game::サブメニュー画面消去() {
    for (Surface* tile : subModeWindows) tile->hide();
    Choice1.hide();
}

// ---- opening the selection screens ----

void Game::メニュー前() {
    メニュー画面出現(0);
    selectScreen = screen::MainMenu;
    アイテム一覧();
    総合(tick::Selecting);
}

void Game::サブメニュー前() {
    サブメニュー画面出現(0);
    selectScreen = screen::Submenu;
    アイテム一覧();
    総合(tick::Selecting);
}

// ---- key handlers ----

void Game::メニュー選択左() { moveCursor(menuCursor, -1, 0, false, &Game::メニュー選択カーソル); }

void Game::メニュー選択右() { moveCursor(menuCursor, +1, 3, false, &Game::メニュー選択カーソル); }

void Game::メニュー選択決定() {
    trace("select menu decide " + std::to_string(menuCursor));
    Soundpl(0);
    総合(tick::Nothing);
    メニュー画面消去();
    evttr2(sw::OutOfMenu);
}

void Game::サブメニュー選択左() { moveCursor(submenuCursor, -1, 0, false, &Game::サブメニュー選択カーソル); }

void Game::サブメニュー選択右() { moveCursor(submenuCursor, +1, 2, false, &Game::サブメニュー選択カーソル); }

void Game::サブメニュー選択決定() {
    trace("select submenu decide " + std::to_string(submenuCursor));
    Soundpl(0);
    総合(tick::Nothing);
    サブメニュー画面消去();
    keepMenuBackdrop = 0;
    evttr2(sw::OutOfSubmenu);
}

void Game::メインメニュー復帰() {
    trace("select submenu back");
    Soundpl(0);
    総合(tick::Nothing);
    サブメニュー画面消去();
    keepMenuBackdrop = 1;
    evttr2(sw::OutOfSubmenu);
}

// ---- switches ----

// Switch 2: into the main menu.
void Game::メニュー画面前切り替え() {
    switch (stepNo) {
    case 1:
        if (keepMenuBackdrop == 1) {
            // Back from the submenu: its picture and music stay.
            keepMenuBackdrop = 0;
            stepNo = 3;
            break;
        }
        openBackground("midi\\menu.dsm", "graphic\\background\\menu.dsj", 2);
        break;
    case 2:
        画面エフェクト処理();
        break;
    case 3:
        総合(tick::Nothing);
        メニュー前();
        break;
    default:
        break;
    }
}

// Switch 3: out of the main menu.
void Game::メニュー画面後切り替え() {
    fromMainMenu = 1;
    if (stepNo == 1 && menuCursor == 2) {
        // The submenu comes up over the same picture, without an effect.
        総合(tick::Nothing);
        evttr2(sw::IntoSubmenu);
        return;
    }
    closeThen([this] {
        switch (menuCursor) {
        case 0:
            costumeView = 0;
            evttr2(sw::IntoCollection);
            break;
        case 1:
            costumeView = 1;
            evttr2(sw::IntoCollection);
            break;
        case 3:
            if (episodeSeen == 0) evttr(scene::SpoilerGuard);
            else evttr2(sw::IntoCredits);
            break;
        default:
            break;
        }
    });
}

// Switch 8: into the submenu.
void Game::サブメニュー画面前切り替え() {
    switch (stepNo) {
    case 1:
        if (fromMainMenu == 1) {
            // Straight from the main menu: no effect, the music goes on.
            fromMainMenu = 0;
            総合(tick::Nothing);
            サブメニュー前();
            break;
        }
        openBackground(nullptr, "graphic\\background\\menu.dsj", 2);  // the music comes after the picture
        break;
    case 2:
        画面エフェクト処理();
        break;
    case 3:
        総合(tick::Nothing);
        midistop();
        Midiplay("midi\\menu.dsm", 1);
        サブメニュー前();
        break;
    default:
        break;
    }
}

// Switch 9: out of the submenu.
void Game::サブメニュー画面後切り替え() {
    if (stepNo == 1 && keepMenuBackdrop == 1) {
        総合(tick::Nothing);
        evttr2(sw::IntoMenu);
        return;
    }
    closeThen([this] {
        switch (submenuCursor) {
        case 0:
            evttr(scene::Greeting);
            break;
        case 1:
            evttr(episodeSeen != 0 ? scene::Lecture : scene::SpoilerGuard);
            break;
        case 2:
            evttr(episodeSeen != 0 ? scene::PortraitCopy : scene::SpoilerGuard);
            break;
        default:
            break;
        }
    });
}

}  // namespace vm
