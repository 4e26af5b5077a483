// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::Message(int, int, int) { ++stepNo; }
void Game::メッセージウインドゥ出現() { msgbx.clear(); msgbx.show(); }
void Game::メッセージウインドゥ消去() { Meser(); msgbx.hide(); 画面エフェクト初期(2); }
void Game::Meser() { msgbx.clear(); Msgbx4.clear(); ++stepNo; }
void Game::シナリオ進行ボタン(int) {}

}  // namespace vm
