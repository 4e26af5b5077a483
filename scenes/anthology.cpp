// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::イベント_アンソロジー1() {}
void Game::イベント_アンソロジー1_コスプレ() {}
void Game::イベント_アンソロジー2() {}
void Game::イベント_アンソロジー2_コスプレ() {}
void Game::イベント_アンソロジー3() {}
void Game::イベント_アンソロジー3_コスプレ() {}

}  // namespace vm
