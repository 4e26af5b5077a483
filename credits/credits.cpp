// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::スタッフ前切り替え() {}
void Game::スタッフ表示初期() {}
void Game::スタッフ表示中() {}
void Game::スタッフ後切り替え() {}

}  // namespace vm
