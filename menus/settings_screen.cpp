// Placeholder bodies until this subsystem lands.
#include "shell/game.h"

namespace vm {

void Game::設定前() { 総合(3); }
void Game::設定上() {}
void Game::設定下() {}
void Game::設定決定() {}

}  // namespace vm
