// The director's four scenes, all in his office with his portrait: the
// greeting, the image-generation lecture, the coming-soon notice and the
// spoiler guard. They share their first three steps and differ in music,
// in the rows of his texts (column 0), in the end caption and in where they
// hand over.
#include "scenes/steps.h"

namespace vm {

namespace {

constexpr const char* kOffice = "graphic\\background\\Office.dsg";
constexpr const char* kTheme = "midi\\Gabriels_theme.dsm";
constexpr const char* kSorry = "midi\\sorry.dsm";

// Steps 1 to 3 of every director scene; false for any other step.
bool officeOpening(Game& g, SceneSteps& s, const char* tune, int firstRow) {
    switch (s.step()) {
    case 1: g.openBackground(tune, kOffice, 2); return true;
    case 2: g.画面エフェクト処理(); return true;
    case 3:
        g.メッセージウインドゥ出現();
        g.キャラクター立ち絵出現("charact\\Gabe_1.dsg", "charact\\Gabe_1m.dsg", -1, 0);
        g.Message(0, firstRow, 0);
        g.stepNo = 4;
        return true;
    default: return false;
    }
}

}  // namespace

// Greeting (scene 3): rows 0 to 13, the end caption (row 14) over
// "midi\fin2.dsm". The first one seen to its end marks the greeting as
// seen and opens the main menu; later ones return to the submenu.
void Game::イベント_ガブリエル施設長の挨拶() {
    SceneSteps s(*this);
    if (officeOpening(*this, s, kTheme, 0)) return;
    if (s.waits(4, 30)) return;
    if (s.texts(5, 29, 0, 1)) return;
    switch (stepNo) {
    case 31: s.endCaption("midi\\fin2.dsm", 0, 14, 32); break;
    case 32: s.keyOrMusicEnd(33); break;
    case 33: メッセージウインドゥ消去(); break;
    case 34: 画面エフェクト処理(); break;
    case 35:
        総合(tick::Nothing);
        midistop();
        if (greetingSeen == 0) {
            s.markProgress(greetingSeen);
            evttr2(sw::IntoMenu);
        } else {
            evttr2(sw::IntoSubmenu);
        }
        break;
    default: break;
    }
}

// Lecture (scene 4): rows 47 to 63, no end caption; back to the submenu.
void Game::イベント_ガブリエル施設長のAI画像生成講座() {
    SceneSteps s(*this);
    if (officeOpening(*this, s, kTheme, 47)) return;
    if (s.waits(4, 36)) return;
    if (s.texts(5, 35, 0, 48)) return;
    switch (stepNo) {
    case 37: メッセージウインドゥ消去(); break;
    case 38: 画面エフェクト処理(); break;
    case 39:
        総合(tick::Nothing);
        midistop();
        evttr2(sw::IntoSubmenu);
        break;
    default: break;
    }
}

// Coming soon (scene 5): rows 15, 16, 17, 18, 22; back to the collection
// with "midi\sorry.dsm" still playing (the collection changes the tune).
void Game::イベント_近日公開() {
    SceneSteps s(*this);
    if (officeOpening(*this, s, kSorry, 15)) return;
    if (s.waits(4, 12)) return;
    if (s.texts(5, 0, {16, 17, 18, 22})) return;
    switch (stepNo) {
    case 13: メッセージウインドゥ消去(); break;
    case 14: 画面エフェクト処理(); break;
    case 15:
        総合(tick::Nothing);
        evttr2(sw::IntoCollection);
        break;
    default: break;
    }
}

// Spoiler guard (scene 6): rows 19, 20, 21, 22; back to the menu it came from.
void Game::イベント_ネタバレ防止() {
    SceneSteps s(*this);
    if (officeOpening(*this, s, kSorry, 19)) return;
    if (s.waits(4, 10)) return;
    if (s.texts(5, 0, {20, 21, 22})) return;
    switch (stepNo) {
    case 11: メッセージウインドゥ消去(); break;
    case 12: 画面エフェクト処理(); break;
    case 13:
        総合(tick::Nothing);
        midistop();
        evttr2(fromMainMenu == 1 ? sw::IntoMenu : sw::IntoSubmenu);
        break;
    default: break;
    }
}

}  // namespace vm
