// Scenes and screen switches by number, and the one-level side sequence.
#include "shell/game.h"

namespace vm {

// Starts scene n at its step 1. The caller's own step must not set `stepNo` afterwards, or the new
// scene would begin at that step instead.
void Game::evttr(int n) {
    総合(tick::Scene);
    eventNo = n;
    stepNo = 1;
    trace("scene " + std::to_string(n));
}

// Screen switches count in the same `stepNo` as scenes, so this restarts it too; `eventNo` keeps
// the last scene's number.
void Game::evttr2(int n) {
    総合(tick::Switch);
    switchNo = n;
    stepNo = 1;
    trace("switch " + std::to_string(n));
}

// One call runs one step of the current scene; a number without a case does nothing and leaves
// `stepNo` as it is.
void Game::シナリオ処理() {
    switch (eventNo) {
    case scene::Rights: イベント_著作権(); break;
    case scene::Title: イベント_タイトル(); break;
    case scene::Greeting: イベント_ガブリエル施設長の挨拶(); break;
    case scene::Lecture: イベント_ガブリエル施設長のAI画像生成講座(); break;
    case scene::ComingSoon: イベント_近日公開(); break;
    case scene::SpoilerGuard: イベント_ネタバレ防止(); break;
    case scene::Anthology1: イベント_アンソロジー1(); break;
    case scene::Anthology1Costume: イベント_アンソロジー1_コスプレ(); break;
    case scene::Anthology2: イベント_アンソロジー2(); break;
    case scene::Anthology2Costume: イベント_アンソロジー2_コスプレ(); break;
    case scene::Anthology3: イベント_アンソロジー3(); break;
    case scene::Anthology3Costume: イベント_アンソロジー3_コスプレ(); break;
    case scene::PortraitCopy: イベント_ブロマイドコピー(); break;
    default: break;
    }
}

void Game::シナリオ処理2() {
    switch (switchNo) {
    case sw::IntoCredits: スタッフ前切り替え(); break;
    case sw::IntoMenu: メニュー画面前切り替え(); break;
    case sw::OutOfMenu: メニュー画面後切り替え(); break;
    case sw::OutOfCredits: スタッフ後切り替え(); break;
    case sw::IntoCollection: コレクション画面前切り替え(); break;
    case sw::OutOfCollection: コレクション画面後切り替え(); break;
    case sw::ChosenScene: イベント_ギャラリー(); break;
    case sw::IntoSubmenu: サブメニュー画面前切り替え(); break;
    case sw::OutOfSubmenu: サブメニュー画面後切り替え(); break;
    default: break;
    }
}

// Called at step 10 with n = 50, it saves 11 and goes to 50. The save must come first, and a
// second call before the return overwrites it.
void Game::シナリオ雑用前(int n) {
    returnStep = stepNo + 1;
    stepNo = n;
}

void Game::シナリオ復帰() { stepNo = returnStep; }

}  // namespace vm
