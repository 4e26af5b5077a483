// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

// Each body is empty, so a call returns at once and changes no state of the game; the two that
// take an int ignore it.
void Game::メニュー前() {}
void Game::サブメニュー前() {}
void Game::メニュー画面出現(int) {}
void Game::メニュー画面消去() {}
void Game::サブメニュー画面出現(int) {}
void Game::サブメニュー画面消去() {}
void Game::メニュー選択左() {}
void Game::メニュー選択右() {}
void Game::メニュー選択決定() {}
void Game::サブメニュー選択左() {}
void Game::サブメニュー選択右() {}
void Game::サブメニュー選択決定() {}
void Game::メインメニュー復帰() {}
void Game::メニュー画面前切り替え() {}
void Game::メニュー画面後切り替え() {}
void Game::サブメニュー画面前切り替え() {}
void Game::サブメニュー画面後切り替え() {}

}  // namespace vm
