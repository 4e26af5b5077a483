// Scenes and screen switches by number, and the one-level side sequence.
#include "shell/game.h"

namespace vm {

void Game::evttr(int n) {
    総合(4);
    eventNo = n;
    stepNo = 1;
    trace("scene " + std::to_string(n));
}

void Game::evttr2(int n) {
    総合(6);
    switchNo = n;
    stepNo = 1;
    trace("switch " + std::to_string(n));
}

void Game::シナリオ処理() {
    switch (eventNo) {
    case 1: イベント_著作権(); break;
    case 2: イベント_タイトル(); break;
    case 3: イベント_ガブリエル施設長の挨拶(); break;
    case 4: イベント_ガブリエル施設長のAI画像生成講座(); break;
    case 5: イベント_近日公開(); break;
    case 6: イベント_ネタバレ防止(); break;
    case 7: イベント_アンソロジー1(); break;
    case 8: イベント_アンソロジー1_コスプレ(); break;
    case 9: イベント_アンソロジー2(); break;
    case 10: イベント_アンソロジー2_コスプレ(); break;
    case 11: イベント_アンソロジー3(); break;
    case 12: イベント_アンソロジー3_コスプレ(); break;
    case 1024: イベント_ブロマイドコピー(); break;
    default: break;
    }
}

void Game::シナリオ処理2() {
    switch (switchNo) {
    case 1: スタッフ前切り替え(); break;
    case 2: メニュー画面前切り替え(); break;
    case 3: メニュー画面後切り替え(); break;
    case 4: スタッフ後切り替え(); break;
    case 5: コレクション画面前切り替え(); break;
    case 6: コレクション画面後切り替え(); break;
    case 7: イベント_ギャラリー(); break;
    case 8: サブメニュー画面前切り替え(); break;
    case 9: サブメニュー画面後切り替え(); break;
    default: break;
    }
}

void Game::シナリオ雑用前(int n) {
    returnStep = stepNo + 1;
    stepNo = n;
}

void Game::シナリオ復帰() { stepNo = returnStep; }

}  // namespace vm
